// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Pop3Connection.h"

#include "CertificateErrors.h"
#include "LogText.h"
#include "MailText.h"
#include "Notice.h"
#include "Timings.h"
#include "Wait.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QSslSocket>

// Every line on the wire, at debug level and off unless asked for.
Q_LOGGING_CATEGORY(lcMailProtocol, "korvelle.mail.protocol", QtInfoMsg)

namespace {

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

bool isPass(const QString &command)
{
    return command.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive);
}

// A limit as the log shows it: "10 min", "60 s", "300 ms".
QString limitText(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    if (ms >= 60'000 && ms % 60'000 == 0)
        return QStringLiteral("%1 min").arg(ms / 60'000);
    if (ms >= 1'000 && ms % 1'000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1'000);
    return QStringLiteral("%1 ms").arg(ms);
}

} // namespace

Pop3Opening Pop3Connection::open(const QString &host, quint16 port, ConnectionSecurity security,
                                 const TlsOptions &tls, const Timings &timings)
{
    std::unique_ptr<Pop3Connection> connection(new Pop3Connection(host, tls.trustedCertificate, timings));
    QSslSocket &socket = *connection->m_socket;
    if (security != ConnectionSecurity::None) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!tls.extraAuthorities.isEmpty())
            configuration.addCaCertificates(tls.extraAuthorities);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket.setSslConfiguration(configuration);
    }
    if (security == ConnectionSecurity::SslTls)
        socket.connectToHostEncrypted(host, port);
    else
        socket.connectToHost(host, port);
    if (std::optional<Pop3Refusal> refused = connection->awaitGreeting(security))
        return *std::move(refused);
    return connection;
}

Pop3Connection::Pop3Connection(const QString &host, const QByteArray &trustedCertificate, const Timings &timings)
    : m_timings(timings), m_host(host), m_trustedCertificate(trustedCertificate),
      m_socket(std::make_unique<QSslSocket>())
{
    // The socket is the context of every connection, so none outlives it.
    QSslSocket *socket = m_socket.get();
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this] { readArrivals(); });
    QObject::connect(socket, &QSslSocket::disconnected, socket, [this] { socketGone(); });
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this] { socketGone(); });
    QObject::connect(socket, &QSslSocket::connected, socket, [this] { m_reached = true; });
    QObject::connect(socket, &QSslSocket::encrypted, socket, [this] { m_encrypted = true; });
    QObject::connect(socket, &QSslSocket::sslErrors, socket,
                     [this](const QList<QSslError> &errors) { certificateErrors(errors); });
}

Pop3Connection::~Pop3Connection()
{
    // The socket reports its end while it goes; by then it must no longer be
    // reachable through m_socket. Not called from inside one of its own
    // signals, so it can go at once.
    if (m_socket)
        m_socket->close();
    m_socket.reset();
}

void Pop3Connection::certificateErrors(const QList<QSslError> &errors)
{
    const QSslCertificate peer = m_socket->peerCertificate();
    const bool trusted = !m_trustedCertificate.isEmpty() && !peer.isNull()
        && peer.digest(QCryptographicHash::Sha256) == m_trustedCertificate;
    if (trusted && onlySelfSigned(errors, peer)) {
        // Exactly these errors of exactly this certificate; the socket checks
        // after this signal that nothing else is left.
        m_socket->ignoreSslErrors(errors);
        return;
    }
    // Any other error ends the handshake; the reasons are kept for the user.
    m_refusedCertificate = Pop3Refusal::Certificate{peer, certificateReason(errors), onlySelfSigned(errors, peer),
                                                    !m_trustedCertificate.isEmpty() && !trusted};
}

bool Pop3Connection::abandoned() const
{
    switch (m_lastWaitEnd) {
    case WaitEnd::Complete:
    case WaitEnd::ErrorReply:
        return false;
    case WaitEnd::TimedOut:
    case WaitEnd::ConnectionLost:
    case WaitEnd::TooLarge:
    case WaitEnd::NotSent:
        return true;
    }
    return true;
}

QString Pop3Connection::waitEndDescription() const
{
    const QString command = m_lastCommand.isEmpty() ? QStringLiteral("the greeting") : m_lastCommand;
    switch (m_lastWaitEnd) {
    case WaitEnd::Complete:
        return QStringLiteral("reply to %1 complete").arg(command);
    case WaitEnd::ErrorReply:
        return QStringLiteral("%1 answered with \"%2\"")
            .arg(command, escapedForLog(m_replyText.left(200).trimmed().toUtf8()));
    case WaitEnd::TimedOut:
        switch (m_limitReached) {
        case Limit::ConnectAndGreeting:
            return QStringLiteral("%1 within %2, the limit for connecting and greeting")
                .arg(m_socketError, limitText(m_timings.connectAndGreeting));
        case Limit::Silence:
            return QStringLiteral("no complete reply to %1: nothing came for %2, the limit for silence")
                .arg(command, limitText(m_timings.reply));
        case Limit::Ceiling:
            return QStringLiteral("no complete reply to %1 within %2, the ceiling for one reply")
                .arg(command, limitText(m_timings.replyCeiling));
        }
        return {};
    case WaitEnd::ConnectionLost:
        return QStringLiteral("connection ended waiting for %1 (%2)")
            .arg(command, m_socketError.isEmpty() ? QStringLiteral("closed") : m_socketError);
    case WaitEnd::TooLarge:
        return QStringLiteral("reply to %1 larger than %2 bytes").arg(command).arg(replyCap());
    case WaitEnd::NotSent:
        return QStringLiteral("%1 not sent").arg(command);
    }
    return {};
}

void Pop3Connection::resetReply(ReplyMode mode)
{
    m_replyText.clear();
    m_replyMode = mode;
    m_replyDone = false;
    m_scanner.reset(mode != ReplyMode::SingleLine, mode == ReplyMode::HeadersOnly);
}

std::optional<Pop3Refusal> Pop3Connection::awaitGreeting(ConnectionSecurity security)
{
    // The greeting may already be buffered when the connection is reported;
    // either way the wait ends only with both.
    m_awaiting = true;
    scanForReply();
    dropIfTooLarge();
    const QDeadlineTimer deadline(m_timings.connectAndGreeting, Qt::PreciseTimer);
    waitUntil([this] { return m_replyDone || m_gone || m_overflow; }, deadline);
    m_awaiting = false;

    const bool greeted = m_replyDone && m_socket->state() == QAbstractSocket::ConnectedState;
    if (greeted) {
        // Commands go out as soon as they are written, not held back until
        // the last one is acknowledged; Qt applies this only to a connected socket.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_lastWaitEnd = WaitEnd::Complete;
        qCDebug(lcMailProtocol).noquote() << "S:" << escapedForLog(m_replyText.toUtf8());
        if (security != ConnectionSecurity::StartTls || secure())
            return std::nullopt;
        m_socket->abort();
        return refusal();
    }

    m_lastWaitEnd = m_overflow ? WaitEnd::TooLarge : m_gone ? WaitEnd::ConnectionLost : WaitEnd::TimedOut;
    if (m_lastWaitEnd == WaitEnd::TimedOut) {
        m_limitReached = Limit::ConnectAndGreeting;
        m_socketError = QStringLiteral("no greeting");
    }
    m_socket->abort();
    return refusal();
}

bool Pop3Connection::secure()
{
    const WaitEnd end = exchange(QStringLiteral("STLS"), ReplyMode::SingleLine, false);
    if (end != WaitEnd::Complete)
        return false;
    if (!m_replyText.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive)) {
        m_startTlsRefused = true;
        return false;
    }
    // Whatever came in the clear after the +OK could have been put there by
    // someone on the way; none of it is read as a reply.
    m_receiveBuffer.clear();
    m_socket->setPeerVerifyName(m_host);
    m_socket->startClientEncryption();
    const QDeadlineTimer deadline(m_timings.connectAndGreeting, Qt::PreciseTimer);
    waitUntil([this] { return m_encrypted || m_gone; }, deadline);
    if (m_encrypted && !m_gone)
        return true;
    m_lastWaitEnd = m_gone ? WaitEnd::ConnectionLost : WaitEnd::TimedOut;
    if (m_lastWaitEnd == WaitEnd::TimedOut) {
        m_limitReached = Limit::ConnectAndGreeting;
        m_socketError = QStringLiteral("no encryption after STLS");
    }
    return false;
}

Pop3Refusal Pop3Connection::refusal() const
{
    Pop3Refusal refused;
    refused.host = m_host;
    refused.description = waitEndDescription();
    // A certificate refused ends the handshake with a lost connection, and
    // that is not what the user needs to hear.
    if (m_refusedCertificate) {
        refused.kind = Pop3Refusal::Kind::CertificateRefused;
        refused.certificate = m_refusedCertificate;
        return refused;
    }
    if (m_startTlsRefused) {
        refused.kind = Pop3Refusal::Kind::StartTlsRefused;
        return refused;
    }
    switch (m_lastWaitEnd) {
    case WaitEnd::TimedOut:
        refused.kind = Pop3Refusal::Kind::TimedOut;
        break;
    case WaitEnd::TooLarge:
        refused.kind = Pop3Refusal::Kind::TooLarge;
        break;
    case WaitEnd::Complete:
    case WaitEnd::ErrorReply:
    case WaitEnd::ConnectionLost:
    case WaitEnd::NotSent:
        refused.kind = m_reached ? Pop3Refusal::Kind::ConnectionLost : Pop3Refusal::Kind::NoConnection;
        break;
    }
    return refused;
}

Pop3Connection::LogOn Pop3Connection::logIn(const QString &user, const QString &password)
{
    const auto ended = [this] {
        m_socket->close();
        return abandoned() ? LogOn::Abandoned : LogOn::Refused;
    };

    // A line break would let the setting smuggle a command of its own.
    if (holdsLineBreak(user) || holdsLineBreak(password)) {
        m_lastCommand = QStringLiteral("USER");
        m_lastWaitEnd = WaitEnd::Complete;
        return ended();
    }
    if (exchange(QStringLiteral("USER ") + user, ReplyMode::SingleLine, false) != WaitEnd::Complete)
        return ended();
    if (exchange(QStringLiteral("PASS ") + password, ReplyMode::SingleLine, true) != WaitEnd::Complete)
        return ended();
    if (m_replyText.contains(QLatin1String("+OK"), Qt::CaseInsensitive))
        return LogOn::LoggedOn;
    return ended();
}

Pop3Connection::WaitEnd Pop3Connection::command(const QString &command, ReplyMode mode)
{
    return exchange(command, mode, isPass(command));
}

Pop3Connection::WaitEnd Pop3Connection::exchange(const QString &command, ReplyMode mode, bool secret)
{
    if (!queue(command, mode, secret)) {
        resetReply(mode);
        return m_lastWaitEnd;
    }
    // Replies owed to commands sent before come first on the wire.
    while (m_pending.size() > 1) {
        awaitNextReply();
        if (abandoned())
            return m_lastWaitEnd;
    }
    return awaitNextReply();
}

bool Pop3Connection::send(const QString &command, ReplyMode mode)
{
    return queue(command, mode, isPass(command));
}

bool Pop3Connection::queue(const QString &command, ReplyMode mode, bool secret)
{
    m_lastCommand = secret ? QStringLiteral("PASS") : command;
    if (holdsLineBreak(command)) {
        m_lastWaitEnd = WaitEnd::NotSent;
        return false;
    }
    if (m_gone || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_lastWaitEnd = m_gone ? WaitEnd::ConnectionLost : WaitEnd::NotSent;
        return false;
    }

    if (lcMailProtocol().isDebugEnabled()) {
        if (secret)
            qCDebug(lcMailProtocol) << "C: (password, not logged)";
        else
            qCDebug(lcMailProtocol).noquote() << "C:" << escapedForLog(command.toUtf8());
    }
    // Written with the commands sent together with it, at the latest when a reply is awaited.
    m_unsent += command.toUtf8();
    m_unsent += "\r\n";
    ++m_unsentCount;
    m_pending.push_back({m_lastCommand, mode});
    // Commands sent ahead while replies are read go out a few at a time, so
    // that the server always has some in hand, in few packets.
    if (m_unsentCount >= WriteBatch)
        writeUnsent();
    return true;
}

Pop3Connection::WaitEnd Pop3Connection::awaitNextReply()
{
    if (m_pending.empty()) {
        m_lastWaitEnd = WaitEnd::NotSent;
        return m_lastWaitEnd;
    }
    // The command itself goes out in any case, even when bytes already here
    // would make its reply.
    const bool owedUnsent = m_unsentCount == qsizetype(m_pending.size());
    const Pending owed = m_pending.front();
    m_pending.pop_front();
    m_lastCommand = owed.command;
    resetReply(owed.mode);
    // Commands not yet written go out at the latest when a reply has to be waited for.
    scanForReply();
    if (owedUnsent || !m_replyDone)
        writeUnsent();

    m_lastWaitEnd = awaitReply();
    if (lcMailProtocol().isDebugEnabled() && !m_replyText.isEmpty())
        qCDebug(lcMailProtocol).noquote() << "S:" << escapedForLog(m_replyText.toUtf8());
    return m_lastWaitEnd;
}

void Pop3Connection::writeUnsent()
{
    if (m_unsent.isEmpty() || m_gone)
        return;
    m_socket->write(m_unsent);
    m_socket->flush();
    m_unsent.clear();
    m_unsentCount = 0;
}

void Pop3Connection::requestCapabilities()
{
    if (m_capabilitiesAsked || m_capabilitiesPending || !m_pending.empty())
        return;
    m_capabilitiesPending = send(QStringLiteral("CAPA"), ReplyMode::MultiLine);
    writeUnsent();
}

bool Pop3Connection::offersPipelining()
{
    readCapabilities();
    return m_pipelining;
}

bool Pop3Connection::offersTop()
{
    readCapabilities();
    return m_top;
}

void Pop3Connection::readCapabilities()
{
    if (m_capabilitiesAsked)
        return;
    m_capabilitiesAsked = true;
    // A CAPA requested before is the oldest command still owed a reply.
    const WaitEnd end = m_capabilitiesPending && m_pending.size() == 1
        ? awaitNextReply()
        : exchange(QStringLiteral("CAPA"), ReplyMode::MultiLine, false);
    m_capabilitiesPending = false;
    const bool listing = end == WaitEnd::Complete && m_replyText.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive);
    m_pipelining = listing && capabilityListed(m_replyText, QLatin1String("PIPELINING"));
    // A server that does not answer CAPA may still know TOP: it is tried.
    m_top = !listing || capabilityListed(m_replyText, QLatin1String("TOP"));
}

Pop3Connection::WaitEnd Pop3Connection::awaitReply()
{
    m_awaiting = true;
    // What arrived after the previous reply may already finish this one, or
    // show it too large: replies sent together arrive together.
    scanForReply();
    dropIfTooLarge();
    const QDeadlineTimer ceiling(m_timings.replyCeiling, Qt::PreciseTimer);
    const auto ended = [this] { return m_replyDone || m_gone || m_overflow; };
    // The silence limit counts from the last byte received: a listing of
    // thousands of messages, or a whole message, on a slow line keeps
    // arriving long after the time one reply would take on a fast one.
    while (!ended()) {
        const quint64 arrivals = m_arrivals;
        const QDeadlineTimer silence(m_timings.reply, Qt::PreciseTimer);
        if (!waitUntil([&] { return ended() || m_arrivals != arrivals; }, std::min(silence, ceiling)))
            break;
    }
    m_awaiting = false;
    if (m_replyDone)
        return m_scanner.errorReply() ? WaitEnd::ErrorReply : WaitEnd::Complete;
    if (m_overflow)
        return WaitEnd::TooLarge;
    if (m_gone)
        return WaitEnd::ConnectionLost;
    m_limitReached = ceiling.hasExpired() ? Limit::Ceiling : Limit::Silence;
    return WaitEnd::TimedOut;
}

void Pop3Connection::quit()
{
    command(QStringLiteral("QUIT"), ReplyMode::SingleLine);
}

void Pop3Connection::readArrivals()
{
    if (!m_socket)
        return;
    for (;;) {
        const qint64 ready = m_socket->bytesAvailable();
        if (ready <= 0)
            break;
        const bool headersOnly = m_awaiting && !m_replyDone && m_replyMode == ReplyMode::HeadersOnly;
        const qint64 available = headersOnly ? std::min(ready, HeadersOnlyReadChunk) : ready;
        const qsizetype old = m_receiveBuffer.size();
        const qsizetype wanted = old + qsizetype(available);
        if (m_receiveBuffer.capacity() < wanted)
            m_receiveBuffer.reserve(std::max(wanted, 2 * m_receiveBuffer.capacity()));
        m_receiveBuffer.resize(wanted);
        const qint64 got = m_socket->read(m_receiveBuffer.data() + old, available);
        m_receiveBuffer.resize(old + qsizetype(std::max<qint64>(got, 0)));
        m_peakReceiveBuffer = std::max(m_peakReceiveBuffer, m_receiveBuffer.size());
        if (got <= 0)
            break;
        if (m_awaiting)
            ++m_arrivals;
        if (headersOnly) {
            // The body read so far goes before the next piece comes in.
            scanForReply();
            dropIfTooLarge();
            if (m_overflow)
                return;
        }
    }
    if (m_awaiting) {
        scanForReply();
        dropIfTooLarge();
    }
}

void Pop3Connection::dropIfTooLarge()
{
    // The reply awaited starts the buffer; the replies owed after it are
    // bounded by how many the caller leaves owed, and each is judged when its
    // turn comes.
    const qsizetype headerEnd = m_replyMode == ReplyMode::HeadersOnly ? m_scanner.headerEnd() : -1;
    const qsizetype held = headerEnd >= 0 ? headerEnd : m_receiveBuffer.size();
    if (m_replyDone || m_overflow || held <= replyCap() || !m_socket)
        return;
    m_overflow = true;
    m_receiveBuffer.clear();
    m_receiveBuffer.squeeze();
    m_socket->abort();
}

qsizetype Pop3Connection::replyCap() const
{
    return m_timings.replyBytesCap > 0 ? m_timings.replyBytesCap : MaxReplyBytes;
}

void Pop3Connection::scanForReply()
{
    if (m_replyDone)
        return;
    const qsizetype end = m_scanner.replyEnd(m_receiveBuffer);
    if (end < 0) {
        m_scanner.discardBody(m_receiveBuffer);
        return;
    }
    // Of a message read whole, only the status line and headers are kept,
    // and only they count toward the limit.
    const qsizetype headerEnd = m_replyMode == ReplyMode::HeadersOnly ? m_scanner.headerEnd() : -1;
    // Each reply on its own is held to the limit, also when the replies sent
    // after it are already here: their end is not this reply's end.
    if ((headerEnd >= 0 ? headerEnd : end) > replyCap())
        return;
    if (headerEnd >= 0)
        m_replyText = replyToText(QByteArray(m_receiveBuffer.constData(), headerEnd) + ".\r\n");
    else
        m_replyText = replyToText(QByteArrayView(m_receiveBuffer).first(end));
    m_receiveBuffer.remove(0, end);
    m_replyDone = true;
}

void Pop3Connection::socketGone()
{
    if (m_gone || !m_socket)
        return;
    // Whatever arrived before the end still counts.
    readArrivals();
    m_gone = true;
    if (m_socket->error() != QAbstractSocket::UnknownSocketError)
        m_socketError = m_socket->errorString();
}

std::optional<Notice> abandonedWaitNotice(const Pop3Connection &connection)
{
    switch (connection.lastWaitEnd()) {
    case Pop3Connection::WaitEnd::TimedOut:
        return Notice{Notice::Kind::NoAnswerInTime, connection.host()};
    case Pop3Connection::WaitEnd::ConnectionLost:
    case Pop3Connection::WaitEnd::NotSent:
        return Notice{Notice::Kind::ConnectionLost, connection.host()};
    case Pop3Connection::WaitEnd::TooLarge:
        return Notice{Notice::Kind::ReplyTooLarge, connection.host()};
    case Pop3Connection::WaitEnd::Complete:
    case Pop3Connection::WaitEnd::ErrorReply:
        break;
    }
    return std::nullopt;
}
