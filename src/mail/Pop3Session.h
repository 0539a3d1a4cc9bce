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

#include <memory>
#include <optional>

struct Notice;

class QSslSocket;
struct Timings;

// What the TLS connection trusts besides the system's certificate
// authorities; only tests add any.
struct TlsOptions
{
    QList<QSslCertificate> extraAuthorities;
};

// Plain words for why a certificate was not trusted.
QString certificateReason(const QList<QSslError> &errors);

// The conversation with the POP3 server: one TCP connection per check, logon
// with USER and PASS, commands with single-line or multi-line replies, QUIT
// and close. Every wait for the server has a time limit and ends at once when
// the connection closes or fails.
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

    // How the last wait for the server ended.
    enum class WaitEnd {
        Complete,       // the reply is in ReplyText
        ErrorReply,     // a multi-line command was answered with a single "-ERR" line, in ReplyText
        TimedOut,       // no complete reply within the time limit
        ConnectionLost, // the server closed the connection or the socket failed
        TooLarge,       // the reply grew beyond any sensible size; the connection was dropped
        NotSent,        // the command held a line break, or there was no open connection
    };

    // The most a reply may grow to before the session gives up on it.
    static constexpr qsizetype MaxReplyBytes = 16 * 1024 * 1024;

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
    // The last connect failed because STLS was not answered with +OK.
    bool startTlsRefused() const { return m_startTlsRefused; }
    // USER and PASS: 1 when logged on; 0 otherwise, the socket then closed.
    // abandoned() tells a refusal from a wait given up.
    qint16 Pop3Login(const QString &user, const QString &password);
    // Sends the command (without line end) and waits for its reply.
    WaitEnd Pop3Command(const QString &command, qint16 mode);
    // QUIT and its reply, which is not examined.
    void Pop3Quit();
    void Pop3Close();

    // The last complete reply, exactly as received with its line ends.
    const QString &ReplyText() const { return m_replyText; }
    qint16 ReplyMode() const { return m_replyMode; }
    // Bytes received and not yet handed over as a reply.
    const QByteArray &ReceiveBuffer() const { return m_receiveBuffer; }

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
    WaitEnd awaitReply(QDeadlineTimer deadline);
    WaitEnd exchange(const QString &command, qint16 mode, bool secret);

    const Timings &m_timings;
    bool secureConnection(const QString &host);
    qint16 failConnect();

    std::unique_ptr<QSslSocket> m_socket;
    QString m_certificateReason;
    bool m_startTlsRefused = false;
    bool m_encrypted = false;
    QString m_host;
    QString m_lastCommand; // for the log; never the PASS command

    QString m_replyText;
    qint16 m_replyMode = SingleLine;
    QByteArray m_receiveBuffer;

    // Progress of the reply being awaited, so that each arrival of data is
    // scanned once.
    bool m_awaiting = false;
    bool m_replyDone = false;
    Pop3ReplyScanner m_scanner;

    bool m_gone = false;
    bool m_overflow = false;
    QString m_socketError;
    WaitEnd m_lastWaitEnd = WaitEnd::Complete;
};

// What the user is told of a wait the session gave up (no answer in time, the
// connection lost, a reply too large); none when the last wait did not end so.
std::optional<Notice> abandonedWaitNotice(const Pop3Session &session);
