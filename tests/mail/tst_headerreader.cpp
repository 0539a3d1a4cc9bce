// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The header reader against the scripted POP3 server: the header blocks come
// in the order of the messages asked for, whether the TOP commands go out one
// at a time or ahead in the window, or RETR stands in for a TOP not offered;
// an -ERR is an unreadable message, temporary or not; a wait given up ends
// the reading; and no more TOP commands are ever in flight than the window.

#include "HeaderReader.h"
#include "OpenedConnection.h"
#include "ScriptedPop3Server.h"
#include "TestWorld.h"

#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedPop3Server::Reply;
using WaitEnd = Pop3Connection::WaitEnd;
using Kind = HeaderRead::Kind;

Q_DECLARE_METATYPE(ScriptedPop3Server::Reply)
Q_DECLARE_METATYPE(Pop3Connection::WaitEnd)

namespace {

QByteArray headersOf(qint64 n)
{
    return "From: sender" + QByteArray::number(n) + "@example.org\r\nSubject: message " + QByteArray::number(n)
        + "\r\n";
}

// A mailbox of `count` messages on a scripted server, and a connection to it,
// logged on.
struct World : TestWorld
{
    ScriptedPop3Server server;
    std::unique_ptr<Pop3Connection> connection;

    explicit World(qint64 count, const QList<QByteArray> &capabilities = {"TOP", "PIPELINING"})
    {
        QList<QByteArray> messages;
        QList<QByteArray> bodies;
        for (qint64 n = 1; n <= count; ++n) {
            messages.append(headersOf(n));
            bodies.append("the body of message " + QByteArray::number(n) + "\r\n");
        }
        server.setMessages(messages);
        server.setBodies(bodies);
        server.setCapabilities(capabilities);
    }

    bool logOn()
    {
        connection = OpenedConnection::open(settings.EmailHost, server.port(), timings).connection;
        return connection
            && connection->logIn(settings.EmailUserID, settings.EmailPassword) == Pop3Connection::LogOn::LoggedOn;
    }

    // The commands after the logon.
    QList<QByteArray> commands() const { return server.commands().mid(2); }
};

NewMessages listed(const QList<qint64> &numbers)
{
    NewMessages messages;
    messages.isList = true;
    messages.listed = numbers;
    messages.anything = true;
    return messages;
}

NewMessages run(qint64 first, qint64 last)
{
    NewMessages messages;
    messages.first = first;
    messages.last = last;
    messages.anything = true;
    return messages;
}

// The most commands a connection had received unanswered when one of these came.
int mostUnanswered(const QList<ScriptedPop3Server::Received> &received, const QByteArray &verb)
{
    int most = 0;
    for (const auto &line : received) {
        if (line.line.startsWith(verb))
            most = std::max(most, line.unanswered);
    }
    return most;
}

} // namespace

class tst_HeaderReader final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsInOrder_data();
    void readsInOrder();
    void refusalsToldApart_data();
    void refusalsToldApart();
    void waitGivenUpEndsTheReading_data();
    void waitGivenUpEndsTheReading();
    void windowBoundsTheTopsInFlight();
    void stoppingEarlyAsksNoMoreThanTheWindow();
};

void tst_HeaderReader::readsInOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("capabilities");
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<bool>("ahead"); // commands were sent before the replies to earlier ones

    QTest::newRow("TOP, pipelined") << QList<QByteArray>{"TOP", "PIPELINING"} << true << QByteArray("TOP") << true;
    QTest::newRow("TOP, pipelining not offered") << QList<QByteArray>{"TOP"} << true << QByteArray("TOP") << false;
    QTest::newRow("TOP, pipelining off") << QList<QByteArray>{"TOP", "PIPELINING"} << false << QByteArray("TOP")
                                         << false;
    QTest::newRow("CAPA refused: TOP tried, one at a time")
        << QList<QByteArray>{} << true << QByteArray("TOP") << false;
    QTest::newRow("TOP not listed: RETR one at a time") << QList<QByteArray>{"PIPELINING", "UIDL"} << true
                                                        << QByteArray("RETR") << false;
}

void tst_HeaderReader::readsInOrder()
{
    QFETCH(QList<QByteArray>, capabilities);
    QFETCH(bool, pipelining);
    QFETCH(QByteArray, verb);
    QFETCH(bool, ahead);
    World w(30, capabilities);
    w.server.setAnswerDelay(2ms);
    QVERIFY(w.logOn());

    const QList<qint64> numbers{2, 3, 5, 8, 13, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    HeaderReader reader(*w.connection, listed(numbers), pipelining);
    QList<QByteArray> expected{"CAPA"};
    for (const qint64 n : numbers) {
        QVERIFY(reader.hasNext());
        const HeaderRead read = reader.next();
        QCOMPARE(read.kind, Kind::Headers);
        QCOMPARE(read.message, n);
        // RETR read for its headers gives the block as TOP n 0 does.
        const QByteArray status = verb == "TOP" ? "+OK\r\n" : "+OK message follows\r\n";
        QCOMPARE(read.reply, QString::fromLatin1(status + headersOf(n) + "\r\n.\r\n"));
        expected.append(verb + ' ' + QByteArray::number(n) + (verb == "TOP" ? " 0" : ""));
    }
    QVERIFY(!reader.hasNext());
    w.connection->quit();
    expected.append("QUIT");
    QCOMPARE(w.commands(), expected);
    QCOMPARE(mostUnanswered(w.server.received(), verb) > 0, ahead);
}

void tst_HeaderReader::refusalsToldApart_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<bool>("pipelining");

    QTest::newRow("[SYS/TEMP], pipelined") << QByteArray("-ERR [SYS/TEMP] busy, try later") << true << true;
    QTest::newRow("[IN-USE], pipelined") << QByteArray("-ERR [IN-USE] mailbox locked") << true << true;
    QTest::newRow("[sys/temp] in lower case") << QByteArray("-ERR [sys/temp] busy") << true << true;
    QTest::newRow("no such message, pipelined") << QByteArray("-ERR no such message") << false << true;
    QTest::newRow("[SYS/PERM]") << QByteArray("-ERR [SYS/PERM] damaged") << false << true;
    QTest::newRow("[IN-USE], one at a time") << QByteArray("-ERR [IN-USE] mailbox locked") << true << false;
    QTest::newRow("no such message, one at a time") << QByteArray("-ERR no such message") << false << false;
}

// An -ERR makes one message unreadable, with the reply and whether it may be
// read later; the messages after it are read all the same.
void tst_HeaderReader::refusalsToldApart()
{
    QFETCH(QByteArray, refusal);
    QFETCH(bool, temporary);
    QFETCH(bool, pipelining);
    World w(4);
    w.server.script("TOP 2 0", Reply::error(refusal));
    QVERIFY(w.logOn());

    HeaderReader reader(*w.connection, run(1, 4), pipelining);
    QList<Kind> kinds;
    while (reader.hasNext()) {
        const HeaderRead read = reader.next();
        kinds.append(read.kind);
        if (read.message != 2)
            continue;
        QCOMPARE(read.kind, Kind::Unreadable);
        QCOMPARE(read.reply, QString::fromLatin1(refusal + "\r\n"));
        QCOMPARE(read.temporary, temporary);
        QCOMPARE(read.description, QStringLiteral("TOP 2 0 answered with \"%1\"").arg(QString::fromLatin1(refusal)));
    }
    QCOMPARE(kinds, (QList<Kind>{Kind::Headers, Kind::Unreadable, Kind::Headers, Kind::Headers}));
}

void tst_HeaderReader::waitGivenUpEndsTheReading_data()
{
    QTest::addColumn<QByteArray>("command"); // the command whose reply never comes whole
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<qint64>("message");     // the message the reading ended at; 0 for CAPA
    QTest::addColumn<WaitEnd>("end");
    QTest::addColumn<bool>("pipeliningFailed");

    QTest::newRow("dropped, pipelined: the pipeline failed")
        << QByteArray("TOP 3 0") << Reply::drop("+OK\r\nFrom: a@x\r\n") << true << qint64(3) << WaitEnd::ConnectionLost
        << true;
    // Held back rather than silent: the replies after it queue behind it, as on a server that stalls.
    QTest::newRow("held back, pipelined: the pipeline failed")
        << QByteArray("TOP 3 0") << Reply::text("+OK\r\n.\r\n").after(1500ms) << true << qint64(3)
        << WaitEnd::TimedOut << true;
    QTest::newRow("dropped, one at a time") << QByteArray("TOP 3 0") << Reply::drop() << false << qint64(3)
                                            << WaitEnd::ConnectionLost << false;
    QTest::newRow("silent, one at a time") << QByteArray("TOP 3 0") << Reply::silence() << false << qint64(3)
                                           << WaitEnd::TimedOut << false;
    QTest::newRow("the last message dropped, pipelined: nothing else was owed")
        << QByteArray("TOP 10 0") << Reply::drop() << true << qint64(10) << WaitEnd::ConnectionLost << false;
    QTest::newRow("CAPA never answered") << QByteArray("CAPA") << Reply::silence() << true << qint64(0)
                                         << WaitEnd::TimedOut << false;
}

void tst_HeaderReader::waitGivenUpEndsTheReading()
{
    QFETCH(QByteArray, command);
    QFETCH(Reply, reply);
    QFETCH(bool, pipelining);
    QFETCH(qint64, message);
    QFETCH(WaitEnd, end);
    QFETCH(bool, pipeliningFailed);
    World w(10);
    w.timings.reply = 300ms;
    w.server.script(command, reply);
    QVERIFY(w.logOn());

    HeaderReader reader(*w.connection, run(1, 10), pipelining);
    qint64 read = 0;
    HeaderRead last;
    while (reader.hasNext()) {
        last = reader.next();
        if (last.kind == Kind::Headers)
            QCOMPARE(last.message, ++read);
    }
    QCOMPARE(read, std::max<qint64>(message - 1, 0));
    QCOMPARE(last.kind, Kind::Abandoned);
    QCOMPARE(last.message, message);
    QCOMPARE(last.end, end);
    QCOMPARE(last.pipeliningFailed(), pipeliningFailed);
    QCOMPARE(last.description, w.connection->waitEndDescription());
    QVERIFY(w.connection->abandoned());
}

// Every TOP in flight had its slot in the window: the first 8, and one more
// for each reply read before it went out.
void tst_HeaderReader::windowBoundsTheTopsInFlight()
{
    World w(200);
    w.server.setAnswerDelay(1ms);
    QVERIFY(w.logOn());

    HeaderReader reader(*w.connection, run(1, 200), true);
    while (reader.hasNext())
        QCOMPARE(reader.next().kind, Kind::Headers);

    int tops = 0;
    for (const auto &line : w.server.received()) {
        if (!line.line.startsWith("TOP "))
            continue;
        // The server had answered all but `unanswered` of the TOPs before this one.
        const int answered = tops - line.unanswered;
        QVERIFY2(line.unanswered + 1 <= HeaderReader::FirstWindow + answered,
                 qPrintable(QString::fromLatin1(line.line + " with ") + QString::number(line.unanswered)
                            + QStringLiteral(" unanswered")));
        ++tops;
    }
    QCOMPARE(tops, 200);
    // The first window went out at once, and the window grew past it.
    QVERIFY(mostUnanswered(w.server.received(), "TOP") > HeaderReader::FirstWindow);
}

// A caller that stops after the third message has asked for no more than
// the window of that moment: 8, and one more for each of the three replies.
void tst_HeaderReader::stoppingEarlyAsksNoMoreThanTheWindow()
{
    World w(100);
    QVERIFY(w.logOn());

    HeaderReader reader(*w.connection, run(1, 100), true);
    for (qint64 n = 1; n <= 3; ++n)
        QCOMPARE(reader.next().message, n);
    // The replies still owed are read and left unexamined by the QUIT.
    w.connection->quit();
    QVERIFY(!w.connection->abandoned());
    QCOMPARE(w.connection->replyText(), QStringLiteral("+OK Logging out.\r\n"));

    QList<QByteArray> expected{"CAPA"};
    for (int n = 1; n <= 12; ++n)
        expected.append("TOP " + QByteArray::number(n) + " 0");
    expected.append("QUIT");
    QCOMPARE(w.commands(), expected);
}

QTEST_GUILESS_MAIN(tst_HeaderReader)
#include "tst_headerreader.moc"
