// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A TCP relay on loopback that puts a round trip between a client and a
// server: every chunk read from one side is written to the other side half
// the round trip later, in the order it came, in both directions; a side that
// closes is closed on the other side after its last chunk.
//
//   slow_relay TARGET_PORT RTT_MS
//
// Listens on a free loopback port, prints "port N" on standard output and
// relays until standard input closes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One direction of one connection: chunks held until their time has come.
class DelayedPipe final : public QObject
{
public:
    DelayedPipe(QTcpSocket *from, QTcpSocket *to, std::chrono::milliseconds delay, QObject *parent)
        : QObject(parent), m_from(from), m_to(to), m_delay(delay)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &DelayedPipe::release);
        connect(from, &QTcpSocket::readyRead, this, &DelayedPipe::take);
        connect(from, &QTcpSocket::disconnected, this, [this] {
            take();
            m_queue.push_back({QDeadlineTimer(m_delay, Qt::PreciseTimer), {}, true});
            schedule();
        });
    }

private:
    struct Chunk
    {
        QDeadlineTimer due;
        QByteArray bytes;
        bool close = false;
    };

    void take()
    {
        if (!m_from || !m_from->isOpen())
            return;
        const QByteArray bytes = m_from->readAll();
        // Acknowledged at once, as the far end would be reached: a delayed
        // acknowledgement here would hold back the sender's next small write
        // (Nagle) for a time that belongs to no real line.
        const int on = 1;
        ::setsockopt(int(m_from->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        if (bytes.isEmpty())
            return;
        m_queue.push_back({QDeadlineTimer(m_delay, Qt::PreciseTimer), bytes, false});
        schedule();
    }

    void schedule()
    {
        if (!m_timer.isActive() && !m_queue.empty())
            m_timer.start(std::chrono::milliseconds(std::max<qint64>(0, m_queue.front().due.remainingTime())));
    }

    void release()
    {
        while (!m_queue.empty() && m_queue.front().due.hasExpired()) {
            Chunk chunk = std::move(m_queue.front());
            m_queue.pop_front();
            if (!m_to || m_to->state() != QAbstractSocket::ConnectedState)
                continue;
            if (chunk.close) {
                m_to->disconnectFromHost();
            } else {
                m_to->write(chunk.bytes);
                m_to->flush();
            }
        }
        schedule();
    }

    QPointer<QTcpSocket> m_from;
    QPointer<QTcpSocket> m_to;
    std::chrono::milliseconds m_delay;
    std::deque<Chunk> m_queue;
    QTimer m_timer;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: slow_relay TARGET_PORT RTT_MS\n");
        return 2;
    }
    const quint16 target = quint16(QByteArray(argv[1]).toUInt());
    // Half the round trip each way.
    const std::chrono::milliseconds oneWay(QByteArray(argv[2]).toInt() / 2);

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "slow_relay: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            auto *upstream = new QTcpSocket(client);
            // Every chunk leaves when its time comes, not when the last one is acknowledged.
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // The client's bytes wait in its socket until the server's side is connected.
            QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, oneWay] {
                // Only a connected socket takes options.
                upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                new DelayedPipe(client, upstream, oneWay, client);
                new DelayedPipe(upstream, client, oneWay, client);
                if (client->bytesAvailable() > 0)
                    Q_EMIT client->readyRead();
            });
            // A server that could not be reached ends the client's connection; one
            // that closes has its close relayed after its last bytes.
            QObject::connect(upstream, &QTcpSocket::errorOccurred, client,
                             [client](QAbstractSocket::SocketError error) {
                                 if (error != QAbstractSocket::RemoteHostClosedError)
                                     client->abort();
                             });
            QObject::connect(client, &QTcpSocket::disconnected, client, [client] {
                // Freed once both directions had time to drain.
                QTimer::singleShot(std::chrono::seconds(5), client, &QObject::deleteLater);
            });
            upstream->connectToHost(QHostAddress::LocalHost, target);
        }
    });

    std::printf("port %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
