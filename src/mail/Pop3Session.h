// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Pop3ReplyScanner.h"
#include "Settings.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

struct Notice;

class QSslSocket;
struct Timings;

// What the TLS connection trusts besides the system's certificate
// authorities.
struct TlsOptions
{
    // Only tests add any.
    QList<QSslCertificate> extraAuthorities;
    // The SHA-256 digest (of the DER form) of the one certificate the user
    // trusted for this server: presented by the server, its being self-signed
    // (and issued for another name) is no failure. Empty: none.
    QByteArray trustedCertificate = QByteArray();
};

// Plain words for why a certificate was not trusted.
QString certificateReason(const QList<QSslError> &errors);
// Whether the errors are only those of a certificate that nobody vouches for
// but itself: `peer` is self-signed, perhaps issued for another name, and
// otherwise valid. Only such a certificate may be trusted by the user.
bool onlySelfSigned(const QList<QSslError> &errors, const QSslCertificate &peer);

// The conversation with the POP3 server: one TCP connection per check, logon
// with USER and PASS, commands with single-line or multi-line replies, QUIT
// and close. Every wait for the server has a time limit and ends at once when
// the connection closes or fails. Where the server offers PIPELINING, several
// commands may be sent before their replies are awaited, oldest first; each
// reply is assembled and limited exactly as the reply to a lone command.
class Pop3Session final : public QObject
{
    Q_OBJECT
public:
    // Socket states the callers go by.
    static constexpr qint16 StateConnected = 7;
    static constexpr qint16 StateError = 9;
    // Reply modes: a single-line reply ends at its first CR LF; a multi-line
    // reply at CR LF "." CR LF, or at the end of its status line when that is
    // an error ("-ERR").
    static constexpr qint16 SingleLine = 1;
    static constexpr qint16 MultiLine = 9;
    // A multi-line reply holding a whole message (RETR) of which only the
    // status line and header block are kept, ended by ".\r\n" like the reply
    // to TOP n 0; the body is dropped as it arrives, and the size limit
    // applies to what is kept.
    static constexpr qint16 HeadersOnly = 5;

    // How the last wait for the server ended.
    enum class WaitEnd {
        Complete,       // the reply is in ReplyText
        ErrorReply,     // a multi-line command was answered with a single "-ERR" line, in ReplyText
        TimedOut,       // no complete reply within the time limit
        ConnectionLost, // the server closed the connection or the socket failed
        TooLarge,       // the reply grew beyond any sensible size; the connection was dropped
        NotSent,        // the command held a line break, or there was no open connection
    };

    // The most a reply may grow to before the session gives up on it, unless
    // the timings set a lower cap.
    static constexpr qsizetype MaxReplyBytes = 16 * 1024 * 1024;
    // Commands sent ahead are written in batches of this many at most.
    static constexpr qsizetype WriteBatch = 16;
    // While a header-only reply is awaited, the socket is read this much at
    // a time, so that the body dropped never piles up.
    static constexpr qint64 HeadersOnlyReadChunk = 64 * 1024;

    // Every wait of the session is limited by `timings`.
    explicit Pop3Session(const Timings &timings);
    ~Pop3Session() override;

    // The session socket exists from createSocket to destroySocket, one per check.
    void createSocket();
    void destroySocket();

    // Connects and waits for the greeting: StateConnected, or StateError.
    // With SSL/TLS the connection is encrypted from the start; with STARTTLS
    // it is secured by STLS after the greeting, and a server that does not
    // agree ends it: nothing more is sent in the clear.
    qint16 Pop3Connect(const QString &host, quint16 port, ConnectionSecurity security = ConnectionSecurity::None,
                       const TlsOptions &tls = {});
    // The last connect failed because the certificate could not be trusted.
    bool certificateRejected() const { return !m_certificateReason.isEmpty(); }
    const QString &certificateProblem() const { return m_certificateReason; }
    // The certificate refused by the last connect, and whether the user could
    // choose to trust it (onlySelfSigned).
    const QSslCertificate &rejectedCertificate() const { return m_rejectedCertificate; }
    bool certificateTrustable() const { return m_certificateTrustable; }
    // The refused certificate is not the one trusted for the server.
    bool certificateChanged() const { return m_certificateChanged; }
    // The last connect failed because STLS was not answered with +OK.
    bool startTlsRefused() const { return m_startTlsRefused; }
    // USER and PASS: 1 when logged on; 0 otherwise, the socket then closed.
    // abandoned() tells a refusal from a wait given up.
    qint16 Pop3Login(const QString &user, const QString &password);
    // Sends the command (without line end) and waits for its reply. Replies
    // still owed to commands sent before are read first and not examined.
    WaitEnd Pop3Command(const QString &command, qint16 mode);
    // QUIT and its reply, which is not examined; so are the replies still owed.
    void Pop3Quit();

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
    // how many replies it leaves owed, and so what the session buffers.
    bool sendCommand(const QString &command, qint16 mode);
    // Waits for the reply to the oldest command sent and not yet answered,
    // under the limits of one reply from now on (a silence limit that every
    // arrival of data starts again, under a ceiling for the whole reply);
    // NotSent when none is owed.
    WaitEnd awaitNextReply();
    // Commands sent whose replies have not been awaited yet.
    qsizetype pendingReplies() const { return qsizetype(m_pending.size()); }
    void Pop3Close();

    // The last complete reply, exactly as received with its line ends.
    const QString &ReplyText() const { return m_replyText; }
    qint16 ReplyMode() const { return m_replyMode; }
    // Bytes received and not yet handed over as a reply.
    const QByteArray &ReceiveBuffer() const { return m_receiveBuffer; }
    // The most the receive buffer held at once since the last connect.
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
    void DataArrival();
    void socketGone();
    void resetReply(qint16 mode);
    void scanForReply();
    qsizetype replyCap() const;
    WaitEnd awaitReply();
    WaitEnd exchange(const QString &command, qint16 mode, bool secret);
    bool send(const QString &command, qint16 mode, bool secret);
    void dropIfTooLarge();
    void readCapabilities();
    void writeUnsent();
    void forgetConnection();

    const Timings &m_timings;
    bool secureConnection(const QString &host);
    void certificateErrors(const QList<QSslError> &errors);
    qint16 failConnect();

    std::unique_ptr<QSslSocket> m_socket;
    QString m_certificateReason;
    QByteArray m_trustedCertificate;
    QSslCertificate m_rejectedCertificate;
    bool m_certificateTrustable = false;
    bool m_certificateChanged = false;
    bool m_startTlsRefused = false;
    bool m_encrypted = false;
    QString m_host;
    QString m_lastCommand; // for the log; never the PASS command

    // Commands sent whose replies are still owed, oldest first.
    struct Pending
    {
        QString command; // for the log; never the PASS command
        qint16 mode;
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
    qint16 m_replyMode = SingleLine;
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

// What the user is told of a wait the session gave up (no answer in time, the
// connection lost, a reply too large); none when the last wait did not end so.
std::optional<Notice> abandonedWaitNotice(const Pop3Session &session);
