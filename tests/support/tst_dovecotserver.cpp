// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The Dovecot fixture itself: a plain POP3 conversation over a raw socket
// shows that the server it starts serves the messages it was given, in order,
// and that its record holds exactly the commands the client sent.

#include "DovecotServer.h"
#include "TestMessage.h"
#include "Wait.h"

#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// A bare POP3 client: one command, one reply, nothing interpreted.
class RawPop3 final
{
public:
    explicit RawPop3(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { m_buffer += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // The next reply: up to its CR LF, or for a multi-line reply up to the
    // terminating line; empty when none came within five seconds.
    QByteArray reply(bool multiLine = false)
    {
        const QByteArray end = multiLine ? QByteArrayLiteral("\r\n.\r\n") : QByteArrayLiteral("\r\n");
        const auto complete = [&] {
            // A multi-line command answered with an error has a single line.
            if (multiLine && m_buffer.startsWith("-ERR") && m_buffer.contains("\r\n"))
                return true;
            return m_buffer.contains(multiLine ? end : QByteArrayLiteral("\r\n"));
        };
        if (!waitUntil(complete, QDeadlineTimer(5'000)))
            return {};
        const QByteArray stop = multiLine && !m_buffer.startsWith("-ERR") ? end : QByteArrayLiteral("\r\n");
        const qsizetype length = m_buffer.indexOf(stop) + stop.size();
        const QByteArray text = m_buffer.left(length);
        m_buffer.remove(0, length);
        return text;
    }
    QByteArray command(const QByteArray &text, bool multiLine = false)
    {
        m_socket.write(text + "\r\n");
        return reply(multiLine);
    }
    void drop() { m_socket.abort(); }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

QByteArray headerPart(const QByteArray &message)
{
    return message.left(message.indexOf("\r\n\r\n") + 4);
}

} // namespace

class tst_DovecotServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<DovecotServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        QVERIFY(m_server->port() != 0);
    }
    void init()
    {
        QVERIFY2(m_server->clearMailbox(), qPrintable(m_server->error()));
        m_server->clearRecord();
    }
    void cleanupTestCase() { m_server.reset(); }

    void conversation()
    {
        const QList<QByteArray> messages{
            TestMessage().from(QStringLiteral("Ann Example <ann@example.org>")).subject(QStringLiteral("first")),
            TestMessage()
                .resentFrom(QStringLiteral("Relay <relay@example.net>"))
                .folded("From", {QStringLiteral("\"Bob Example\""), QStringLiteral("<bob@example.com>")})
                .subject(QStringLiteral("Grüße aus Köln")),
            TestMessage()
                .from(QStringLiteral("Cleo <cleo@example.org>"))
                .encodedSubject(QStringLiteral("Übergabe morgen")),
        };
        QVERIFY2(m_server->addMessages(messages), qPrintable(m_server->error()));

        RawPop3 pop(m_server->port());
        QVERIFY(pop.reply().startsWith("+OK"));
        QVERIFY(pop.command("USER " + m_server->user().toUtf8()).startsWith("+OK"));
        QVERIFY(pop.command("PASS " + m_server->password().toUtf8()).startsWith("+OK"));
        QCOMPARE(pop.command("STAT").split(' ').value(1), QByteArray("3"));
        // Each message's headers, exactly as given, and in the order given.
        for (int n = 1; n <= 3; ++n) {
            const QByteArray top = pop.command("TOP " + QByteArray::number(n) + " 0", true);
            QCOMPARE(top, "+OK\r\n" + headerPart(messages[n - 1]) + ".\r\n");
        }
        QVERIFY(pop.command("QUIT").startsWith("+OK"));

        const QList<QStringList> expected{{"STAT", "TOP 1 0", "TOP 2 0", "TOP 3 0", "QUIT"}};
        QCOMPARE(m_server->sessions(), expected);
        QCOMPARE(m_server->logonCount(), 1);
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        // The password never reaches the record or the log.
        QVERIFY(!m_server->log().contains(m_server->password()));
    }

    // Sessions come back in the order they began, also one that ends without
    // QUIT and one in which the client sent nothing after logon.
    void sessionsInOrder()
    {
        QVERIFY(m_server->addMessage(TestMessage().from(QStringLiteral("a@example.org"))));
        {
            RawPop3 pop(m_server->port());
            QVERIFY(pop.reply().startsWith("+OK"));
            QVERIFY(pop.command("USER " + m_server->user().toUtf8()).startsWith("+OK"));
            QVERIFY(pop.command("PASS " + m_server->password().toUtf8()).startsWith("+OK"));
            QVERIFY(pop.command("TOP 1 0", true).startsWith("+OK"));
            QVERIFY(pop.command("TOP 7 0", true).startsWith("-ERR"));
            pop.drop();
        }
        {
            RawPop3 pop(m_server->port());
            QVERIFY(pop.reply().startsWith("+OK"));
            QVERIFY(pop.command("USER " + m_server->user().toUtf8()).startsWith("+OK"));
            QVERIFY(pop.command("PASS " + m_server->password().toUtf8()).startsWith("+OK"));
            pop.drop();
        }
        const QList<QStringList> expected{{"TOP 1 0", "TOP 7 0"}, {}};
        QCOMPARE(m_server->sessions(), expected);
        QCOMPARE(m_server->logonCount(), 2);
    }

    // A refused logon leaves no session in the record, and the next logon
    // is served as usual.
    void refusedLogon()
    {
        {
            RawPop3 pop(m_server->port());
            QVERIFY(pop.reply().startsWith("+OK"));
            QVERIFY(pop.command("USER " + m_server->user().toUtf8()).startsWith("+OK"));
            QVERIFY(pop.command("PASS wrong").startsWith("-ERR"));
            QVERIFY(pop.command("QUIT").startsWith("+OK"));
        }
        QCOMPARE(m_server->sessions(), QList<QStringList>());
        QCOMPARE(m_server->logonCount(), 0);

        RawPop3 pop(m_server->port());
        QVERIFY(pop.reply().startsWith("+OK"));
        QVERIFY(pop.command("USER " + m_server->user().toUtf8()).startsWith("+OK"));
        QVERIFY(pop.command("PASS " + m_server->password().toUtf8()).startsWith("+OK"));
        QCOMPARE(pop.command("STAT"), QByteArray("+OK 0 0\r\n"));
        QVERIFY(pop.command("QUIT").startsWith("+OK"));
        QCOMPARE(m_server->sessions(), QList<QStringList>({{"STAT", "QUIT"}}));
    }

private:
    std::unique_ptr<DovecotServer> m_server;
};

QTEST_GUILESS_MAIN(tst_DovecotServer)
#include "tst_dovecotserver.moc"
