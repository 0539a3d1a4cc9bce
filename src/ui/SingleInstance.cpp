// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

Q_LOGGING_CATEGORY(lcInstance, "korvelle.instance", QtInfoMsg)

namespace {

// "show", then a space and the launcher's token, percent-encoded, when there is one.
const QByteArray showRequest = "show";
const QByteArray showAnswer = "shown\n";

// The token of a request line; nothing when the line is no request.
std::optional<QByteArray> requestedToken(QByteArray line)
{
    if (!line.endsWith('\n'))
        return std::nullopt;
    line.chop(1);
    if (line == showRequest)
        return QByteArray();
    if (!line.startsWith(showRequest + ' '))
        return std::nullopt;
    return QByteArray::fromPercentEncoding(line.mid(showRequest.size() + 1));
}

QString runtimeFolder()
{
    // Qt reads $XDG_RUNTIME_DIR and, where it is missing, makes a private folder of its own.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? runtimeFolder() : folder),
      m_lock(m_folder + QStringLiteral("/quen-korvelle.lock"))
{
    // A running copy's lock never goes stale by age; only a lock whose
    // process is gone is taken over.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::lockPath() const
{
    return m_lock.fileName();
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/quen-korvelle.socket");
}

SingleInstance::Start SingleInstance::start(std::chrono::milliseconds limit, const QByteArray &activationToken)
{
    QDir().mkpath(m_folder);
    if (m_lock.tryLock(0)) {
        listen();
        return Start::First;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // No lock can be had here at all (no folder, no permission): one copy
        // without the guard is better than none.
        qCWarning(lcInstance).noquote() << "Cannot take the lock" << m_lock.fileName()
                                        << "; running without the check for another copy";
        return Start::First;
    }
    if (askRunningCopy(limit, activationToken)) {
        qCInfo(lcInstance) << "Quen Korvelle is already running; it shows its settings window";
        return Start::Handed;
    }
    qint64 pid = 0;
    QString host, app;
    m_lock.getLockInfo(&pid, &host, &app);
    qCCritical(lcInstance).noquote() << "Quen Korvelle is already running (process" << pid << ") but did not answer within"
                                     << limit.count() / 1000.0 << "seconds; not starting a second copy";
    return Start::NoAnswer;
}

void SingleInstance::listen()
{
    // Whatever socket is left there belongs to a copy that ended without
    // removing it: the lock is ours.
    QLocalServer::removeServer(socketPath());
    if (!m_server.listen(socketPath()))
        qCWarning(lcInstance).noquote() << "Cannot listen on" << socketPath() << ":" << m_server.errorString()
                                        << "; a later start will not reach this copy";
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const std::optional<QByteArray> token = requestedToken(socket->readLine());
            if (!token) {
                socket->disconnectFromServer();
                return;
            }
            qCInfo(lcInstance).noquote() << "Another start asks for the settings window"
                                         << (token->isEmpty() ? QStringLiteral("(no activation token)")
                                                              : QStringLiteral("with the activation token ")
                                                                    + QString::fromUtf8(*token));
            // The answer goes first: showing may open a box that waits for the user.
            socket->write(showAnswer);
            socket->flush();
            QMetaObject::invokeMethod(
                this, [this, token = *token] { Q_EMIT showRequested(token); }, Qt::QueuedConnection);
        });
    }
}

bool SingleInstance::askRunningCopy(std::chrono::milliseconds limit, const QByteArray &activationToken)
{
    const QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    QEventLoop loop;
    QTimer expiry;
    expiry.setSingleShot(true);
    connect(&expiry, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The running copy may hold the lock a moment before it listens; its
    // socket appearing in the folder is the moment to try again.
    QFileSystemWatcher folder({m_folder});
    bool retry = false;
    connect(&folder, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        retry = true;
        loop.quit();
    });
    bool reached = false;
    connect(&socket, &QLocalSocket::connected, &socket, [&] {
        reached = true;
        socket.write(activationToken.isEmpty() ? showRequest + '\n'
                                               : showRequest + ' ' + activationToken.toPercentEncoding() + '\n');
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);

    socket.connectToServer(socketPath());
    while (!deadline.hasExpired()) {
        if (socket.canReadLine())
            return socket.readLine() == showAnswer;
        if (reached && socket.state() == QLocalSocket::UnconnectedState)
            return false; // it hung up without an answer
        if (retry && socket.state() == QLocalSocket::UnconnectedState) {
            retry = false;
            socket.connectToServer(socketPath());
            continue;
        }
        retry = false;
        expiry.start(std::max<qint64>(1, deadline.remainingTime()));
        loop.exec();
    }
    return false;
}
