#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>

class MainWindowView;
class MessageBoxes;
class QTcpSocket;
struct SharedValues;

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

    Pop3Session(SharedValues &shared, MessageBoxes &boxes, MainWindowView &window);
    ~Pop3Session() override;

    // 110 unless set otherwise.
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }

    // The session socket exists from createSocket to destroySocket, one per check.
    void createSocket();
    void destroySocket();

    // Connects to EmailHost and waits for the greeting: StateConnected, or
    // StateError after telling the user (when NoMessages is "0").
    qint16 Pop3Connect();
    // USER and PASS: 1 when logged on; 0 otherwise, the socket then closed
    // and the user told.
    qint16 Pop3Login();
    // Sends the command (without line end) and waits for its reply.
    WaitEnd Pop3Command(const QString &command, qint16 mode);
    // QUIT and its reply, which is not examined.
    void Pop3Quit();
    // Repaints the main window and closes the socket.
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

    // The box for a given-up wait, naming the host; shown when NoMessages is "0".
    void reportAbandonedWait();

private:
    void DataArrival();
    void socketGone();
    void resetReply(qint16 mode);
    void scanForReply();
    WaitEnd awaitReply(QDeadlineTimer deadline);
    WaitEnd exchange(const QString &command, qint16 mode, bool secret);
    void showStop(const QString &text);

    SharedValues &m_shared;
    MessageBoxes &m_boxes;
    MainWindowView &m_window;
    quint16 m_port = 110;
    std::unique_ptr<QTcpSocket> m_socket;
    QString m_host;
    QString m_lastCommand; // for the log; never the PASS command

    QString m_replyText;
    qint16 m_replyMode = SingleLine;
    QByteArray m_receiveBuffer;

    // Progress of the reply being awaited, so that each arrival of data is
    // scanned once: where the next search starts, and where the status line
    // of a multi-line reply ends (-1 while unknown).
    bool m_awaiting = false;
    bool m_replyDone = false;
    bool m_errorReply = false;
    qsizetype m_scanFrom = 0;
    qsizetype m_statusLineEnd = -1;

    bool m_gone = false;
    bool m_overflow = false;
    QString m_socketError;
    WaitEnd m_lastWaitEnd = WaitEnd::Complete;
};
