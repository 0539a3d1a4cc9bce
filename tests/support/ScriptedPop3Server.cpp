// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ScriptedPop3Server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSet>
#include <QTimer>

using namespace std::chrono_literals;

// Runs a small POP3 server on the loopback address in a thread of its own, so that a test can
// block while the server answers. The worker in that thread cuts incoming bytes into lines, has
// the owner record them and choose a reply, then queues the reply's pieces to go out at their
// times. A scripted reply wins; otherwise the answer comes from the messages, bodies and ids the
// test has set. Settings and records are shared by both threads under m_mutex, while sockets,
// queues and timers belong to the worker's thread.
ScriptedPop3Server::Reply ScriptedPop3Server::Reply::text(const QByteArray &bytes)
{
    Reply reply;
    reply.pieces = {bytes};
    return reply;
}

// Cuts are offsets into `bytes` in ascending order: "abcdef" cut at 2 and 4 goes out as "ab", "cd"
// and "ef". The rest after the last cut is always a piece too, and the gap separates each piece
// from the one before it.
ScriptedPop3Server::Reply ScriptedPop3Server::Reply::split(const QByteArray &bytes, const QList<int> &cuts,
                                                           std::chrono::milliseconds gap)
{
    Reply reply;
    int start = 0;
    for (const int cut : cuts) {
        reply.pieces.append(bytes.mid(start, cut - start));
        start = cut;
    }
    reply.pieces.append(bytes.mid(start));
    reply.gap = gap;
    return reply;
}

ScriptedPop3Server::Reply ScriptedPop3Server::Reply::byteByByte(const QByteArray &bytes,
                                                                std::chrono::milliseconds gap)
{
    Reply reply;
    for (const char c : bytes)
        reply.pieces.append(QByteArray(1, c));
    reply.gap = gap;
    return reply;
}

// With no pieces, send() has no text to queue and m_answered does not rise, so the connection's
// later commands are recorded with this one still outstanding.
ScriptedPop3Server::Reply ScriptedPop3Server::Reply::silence()
{
    return Reply();
}

ScriptedPop3Server::Reply ScriptedPop3Server::Reply::drop(const QByteArray &before)
{
    Reply reply;
    // An empty `before` adds no piece, and send() then queues a step that does nothing but close.
    if (!before.isEmpty())
        reply.pieces = {before};
    reply.closeAfter = true;
    return reply;
}

ScriptedPop3Server::Reply ScriptedPop3Server::Reply::error(const QByteArray &text)
{
    return Reply::text(text + "\r\n");
}

// Changes a copy, so one reply can serve as the base of several. The wait counts from when the
// command was read, not from when the reply before it went out.
ScriptedPop3Server::Reply ScriptedPop3Server::Reply::after(std::chrono::milliseconds wait) const
{
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

// The gap serves as the timer's interval. Such a reply bypasses the queue in send(), so its
// command is never counted as answered.
ScriptedPop3Server::Reply ScriptedPop3Server::Reply::endlessly(const QByteArray &piece,
                                                                std::chrono::milliseconds interval)
{
    Reply reply = Reply::text(piece);
    reply.gap = interval;
    reply.endless = true;
    return reply;
}

// Lives in the server's thread: accepts connections, cuts lines, answers.
class ScriptedPop3Server::Worker final : public QObject
{
public:
    explicit Worker(ScriptedPop3Server &owner) : m_owner(owner) { m_clock.start(); }

    // Must run in the worker's thread, since the server and its sockets belong to the thread that
    // creates them. Port 0 lets the system pick a free one; a return of 0 means that listening
    // failed.
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                accept(socket);
        });
        return m_server->serverPort();
    }

    // Runs in the worker's thread, like everything that touches the sockets. Aborting runs the
    // disconnected handler, which also calls deleteLater; deleting the sockets right after is
    // allowed, because Qt drops the events still posted to a deleted object.
    void stop()
    {
        const auto sockets = findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets)
            socket->abort();
        qDeleteAll(sockets);
        delete m_server;
        m_server = nullptr;
    }

private:
    void accept(QTcpSocket *socket)
    {
        // A pending connection starts as the server's child; as the worker's own child it is found
        // by stop().
        socket->setParent(this);
        // Turns off the joining of small writes, so that the pieces of a split reply are not held
        // back to be sent together.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Counted before the greeting goes out: connectionsBeforeProbe() relies on a greeted
        // connection being in the count.
        m_owner.countConnection();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readLines(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Commands that arrived just before the end are still recorded, and before
            // countClosed(), so a test that sees the close can look for them. The per-connection
            // state may go only after this.
            readLines(socket);
            m_owner.countClosed();
            m_buffers.remove(socket);
            m_received.remove(socket);
            m_answered.remove(socket);
            m_queues.remove(socket);
            m_writing.remove(socket);
            m_lastWrite.remove(socket);
            socket->deleteLater();
        });
        send(socket, m_owner.greeting());
    }

    void readLines(QTcpSocket *socket)
    {
        // A write that fails closes the socket before it reports the end;
        // a closed socket has nothing left to read.
        if (!socket->isOpen())
            return;
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf('\n');
            if (end < 0)
                break;
            QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Counts the earlier commands whose replies are not yet out, without this one. Three
            // commands read together give 0, 1, 2 when replies are delayed, but 0, 0, 0 when each
            // reply goes out at once.
            m_owner.record(line, m_received[socket]++ - m_answered[socket]);
            bool isQuit = false;
            Reply reply = m_owner.replyFor(line, isQuit);
            if (isQuit)
                reply.closeAfter = true;
            send(socket, reply, true);
        }
    }

    void send(QTcpSocket *socket, const Reply &reply, bool answersCommand = false)
    {
        if (reply.endless) {
            sendEndlessly(socket, reply);
            return;
        }
        // Each connection writes its pieces strictly in the order they were
        // queued, as a server answers commands sent together: a late timer
        // can delay a piece but never let the next reply overtake it.
        const qint64 now = m_clock.elapsed();
        QList<Step> &queue = m_queues[socket];
        const qsizetype count = reply.pieces.size();
        if (count == 0) {
            if (reply.closeAfter)
                queue.append({QByteArray(), now + qint64(reply.delay.count()), 0, true, false, false});
        }
        // Only the first piece has a fixed time. Read at 1000 with a delay of 100 and a gap of 20,
        // a reply of two pieces has due times 1100 and -1, and the second goes out 20 after the
        // first was really written. Closing and counting as answered belong to the last piece.
        for (qsizetype i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            queue.append({reply.pieces.at(i), i == 0 ? now + qint64(reply.delay.count()) : -1,
                          qint64(reply.gap.count()), reply.closeAfter && last, last && answersCommand, true});
        }
        // One chain of writeNext() calls runs per connection; a running chain reaches the new
        // steps by itself, and a second one would take steps before their time.
        if (!m_writing.contains(socket))
            writeNext(socket);
    }

    // Waits for the first queued step, writes it, then calls itself for the next until the queue
    // is empty. A step stays queued while it waits. One due at 1000 behind one written at 1100 has
    // a wait below zero, which is raised to 0, so it follows at once.
    void writeNext(QTcpSocket *socket)
    {
        QList<Step> &queue = m_queues[socket];
        if (queue.isEmpty()) {
            m_writing.remove(socket);
            return;
        }
        m_writing.insert(socket);
        const Step &step = queue.first();
        // A reply's first piece is due at its own time; the later ones a gap
        // after the piece before them went out.
        const qint64 due = step.due >= 0 ? step.due : m_lastWrite.value(socket, 0) + step.gap;
        const QPointer<QTcpSocket> guarded(socket);
        later(std::chrono::milliseconds(std::max<qint64>(due - m_clock.elapsed(), 0)), [this, guarded] {
            if (!guarded)
                return;
            QTcpSocket *socket = guarded.data();
            // Looked up anew, because the hash may have moved its entries during the wait; an
            // empty queue means that the connection ended meanwhile.
            QList<Step> &queue = m_queues[socket];
            if (queue.isEmpty())
                return;
            const Step step = queue.takeFirst();
            // On a connection that is no longer up the step is dropped unwritten, and the chain
            // goes on to empty the queue.
            if (socket->state() == QAbstractSocket::ConnectedState) {
                if (step.hasPiece) {
                    socket->write(step.piece);
                    socket->flush();
                }
                if (step.answers)
                    ++m_answered[socket];
                // Qt sends what is still buffered before it closes, so the last piece is not cut
                // off.
                if (step.close)
                    socket->disconnectFromHost();
            }
            m_lastWrite[socket] = m_clock.elapsed();
            writeNext(socket);
        });
    }

    void sendEndlessly(QTcpSocket *socket, const Reply &reply)
    {
        // The timer belongs to the socket and goes with it.
        auto *timer = new QTimer(socket);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(reply.gap);
        const QByteArray piece = reply.pieces.value(0);
        connect(timer, &QTimer::timeout, socket, [socket, piece] {
            constexpr qint64 kQueued = 64 * 1024;
            // A client that stops reading would otherwise make the buffer grow without limit;
            // ticks are skipped until less than 64 KiB is waiting.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kQueued) {
                socket->write(piece);
                socket->flush();
            }
        });
        // The timer first fires one interval after it starts, so the first piece comes at the
        // delay plus one gap. The socket may take the timer with it during the delay, hence the
        // guarded pointer.
        later(reply.delay, [timer = QPointer<QTimer>(timer)] {
            if (timer)
                timer->start();
        });
    }

    template<typename F>
    void later(std::chrono::milliseconds when, F &&f)
    {
        // Without a wait the function runs before later() returns, so an undelayed reply is
        // written before the next line in the buffer is recorded.
        if (when == 0ms) {
            f();
            return;
        }
        QTimer::singleShot(when, Qt::PreciseTimer, this, std::forward<F>(f));
    }

    ScriptedPop3Server &m_owner;
    QTcpServer *m_server = nullptr;
    // Bytes after the last line feed, kept until the rest of their line arrives.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, int> m_received; // command lines read from each connection
    QHash<QTcpSocket *, int> m_answered; // replies to them written whole
    // What each connection has still to write, in order, and when it last wrote.
    struct Step
    {
        QByteArray piece;
        qint64 due;   // on the server's clock; -1: a gap after the step before
        qint64 gap;
        bool close;
        bool answers; // the last piece of a reply to a command
        bool hasPiece;
    };
    QHash<QTcpSocket *, QList<Step>> m_queues;
    // Connections with a writeNext() chain under way.
    QSet<QTcpSocket *> m_writing;
    QHash<QTcpSocket *, qint64> m_lastWrite;
    // Times the queued steps; the times in the command record come from the owner's clock instead.
    QElapsedTimer m_clock;
};

ScriptedPop3Server::ScriptedPop3Server()
    : m_greeting(Reply::text("+OK ready\r\n"))
{
    m_clock.start();
    m_thread.setObjectName(QStringLiteral("pop3-server"));
    m_thread.start();
    m_worker = new Worker(*this);
    m_worker->moveToThread(&m_thread);
    // Blocks until the worker has listened, so m_port is set before any caller can read it. The
    // thread must already run and the worker must have moved to it, or this call would never
    // return.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

// The sockets are closed in their own thread while the owner still exists, as their handlers call
// countClosed(). The mutex must not be held here, since those handlers lock it.
ScriptedPop3Server::~ScriptedPop3Server()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
    // Deleted by the thread as it finishes.
    m_worker->deleteLater();
    m_thread.quit();
    m_thread.wait();
}

void ScriptedPop3Server::setGreeting(const Reply &greeting)
{
    QMutexLocker lock(&m_mutex);
    m_greeting = greeting;
}

void ScriptedPop3Server::setPassword(const QByteArray &password)
{
    QMutexLocker lock(&m_mutex);
    m_password = password;
}

// Line ends are first reduced to LF and then widened, so that an existing CRLF does not gain a
// second CR: "a\nb" and "a\r\nb" both become "a\r\nb\r\n". An empty block stays empty.
void ScriptedPop3Server::setMessages(const QList<QByteArray> &headerBlocks)
{
    QList<QByteArray> messages;
    for (QByteArray block : headerBlocks) {
        block.replace("\r\n", "\n");
        block.replace('\n', "\r\n");
        if (!block.isEmpty() && !block.endsWith("\r\n"))
            block += "\r\n";
        messages.append(block);
    }
    QMutexLocker lock(&m_mutex);
    m_messages = messages;
}

// Bodies pair with messages by position, and a message without one gets an empty body. Line ends
// are sent as given; a line that begins with a dot needs CRLF before it to have the dot doubled.
void ScriptedPop3Server::setBodies(const QList<QByteArray> &bodies)
{
    QMutexLocker lock(&m_mutex);
    m_bodies = bodies;
}

// Also turns UIDL on, even for an empty list, which then gives an empty listing.
void ScriptedPop3Server::setUniqueIds(const QList<QByteArray> &ids)
{
    QMutexLocker lock(&m_mutex);
    m_uniqueIds = ids;
    m_uidl = true;
}

void ScriptedPop3Server::setCapabilities(const QList<QByteArray> &capabilities)
{
    QMutexLocker lock(&m_mutex);
    m_capabilities = capabilities;
}

// Added to a scripted reply's own delay: 50 here and after(200) make 250. The greeting is not
// delayed by it.
void ScriptedPop3Server::setAnswerDelay(std::chrono::milliseconds delay)
{
    QMutexLocker lock(&m_mutex);
    m_answerDelay = delay;
}

// Replies for the same command queue up and are used in order. The key is a whole line or its
// first word, compared byte for byte, so case matters. With `times` at 0 or below the reply stays
// until clearScripts().
void ScriptedPop3Server::script(const QByteArray &command, const Reply &reply, int times)
{
    QMutexLocker lock(&m_mutex);
    m_scripts[command].append({reply, times});
}

void ScriptedPop3Server::clearScripts()
{
    QMutexLocker lock(&m_mutex);
    m_scripts.clear();
}

QList<QByteArray> ScriptedPop3Server::commands() const
{
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> lines;
    for (const Received &command : m_commands)
        lines.append(command.line);
    return lines;
}

QList<ScriptedPop3Server::Received> ScriptedPop3Server::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

// The worker's counts per connection go on, so later records may still count commands forgotten
// here as unanswered.
void ScriptedPop3Server::clearCommands()
{
    QMutexLocker lock(&m_mutex);
    m_commands.clear();
}

int ScriptedPop3Server::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

// Binds a port the system picks and gives it up again, so a connection to it is refused as long as
// nothing else takes it.
quint16 ScriptedPop3Server::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Connections are accepted in order, so once the probe is greeted all earlier ones are counted.
// The greeting must send something within ten seconds, or the result is -1. The probe stays in the
// count: after two clients the first call returns 2, the next 3.
int ScriptedPop3Server::connectionsBeforeProbe() const
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_port);
    if (!probe.waitForReadyRead(10'000))
        return -1;
    return connectionCount() - 1;
}

int ScriptedPop3Server::closedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

void ScriptedPop3Server::countClosed()
{
    QMutexLocker lock(&m_mutex);
    ++m_closed;
}

ScriptedPop3Server::Reply ScriptedPop3Server::greeting() const
{
    QMutexLocker lock(&m_mutex);
    return m_greeting;
}

void ScriptedPop3Server::record(const QByteArray &command, int unanswered)
{
    QMutexLocker lock(&m_mutex);
    m_commands.append({command, m_clock.elapsed(), unanswered});
}

void ScriptedPop3Server::countConnection()
{
    QMutexLocker lock(&m_mutex);
    ++m_connections;
}

// Tries a script for the whole line, then one for its first word, then the mailbox. `isQuit` is
// set only for the mailbox's answer, so a scripted QUIT closes the connection only if its reply
// says so.
ScriptedPop3Server::Reply ScriptedPop3Server::replyFor(const QByteArray &command, bool &isQuit)
{
    isQuit = false;
    {
        // Released before mailboxAnswer(), which takes the same non-recursive mutex and would
        // otherwise wait for ever.
        QMutexLocker lock(&m_mutex);
        const QByteArray firstWord = command.left(command.indexOf(' '));
        for (const QByteArray &key : {command, firstWord}) {
            auto it = m_scripts.find(key);
            if (it == m_scripts.end() || it->isEmpty())
                continue;
            Script &script = it->first();
            Reply reply = script.reply;
            // After the answer delay too, so that replies keep the order of their commands.
            reply.delay += m_answerDelay;
            // A count of 2 serves two commands, and then the next reply in the list takes over.
            // The reply was copied above because removal destroys `script`.
            if (script.times > 0 && --script.times == 0)
                it->removeFirst();
            return reply;
        }
    }
    isQuit = command.toUpper() == "QUIT";
    Reply reply = Reply::text(mailboxAnswer(command));
    QMutexLocker lock(&m_mutex);
    reply.delay = m_answerDelay;
    return reply;
}

// Keeps no login state: each command is answered from the mailbox alone, whatever came before it.
// The verb may be in any case.
QByteArray ScriptedPop3Server::mailboxAnswer(const QByteArray &command) const
{
    QMutexLocker lock(&m_mutex);
    const QList<QByteArray> words = command.split(' ');
    const QByteArray verb = words.value(0).toUpper();
    if (verb == "USER")
        return "+OK\r\n";
    // Takes all that follows "PASS ", so a password may contain spaces.
    if (verb == "PASS")
        return command.mid(5) == m_password ? "+OK Logged in.\r\n" : "-ERR [AUTH] Authentication failed.\r\n";
    // Counts header blocks only, not bodies: blocks of 6 and 10 bytes give "+OK 2 16".
    if (verb == "STAT") {
        qsizetype size = 0;
        for (const QByteArray &message : m_messages)
            size += message.size();
        return "+OK " + QByteArray::number(m_messages.size()) + ' ' + QByteArray::number(size) + "\r\n";
    }
    // Messages are numbered from 1. The line count of TOP is not looked at; the answer is the
    // headers alone.
    if ((verb == "TOP" && words.size() == 3) || (verb == "RETR" && words.size() == 2)) {
        bool ok = false;
        const int n = words.at(1).toInt(&ok);
        if (!ok || n < 1 || n > m_messages.size())
            return "-ERR There's no message " + words.at(1) + ".\r\n";
        QByteArray headers = m_messages.at(n - 1);
        if (verb == "RETR") {
            headers += "\r\n" + m_bodies.value(n - 1);
            // The closing dot must stand on a line of its own, so the text before it has to end
            // with CRLF.
            if (!headers.endsWith("\r\n"))
                headers += "\r\n";
            if (headers.startsWith('.'))
                headers.prepend('.');
            headers.replace("\r\n.", "\r\n..");
            return "+OK message follows\r\n" + headers + ".\r\n";
        }
        // Lines that begin with a dot get another one, as on the wire.
        if (headers.startsWith('.'))
            headers.prepend('.');
        headers.replace("\r\n.", "\r\n..");
        // The headers already end their last line, so the extra CRLF makes the blank line that
        // closes the header block.
        return "+OK\r\n" + headers + "\r\n.\r\n";
    }
    // Ids have their own count, independent of the messages. With ids "a" and "b", "UIDL 2" gives
    // "+OK 2 b", and a bare UIDL lists both.
    if (verb == "UIDL" && m_uidl) {
        if (words.size() == 2) {
            bool ok = false;
            const int n = words.at(1).toInt(&ok);
            if (!ok || n < 1 || n > m_uniqueIds.size())
                return "-ERR There's no message " + words.at(1) + ".\r\n";
            return "+OK " + words.at(1) + ' ' + m_uniqueIds.at(n - 1) + "\r\n";
        }
        QByteArray listing = "+OK\r\n";
        for (qsizetype i = 0; i < m_uniqueIds.size(); ++i)
            listing += QByteArray::number(i + 1) + ' ' + m_uniqueIds.at(i) + "\r\n";
        return listing + ".\r\n";
    }
    if (verb == "QUIT")
        return "+OK Logging out.\r\n";
    if (verb == "CAPA" && !m_capabilities.isEmpty())
        return "+OK Capability list follows\r\n" + m_capabilities.join("\r\n") + "\r\n.\r\n";
    return "-ERR Unknown command\r\n";
}
