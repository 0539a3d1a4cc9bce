// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Pop3Refusal.h"
#include "Pop3ReplyScanner.h"
#include "Settings.h"
#include "TlsOptions.h"

#include <QByteArray>
#include <QList>
#include <QSslError>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <variant>

struct Notice;

class QSslSocket;
struct Timings;

class Pop3Connection;
// What connecting gave: the connection, greeted (and secured where asked), or
// why there is none.
using Pop3Opening = std::variant<std::unique_ptr<Pop3Connection>, Pop3Refusal>;

// One TCP connection to the POP3 server, for one check: logon with USER and
// PASS, commands with single-line or multi-line replies, QUIT. It exists only
// once the server has greeted (and the connection is secured where asked),
// and its socket is closed when it goes. Every wait for the server has a time
// limit and ends at once when the connection closes or fails. Where the
// server offers PIPELINING, several commands may be sent before their replies
// are awaited, oldest first; each reply is assembled and limited exactly as
// the reply to a lone command.
//
// It is held by unique_ptr rather than moved as a value: the socket's signals
// are bound to this object's address for as long as it lives.
class Pop3Connection final
{
public:
    enum class ReplyMode {
        SingleLine, // ends at its first CR LF
        // Ends at CR LF "." CR LF, or at the end of its status line when that
        // is an error ("-ERR").
        MultiLine,
        // A multi-line reply holding a whole message (RETR) of which only the
        // status line and header block are kept, ended by ".\r\n" like the
        // reply to TOP n 0; the body is dropped as it arrives, and the size
        // limit applies to what is kept.
        HeadersOnly,
    };

    // How the last wait for the server ended.
    enum class WaitEnd {
        Complete,       // the reply is in replyText
        ErrorReply,     // a multi-line command was answered with a single "-ERR" line, in replyText
        TimedOut,       // no complete reply within the time limit
        ConnectionLost, // the server closed the connection or the socket failed
        TooLarge,       // the reply grew beyond any sensible size; the connection was dropped
        NotSent,        // the command held a line break, or the connection was no longer open
    };

    enum class LogOn {
        LoggedOn,
        Refused,   // the server said no, or the settings held a line break; the socket is closed
        Abandoned, // a wait was given up (abandoned() and waitEndDescription say which); the socket is closed
    };

    // The most a reply may grow to before the connection gives up on it,
    // unless the timings set a lower cap.
    static constexpr qsizetype MaxReplyBytes = 16 * 1024 * 1024;
    // Commands sent ahead are written in batches of this many at most.
    static constexpr qsizetype WriteBatch = 16;
    // While a header-only reply is awaited, the socket is read this much at
    // a time, so that the body dropped never piles up.
    static constexpr qint64 HeadersOnlyReadChunk = 64 * 1024;

    // Connects and waits for the greeting, every wait limited by `timings`
    // (which must outlive the connection). With SSL/TLS the connection is
    // encrypted from the start; with STARTTLS it is secured by STLS after the
    // greeting, and a server that does not agree ends it: nothing more is
    // sent in the clear.
    static Pop3Opening open(const QString &host, quint16 port, ConnectionSecurity security, const TlsOptions &tls,
                            const Timings &timings);

    ~Pop3Connection();
    Pop3Connection(const Pop3Connection &) = delete;
    Pop3Connection &operator=(const Pop3Connection &) = delete;

    // USER and PASS.
    LogOn logIn(const QString &user, const QString &password);
    // Sends the command (without line end) and waits for its reply. Replies
    // still owed to commands sent before are read first and not examined.
    WaitEnd command(const QString &command, ReplyMode mode);
    // QUIT and its reply, which is not examined; so are the replies still owed.
    void quit();

    // CAPA, asked at most once per connection: whether the server lists
    // PIPELINING. A server that answers -ERR or does not list it gets one
    // command at a time; abandoned() tells whether the wait was given up.
    bool offersPipelining();
    // Sends CAPA without waiting, when nothing else is owed a reply, so that
    // the caller can do other work meanwhile; offersPipelining reads its reply.
    void requestCapabilities();
    // Whether headers can be read with TOP: false only when CAPA was answered
    // +OK without listing TOP. Asks CAPA as offersPipelining does.
    bool offersTop();
    // Sends the command without waiting for its reply; false when it could not
    // be sent (lastWaitEnd and waitEndDescription say why). The caller bounds
    // how many replies it leaves owed, and so what the connection buffers.
    bool send(const QString &command, ReplyMode mode);
    // Waits for the reply to the oldest command sent and not yet answered,
    // under the limits of one reply from now on (a silence limit that every
    // arrival of data starts again, under a ceiling for the whole reply);
    // NotSent when none is owed.
    WaitEnd awaitNextReply();
    // Commands sent whose replies have not been awaited yet.
    qsizetype pendingReplies() const { return qsizetype(m_pending.size()); }

    // The last complete reply, exactly as received with its line ends.
    const QString &replyText() const { return m_replyText; }
    ReplyMode replyMode() const { return m_replyMode; }
    // Bytes received and not yet handed over as a reply.
    const QByteArray &receiveBuffer() const { return m_receiveBuffer; }
    // The most the receive buffer held at once.
    qsizetype peakReceiveBuffer() const { return m_peakReceiveBuffer; }

    WaitEnd lastWaitEnd() const { return m_lastWaitEnd; }
    // The last wait was given up (time limit, lost connection, oversized
    // reply): the server can no longer be talked to in this check.
    bool abandoned() const;
    // The host the socket was handed.
    const QString &host() const { return m_host; }
    // A short description of how the last wait ended, for the log.
    QString waitEndDescription() const;

private:
    Pop3Connection(const QString &host, const QByteArray &trustedCertificate, const Timings &timings);
    // The greeting, and STLS where asked: no refusal when the connection is
    // ready to talk over.
    std::optional<Pop3Refusal> awaitGreeting(ConnectionSecurity security);
    bool secure();
    Pop3Refusal refusal() const;

    void readArrivals();
    void socketGone();
    void certificateErrors(const QList<QSslError> &errors);
    void resetReply(ReplyMode mode);
    void scanForReply();
    qsizetype replyCap() const;
    WaitEnd awaitReply();
    WaitEnd exchange(const QString &command, ReplyMode mode, bool secret);
    bool queue(const QString &command, ReplyMode mode, bool secret);
    void dropIfTooLarge();
    void readCapabilities();
    void writeUnsent();

    const Timings &m_timings;
    const QString m_host;
    const QByteArray m_trustedCertificate;
    std::unique_ptr<QSslSocket> m_socket;
    QString m_lastCommand; // for the log; never the PASS command

    // What ended the connecting, for its refusal.
    std::optional<Pop3Refusal::Certificate> m_refusedCertificate;
    bool m_startTlsRefused = false;
    bool m_reached = false; // the TCP connection was made
    bool m_encrypted = false;

    // Commands sent whose replies are still owed, oldest first.
    struct Pending
    {
        QString command; // for the log; never the PASS command
        ReplyMode mode;
    };
    std::deque<Pending> m_pending;
    // The lines of the last m_unsentCount of them, not yet handed to the socket.
    QByteArray m_unsent;
    qsizetype m_unsentCount = 0;
    bool m_capabilitiesAsked = false;
    bool m_capabilitiesPending = false; // CAPA sent by requestCapabilities, its reply not yet read
    bool m_pipelining = false;
    bool m_top = true;

    QString m_replyText;
    ReplyMode m_replyMode = ReplyMode::SingleLine;
    QByteArray m_receiveBuffer;
    qsizetype m_peakReceiveBuffer = 0;

    // Progress of the reply being awaited, so that each arrival of data is
    // scanned once.
    bool m_awaiting = false;
    bool m_replyDone = false;
    Pop3ReplyScanner m_scanner;
    // Arrivals of data while a reply is awaited; each starts the silence limit again.
    quint64 m_arrivals = 0;

    // Which limit ended the last wait that timed out, for the log.
    enum class Limit { ConnectAndGreeting, Silence, Ceiling };
    Limit m_limitReached = Limit::Silence;

    bool m_gone = false;
    bool m_overflow = false;
    QString m_socketError;
    WaitEnd m_lastWaitEnd = WaitEnd::Complete;
};

// What the user is told of a wait the connection gave up (no answer in time,
// the connection lost, a reply too large); none when the last wait did not end so.
std::optional<Notice> abandonedWaitNotice(const Pop3Connection &connection);
