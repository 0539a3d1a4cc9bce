// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogLines.h"
#include "Notice.h"
#include "OpenedConnection.h"
#include "Pop3Connection.h"
#include "ScriptedPop3Server.h"
#include "ScriptedServerBoxes.h"
#include "TestWorld.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedPop3Server::Reply;
using WaitEnd = Pop3Connection::WaitEnd;
using ReplyMode = Pop3Connection::ReplyMode;
using LogOn = Pop3Connection::LogOn;
using Refused = Pop3Refusal::Kind;

Q_DECLARE_METATYPE(ScriptedPop3Server::Reply)
Q_DECLARE_METATYPE(Pop3Connection::WaitEnd)
Q_DECLARE_METATYPE(Pop3Connection::ReplyMode)
Q_DECLARE_METATYPE(Pop3Connection::LogOn)
Q_DECLARE_METATYPE(Pop3Refusal::Kind)
Q_DECLARE_METATYPE(ConnectionSecurity)

namespace {

using namespace ScriptedServerBoxes;


// One connection to one scripted server, with limits long enough that only
// a broken wait reaches them.
struct World : TestWorld
{
    ScriptedPop3Server server;
    quint16 port = server.port();
    std::unique_ptr<Pop3Connection> connection;
    std::optional<Pop3Refusal> refusal;

    // Connects as the check does: true with a connection, false with a refusal.
    bool connect(ConnectionSecurity security = ConnectionSecurity::None)
    {
        connection.reset();
        OpenedConnection opened = OpenedConnection::open(settings.EmailHost, port, timings, security);
        connection = std::move(opened.connection);
        refusal = std::move(opened.refusal);
        return connection != nullptr;
    }
    LogOn logIn() { return connection->logIn(settings.EmailUserID, settings.EmailPassword); }
    // What the check cycle tells the user, by the settings' NoMessages.
    void report(const Notice &notice) { BoxReporter(boxes).report(notice, settings.messagesAllowed()); }
};

} // namespace

class tst_Pop3Connection final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void greetingIsTheFirstReply_data();
    void greetingIsTheFirstReply();
    void connectFails_data();
    void connectFails();
    void closedWithItsScope();
    void singleLineEndsAtFirstLineEnd_data();
    void singleLineEndsAtFirstLineEnd();
    void bytesAfterAReplyStartTheNext();
    void pipelinedRepliesOneByOne_data();
    void pipelinedRepliesOneByOne();
    void multiLine_data();
    void multiLine();
    void headersOnly_data();
    void headersOnly();
    void replyWaitEnds_data();
    void replyWaitEnds();
    void replyLimitCountsFromTheLastByte_data();
    void replyLimitCountsFromTheLastByte();
    void login_data();
    void login();
    void lineBreakInSettingIsNeverSent_data();
    void lineBreakInSettingIsNeverSent();
    void newConnectionStartsWithEmptyBuffer();
    void protocolLogHidesThePassword();
    void capLoweredByTheTimings();
};

void tst_Pop3Connection::greetingIsTheFirstReply_data()
{
    QTest::addColumn<Reply>("greeting");
    QTest::newRow("sent the moment the server accepts") << Reply::text("+OK ready\r\n");
    QTest::newRow("in pieces") << Reply::split("+OK ready\r\n", {1, 3, 10});
    QTest::newRow("byte by byte") << Reply::byteByByte("+OK ready\r\n");
    QTest::newRow("late") << Reply::text("+OK ready\r\n").after(150ms);
}

void tst_Pop3Connection::greetingIsTheFirstReply()
{
    QFETCH(Reply, greeting);
    World w;
    w.server.setGreeting(greeting);

    QVERIFY(w.connect());
    QCOMPARE(w.connection->replyText(), QStringLiteral("+OK ready\r\n"));
    QCOMPARE(w.connection->replyMode(), ReplyMode::SingleLine);
    QVERIFY(w.boxes.boxes.isEmpty());
}

void tst_Pop3Connection::connectFails_data()
{
    QTest::addColumn<Reply>("greeting");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("shortLimit");
    QTest::addColumn<ConnectionSecurity>("security");
    QTest::addColumn<Reply>("stls");
    QTest::addColumn<Refused>("kind");
    QTest::addColumn<QString>("description");

    const auto none = ConnectionSecurity::None;
    const QString closed =
        QStringLiteral("connection ended waiting for the greeting (The remote host closed the connection)");
    const QString noGreeting = QStringLiteral("no greeting within 300 ms, the limit for connecting and greeting");
    QTest::newRow("connection refused")
        << Reply::silence() << true << false << none << Reply() << Refused::NoConnection
        << QStringLiteral("connection ended waiting for the greeting (Connection refused)");
    QTest::newRow("server closes without a greeting") << Reply::drop() << false << false << none << Reply()
                                                      << Refused::ConnectionLost << closed;
    QTest::newRow("greeting cut off by a close") << Reply::drop("+OK rea") << false << false << none << Reply()
                                                 << Refused::ConnectionLost << closed;
    QTest::newRow("never greets") << Reply::silence() << false << true << none << Reply() << Refused::TimedOut
                                  << noGreeting;
    QTest::newRow("greeting never ends its line") << Reply::text("+OK ready") << false << true << none << Reply()
                                                  << Refused::TimedOut << noGreeting;
    // Connect and greeting keep one limit, however the bytes come.
    QTest::newRow("greeting trickles without end") << Reply::endlessly("+", 50ms) << false << true << none << Reply()
                                                   << Refused::TimedOut << noGreeting;
    QTest::newRow("greeting too large") << Reply::text("+OK " + QByteArray(5000, 'x')) << false << false << none
                                        << Reply() << Refused::TooLarge
                                        << QStringLiteral("reply to the greeting larger than 4096 bytes");
    QTest::newRow("STLS refused") << Reply::text("+OK ready\r\n") << false << false << ConnectionSecurity::StartTls
                                  << Reply::error("-ERR not now") << Refused::StartTlsRefused
                                  << QStringLiteral("reply to STLS complete");
    QTest::newRow("STLS never answered") << Reply::text("+OK ready\r\n") << false << true
                                         << ConnectionSecurity::StartTls << Reply::silence() << Refused::TimedOut
                                         << QStringLiteral("no complete reply to STLS: nothing came for 300 ms, the "
                                                           "limit for silence");
}

// Every way of not getting a connection to talk over comes back as a refusal
// of its kind, with the log's description, and leaves no socket open.
void tst_Pop3Connection::connectFails()
{
    QFETCH(Reply, greeting);
    QFETCH(bool, refused);
    QFETCH(bool, shortLimit);
    QFETCH(ConnectionSecurity, security);
    QFETCH(Reply, stls);
    QFETCH(Refused, kind);
    QFETCH(QString, description);
    World w;
    w.server.setGreeting(greeting);
    w.server.script("STLS", stls);
    w.timings.replyBytesCap = 4096;
    if (refused)
        w.port = ScriptedPop3Server::closedPort();
    if (shortLimit) {
        w.timings.connectAndGreeting = 300ms;
        w.timings.reply = 300ms;
    }

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!w.connect(security));
    // Ended by the close or the limit given, not by some other wait.
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w.refusal->kind, kind);
    QCOMPARE(w.refusal->description, description);
    QVERIFY(!w.refusal->certificate);
    // The host in the box is the one handed to the socket.
    QCOMPARE(w.refusal->host, w.settings.EmailHost);
    w.report({Notice::Kind::CannotConnect, w.refusal->host});
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, kConnectBox);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Quen Korvelle 3.0"));
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Stop);
    // Nothing in the clear after a STLS that did not secure the connection.
    const QList<QByteArray> sent = security == ConnectionSecurity::StartTls ? QList<QByteArray>{"STLS"}
                                                                             : QList<QByteArray>{};
    QCOMPARE(w.server.commands(), sent);
    QTRY_COMPARE(w.server.closedCount(), w.server.connectionCount());
}

// The connection's socket lives as long as the connection: the server sees it
// close when the connection goes, and not before.
void tst_Pop3Connection::closedWithItsScope()
{
    World w;
    QVERIFY(w.connect());
    QCOMPARE(w.connection->command(QStringLiteral("NOOP"), ReplyMode::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.server.closedCount(), 0);
    w.connection.reset();
    QTRY_COMPARE(w.server.closedCount(), 1);
    QCOMPARE(w.server.commands(), (QList<QByteArray>{"NOOP"}));
}

void tst_Pop3Connection::singleLineEndsAtFirstLineEnd_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("left");

    const QByteArray stat = "+OK 12 3000\r\n";
    QTest::newRow("whole") << Reply::text(stat) << QString::fromLatin1(stat) << QByteArray();
    QTest::newRow("split inside +OK") << Reply::split(stat, {2}) << QString::fromLatin1(stat) << QByteArray();
    QTest::newRow("split inside the count") << Reply::split(stat, {5}) << QString::fromLatin1(stat) << QByteArray();
    QTest::newRow("split between CR and LF") << Reply::split(stat, {12}) << QString::fromLatin1(stat) << QByteArray();
    QTest::newRow("byte by byte") << Reply::byteByByte(stat) << QString::fromLatin1(stat) << QByteArray();
    QTest::newRow("bytes after the line end stay") << Reply::text("+OK 12 3000\r\n+OK nex")
                                                   << QString::fromLatin1(stat) << QByteArray("+OK nex");
}

void tst_Pop3Connection::singleLineEndsAtFirstLineEnd()
{
    QFETCH(Reply, reply);
    QFETCH(QString, text);
    QFETCH(QByteArray, left);
    World w;
    w.server.script("STAT", reply);
    QVERIFY(w.connect());

    QCOMPARE(w.connection->command(QStringLiteral("STAT"), ReplyMode::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.connection->replyText(), text);
    QTRY_COMPARE(w.connection->receiveBuffer(), left);
    QCOMPARE(w.server.commands(), (QList<QByteArray>{"STAT"}));
}

void tst_Pop3Connection::bytesAfterAReplyStartTheNext()
{
    World w;
    w.server.script("STAT", Reply::text("+OK 1 10\r\n+OK early\r\n"));
    w.server.script("NOOP", Reply::silence());
    QVERIFY(w.connect());

    QCOMPARE(w.connection->command(QStringLiteral("STAT"), ReplyMode::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.connection->replyText(), QStringLiteral("+OK 1 10\r\n"));
    QCOMPARE(w.connection->command(QStringLiteral("NOOP"), ReplyMode::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.connection->replyText(), QStringLiteral("+OK early\r\n"));
    QTRY_COMPARE(w.server.commands(), (QList<QByteArray>{"STAT", "NOOP"}));
}

void tst_Pop3Connection::pipelinedRepliesOneByOne_data()
{
    QTest::addColumn<Reply>("second"); // the reply to TOP 1 0
    QTest::addColumn<QList<WaitEnd>>("ends");
    const QByteArray headers = "+OK\r\nFrom: a@x\r\n\r\n.\r\n";
    QByteArray large = "+OK\r\n";
    while (large.size() <= Pop3Connection::MaxReplyBytes)
        large += QByteArray(998, 'x') + "\r\n";
    QTest::newRow("each reply in its own piece")
        << Reply::text(headers) << QList<WaitEnd>{WaitEnd::Complete, WaitEnd::Complete, WaitEnd::Complete};
    QTest::newRow("a reply cut in pieces between the others")
        << Reply::split(headers, {2, 9}) << QList<WaitEnd>{WaitEnd::Complete, WaitEnd::Complete, WaitEnd::Complete};
    QTest::newRow("-ERR in the middle") << Reply::error()
                                        << QList<WaitEnd>{WaitEnd::Complete, WaitEnd::ErrorReply, WaitEnd::Complete};
    // The end of the reply after it is not the end of this one.
    QTest::newRow("too large, with a small reply behind it")
        << Reply::text(large) << QList<WaitEnd>{WaitEnd::Complete, WaitEnd::TooLarge, WaitEnd::TooLarge};
}

// Three commands sent before any reply is awaited: the replies are handed
// over one by one, in order, each assembled and limited on its own.
void tst_Pop3Connection::pipelinedRepliesOneByOne()
{
    QFETCH(Reply, second);
    QFETCH(QList<WaitEnd>, ends);
    World w;
    w.server.setMessages({"From: a@x\r\n", "From: b@x\r\n"});
    w.server.script("TOP 1 0", second);
    w.server.setAnswerDelay(20ms);
    QVERIFY(w.connect());

    for (const char *command : {"STAT", "TOP 1 0", "TOP 2 0"})
        QVERIFY(w.connection->send(QString::fromLatin1(command),
                                      QByteArrayView(command) == "STAT" ? ReplyMode::SingleLine
                                                                        : ReplyMode::MultiLine));
    QCOMPARE(w.connection->pendingReplies(), 3);
    const QStringList texts{QStringLiteral("+OK 2 22\r\n"), QStringLiteral("+OK\r\nFrom: a@x\r\n\r\n.\r\n"),
                            QStringLiteral("+OK\r\nFrom: b@x\r\n\r\n.\r\n")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w.connection->awaitNextReply(), ends[i]);
        if (ends[i] == WaitEnd::Complete)
            QCOMPARE(w.connection->replyText(), texts[i]);
    }
    QCOMPARE(w.connection->pendingReplies(), 0);
    QCOMPARE(w.connection->awaitNextReply(), WaitEnd::NotSent);
    QTRY_COMPARE(w.server.commands(), (QList<QByteArray>{"STAT", "TOP 1 0", "TOP 2 0"}));
    // All three were on their way before the first reply was written.
    QCOMPARE(w.server.received().at(2).unanswered, 2);
}

void tst_Pop3Connection::multiLine_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<WaitEnd>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("left");

    const QByteArray headers = "+OK\r\nFrom: a@x\r\nSubject: s\r\n\r\n.\r\n";
    const QByteArray withTail = headers + "+OK after\r\n";
    // Cut inside the status line, inside a header, between CR and LF, just
    // before the dot and just after it.
    const int dot = int(headers.size()) - 3;
    QTest::newRow("many pieces, data after the terminator")
        << Reply::split(withTail, {2, 9, 14, dot - 1, dot, dot + 1, int(headers.size()) + 3}, 10ms)
        << WaitEnd::Complete << QString::fromLatin1(headers) << QByteArray("+OK after\r\n");
    QTest::newRow("byte by byte") << Reply::byteByByte(headers) << WaitEnd::Complete
                                  << QString::fromLatin1(headers) << QByteArray();
    QTest::newRow("terminator right after the status line") << Reply::text("+OK\r\n.\r\n") << WaitEnd::Complete
                                                            << QStringLiteral("+OK\r\n.\r\n") << QByteArray();
    QTest::newRow("dot-stuffed lines are not the end")
        << Reply::split("+OK\r\n..x\r\n.y\r\n.\r\n", {7, 12}) << WaitEnd::Complete
        << QStringLiteral("+OK\r\n..x\r\n.y\r\n.\r\n") << QByteArray();
    QTest::newRow("-ERR ends at once") << Reply::error("-ERR no such message") << WaitEnd::ErrorReply
                                       << QStringLiteral("-ERR no such message\r\n") << QByteArray();
    QTest::newRow("-ERR in pieces") << Reply::split("-ERR no such message\r\n", {2, 21}) << WaitEnd::ErrorReply
                                    << QStringLiteral("-ERR no such message\r\n") << QByteArray();
    QTest::newRow("-err in lower case") << Reply::error("-err unknown command") << WaitEnd::ErrorReply
                                        << QStringLiteral("-err unknown command\r\n") << QByteArray();
}

void tst_Pop3Connection::multiLine()
{
    QFETCH(Reply, reply);
    QFETCH(WaitEnd, end);
    QFETCH(QString, text);
    QFETCH(QByteArray, left);
    World w;
    w.server.script("TOP 1 0", reply);
    QVERIFY(w.connect());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.connection->command(QStringLiteral("TOP 1 0"), ReplyMode::MultiLine), end);
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w.connection->replyText(), text);
    QTRY_COMPARE(w.connection->receiveBuffer(), left);
    QVERIFY(!w.connection->abandoned());
}

void tst_Pop3Connection::headersOnly_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("cap"); // the reply size limit; 0 for the default
    QTest::addColumn<WaitEnd>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("left");

    const QByteArray head = "+OK message follows\r\nFrom: a@x\r\nSubject: s\r\n\r\n";
    const QString kept = QString::fromLatin1(head) + QStringLiteral(".\r\n");
    const QByteArray after = "+OK after\r\n";
    const QByteArray small = head + "line one\r\n..dotted\r\n.\r\n" + after;
    const int terminator = int(small.size() - after.size()) - 5;
    QTest::newRow("terminator cut at each of its bytes")
        << Reply::split(small, {terminator, terminator + 1, terminator + 2, terminator + 3, terminator + 4}, 10ms)
        << 0 << WaitEnd::Complete << kept << after;
    QTest::newRow("empty line ending the headers cut in two")
        << Reply::split(small, {int(head.size()) - 3, int(head.size()) - 1}, 10ms) << 0 << WaitEnd::Complete << kept
        << after;
    QTest::newRow("byte by byte") << Reply::byteByByte(small) << 0 << WaitEnd::Complete << kept << after;
    // The bytes kept after the headers begin with ".\r\n": joined to the
    // headers' last CR LF they must not look like the end.
    QTest::newRow("body dropped up to a dot line start")
        << Reply::split(head + "abc.\r\nXyz\r\n.\r\n" + after, {int(head.size()) + 7}, 30ms) << 0
        << WaitEnd::Complete << kept << after;
    QTest::newRow("empty body") << Reply::text(head + ".\r\n" + after) << 0 << WaitEnd::Complete << kept << after;
    QTest::newRow("no empty line: all of it is headers")
        << Reply::text("+OK\r\nFrom: a@x\r\n.\r\n") << 0 << WaitEnd::Complete
        << QStringLiteral("+OK\r\nFrom: a@x\r\n.\r\n") << QByteArray();
    QByteArray large = head;
    const QByteArray line = QByteArray(998, 'b') + "\r\n";
    while (large.size() < 6 * 1024 * 1024)
        large += line;
    large += ".\r\n" + after;
    QTest::newRow("6 MiB body, default limit") << Reply::text(large) << 0 << WaitEnd::Complete << kept << after;
    QTest::newRow("6 MiB body, 4 KiB limit: only the headers count")
        << Reply::text(large) << 4096 << WaitEnd::Complete << kept << after;
    QTest::newRow("headers beyond the limit")
        << Reply::text("+OK\r\nX-Long: " + QByteArray(5000, 'x') + "\r\n\r\nbody\r\n.\r\n") << 4096
        << WaitEnd::TooLarge << QString() << QByteArray();
    QTest::newRow("-ERR ends at once") << Reply::error("-ERR no such message") << 0 << WaitEnd::ErrorReply
                                       << QStringLiteral("-ERR no such message\r\n") << QByteArray();
}

// RETR read for its headers: the reply is the headers as TOP n 0 gives them,
// the body is dropped as it arrives, and the end is found however the reply
// is cut.
void tst_Pop3Connection::headersOnly()
{
    QFETCH(Reply, reply);
    QFETCH(int, cap);
    QFETCH(WaitEnd, end);
    QFETCH(QString, text);
    QFETCH(QByteArray, left);
    World w;
    w.timings.replyBytesCap = cap;
    w.server.script("RETR 1", reply);
    QVERIFY(w.connect());

    QCOMPARE(w.connection->command(QStringLiteral("RETR 1"), ReplyMode::HeadersOnly), end);
    QCOMPARE(w.connection->replyText(), text);
    if (end != WaitEnd::TooLarge)
        QTRY_COMPARE(w.connection->receiveBuffer(), left);
    // Read a piece at a time and the body dropped before the next: never
    // near the size of the message.
    QVERIFY2(w.connection->peakReceiveBuffer() <= 4 * Pop3Connection::HeadersOnlyReadChunk,
             qPrintable(QString::number(w.connection->peakReceiveBuffer())));
}

void tst_Pop3Connection::replyWaitEnds_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<ReplyMode>("mode");
    QTest::addColumn<bool>("shortLimit");
    QTest::addColumn<WaitEnd>("end");
    QTest::addColumn<QString>("box");

    const QString &lost = kLostBox;
    const QString &late = kLateBox;
    QTest::newRow("silent, single-line") << Reply::silence() << ReplyMode::SingleLine << true
                                         << WaitEnd::TimedOut << late;
    QTest::newRow("silent, multi-line") << Reply::silence() << ReplyMode::MultiLine << true
                                        << WaitEnd::TimedOut << late;
    QTest::newRow("line never ends") << Reply::text("+OK 1") << ReplyMode::SingleLine << true
                                     << WaitEnd::TimedOut << late;
    QTest::newRow("terminator never comes") << Reply::text("+OK\r\nFrom: x\r\n") << ReplyMode::MultiLine << true
                                            << WaitEnd::TimedOut << late;
    QTest::newRow("dropped, single-line") << Reply::drop() << ReplyMode::SingleLine << false
                                          << WaitEnd::ConnectionLost << lost;
    QTest::newRow("dropped mid-reply") << Reply::drop("+OK\r\nFrom: someone\r\n") << ReplyMode::MultiLine
                                       << false << WaitEnd::ConnectionLost << lost;
    QTest::newRow("far too large")
        << Reply::text("+OK\r\n" + QByteArray(Pop3Connection::MaxReplyBytes + 1024, 'x')) << ReplyMode::MultiLine
        << false << WaitEnd::TooLarge
        << QStringLiteral("Reply from 127.0.0.1 was too large.\r\nPlease check the mail server.");
}

void tst_Pop3Connection::replyWaitEnds()
{
    QFETCH(Reply, reply);
    QFETCH(ReplyMode, mode);
    QFETCH(bool, shortLimit);
    QFETCH(WaitEnd, end);
    QFETCH(QString, box);
    World w;
    w.server.script("TOP 1 0", reply);
    if (shortLimit)
        w.timings.reply = 300ms;
    QVERIFY(w.connect());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.connection->command(QStringLiteral("TOP 1 0"), mode), end);
    // Ended by the close or by the short limit, not by the long one.
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(w.connection->abandoned());
    QVERIFY(w.connection->replyText().isEmpty());

    w.report(*abandonedWaitNotice(*w.connection));
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, box);
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Stop);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Quen Korvelle 3.0"));

    w.settings.NoMessages = QStringLiteral("1");
    w.report(*abandonedWaitNotice(*w.connection));
    QCOMPARE(w.boxes.boxes.size(), 1);
}

void tst_Pop3Connection::replyLimitCountsFromTheLastByte_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<ReplyMode>("mode");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<WaitEnd>("end");
    QTest::addColumn<QString>("text");        // the reply, or how the log tells the wait's end
    QTest::addColumn<int>("atLeastMs");       // the wait took at least this long ...
    QTest::addColumn<int>("belowMs");         // ... and less than this

    // Silence limit 400 ms, ceiling 2 s.
    QByteArray listing = "+OK\r\n";
    for (int n = 1; n <= 300; ++n)
        listing += QByteArray::number(n) + " id-" + QByteArray::number(n) + "\r\n";
    listing += ".\r\n";
    const QByteArray head = "+OK\r\nFrom: a@x\r\nSubject: s\r\n\r\n";
    QByteArray message = head;
    for (int n = 0; n < 300; ++n)
        message += "a line of the body\r\n";
    message += ".\r\n";
    const auto tenths = [](const QByteArray &bytes) {
        QList<int> cuts;
        for (int i = 1; i < 10; ++i)
            cuts.append(int(bytes.size()) * i / 10);
        return cuts;
    };

    QTest::newRow("a listing in ten pieces: each gap below the silence limit, all of them above it")
        << QStringLiteral("UIDL") << ReplyMode::MultiLine << Reply::split(listing, tenths(listing), 80ms)
        << WaitEnd::Complete << QString::fromLatin1(listing) << 400 << 2000;
    QTest::newRow("a whole message over RETR in ten pieces")
        << QStringLiteral("RETR 1") << ReplyMode::HeadersOnly << Reply::split(message, tenths(message), 80ms)
        << WaitEnd::Complete << QString::fromLatin1(head + ".\r\n") << 400 << 2000;
    QTest::newRow("one gap above the silence limit")
        << QStringLiteral("UIDL") << ReplyMode::MultiLine << Reply::split(listing, {100}, 1500ms)
        << WaitEnd::TimedOut << QStringLiteral("no complete reply to UIDL: nothing came for 400 ms, the limit for silence")
        << 400 << 1500;
    QTest::newRow("a trickle past the ceiling")
        << QStringLiteral("UIDL") << ReplyMode::MultiLine << Reply::endlessly("1 id\r\n", 50ms)
        << WaitEnd::TimedOut << QStringLiteral("no complete reply to UIDL within 2 s, the ceiling for one reply")
        << 2000 << 10'000;
}

// A reply that keeps coming on a slow line is waited for as long as it
// keeps coming, up to the ceiling; a reply that stops is given up after the
// silence limit, however much of it came before.
void tst_Pop3Connection::replyLimitCountsFromTheLastByte()
{
    QFETCH(QString, command);
    QFETCH(ReplyMode, mode);
    QFETCH(Reply, reply);
    QFETCH(WaitEnd, end);
    QFETCH(QString, text);
    QFETCH(int, atLeastMs);
    QFETCH(int, belowMs);
    World w;
    w.timings.reply = 400ms;
    w.timings.replyCeiling = 2s;
    w.server.script(command.toLatin1(), reply);
    QVERIFY(w.connect());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.connection->command(command, mode), end);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= atLeastMs && took < belowMs, qPrintable(QString::number(took)));
    if (end == WaitEnd::Complete) {
        QCOMPARE(w.connection->replyText(), text);
        QVERIFY(!w.connection->abandoned());
    } else {
        QCOMPARE(w.connection->waitEndDescription(), text);
        QVERIFY(w.connection->abandoned());
        QCOMPARE(abandonedWaitNotice(*w.connection)->kind, Notice::Kind::NoAnswerInTime);
    }
}

void tst_Pop3Connection::login_data()
{
    QTest::addColumn<Reply>("passReply");
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<LogOn>("result");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("+OK") << Reply::text("+OK Logged in.\r\n") << "0" << LogOn::LoggedOn << QStringList{};
    QTest::newRow("+ok in lower case") << Reply::text("+ok fine\r\n") << "0" << LogOn::LoggedOn << QStringList{};
    QTest::newRow("+OK after other text") << Reply::text("Welcome +OK\r\n") << "0" << LogOn::LoggedOn << QStringList{};
    QTest::newRow("+OK split in two") << Reply::split("+OK Logged in.\r\n", {2}) << "0" << LogOn::LoggedOn << QStringList{};
    QTest::newRow("-ERR") << Reply::error("-ERR [AUTH] Authentication failed.") << "0" << LogOn::Refused
                          << QStringList{kLoginBox};
    QTest::newRow("-ERR, unattended") << Reply::error("-ERR [AUTH] Authentication failed.") << "1" << LogOn::Refused
                                      << QStringList{};
}

void tst_Pop3Connection::login()
{
    QFETCH(Reply, passReply);
    QFETCH(QString, noMessages);
    QFETCH(LogOn, result);
    QFETCH(QStringList, boxes);
    World w;
    w.settings.NoMessages = noMessages;
    w.server.script("PASS", passReply);
    QVERIFY(w.connect());

    QCOMPARE(w.logIn(), result);
    QCOMPARE(w.server.commands(), (QList<QByteArray>{"USER joe", "PASS secret"}));
    // A refusal is no abandoned wait: the check tells the user it was refused.
    QCOMPARE(w.connection->abandoned(), false);
    if (result == LogOn::Refused)
        w.report({Notice::Kind::LoginRefused, w.connection->host()});
    QStringList shown;
    for (const auto &box : std::as_const(w.boxes.boxes)) {
        shown.append(box.text);
        QCOMPARE(box.icon, BoxIcon::Stop);
    }
    QCOMPARE(shown, boxes);
    // A refused logon closes the socket.
    if (result == LogOn::Refused)
        QTRY_COMPARE(w.server.closedCount(), 1);
    else
        QCOMPARE(w.server.closedCount(), 0);
}

void tst_Pop3Connection::lineBreakInSettingIsNeverSent_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("in the user name") << "joe\r\nDELE 1" << "secret";
    QTest::newRow("in the password") << "joe" << "secret\nDELE 1";
}

void tst_Pop3Connection::lineBreakInSettingIsNeverSent()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    World w;
    w.settings.EmailUserID = user;
    w.settings.EmailPassword = password;
    QVERIFY(w.connect());

    QCOMPARE(w.logIn(), LogOn::Refused);
    QVERIFY(!w.connection->abandoned());
    w.report({Notice::Kind::LoginRefused, w.connection->host()});
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, kLoginBox);
    QTRY_COMPARE(w.server.closedCount(), 1);
    QVERIFY(w.server.commands().isEmpty());
}

void tst_Pop3Connection::newConnectionStartsWithEmptyBuffer()
{
    World w;
    // The first connection ends with bytes nobody asked for in the buffer.
    w.server.script("NOOP", Reply::text("+OK\r\n+OK stale\r\n"));
    QVERIFY(w.connect());
    QCOMPARE(w.connection->command(QStringLiteral("NOOP"), ReplyMode::SingleLine), WaitEnd::Complete);
    QTRY_COMPARE(w.connection->receiveBuffer(), QByteArray("+OK stale\r\n"));
    w.connection.reset();

    w.server.setGreeting(Reply::text("+OK second\r\n").after(50ms));
    QVERIFY(w.connect());
    QCOMPARE(w.connection->replyText(), QStringLiteral("+OK second\r\n"));
    QCOMPARE(w.connection->command(QStringLiteral("STAT"), ReplyMode::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.connection->replyText(), QStringLiteral("+OK 0 0\r\n"));
}


void tst_Pop3Connection::protocolLogHidesThePassword()
{
    World w;
    QVERIFY(w.connect());

    QStringList logged;
    QLoggingCategory::setFilterRules(QStringLiteral("korvelle.mail.protocol.debug=true"));
    LogOn loggedOn = LogOn::Refused;
    {
        LogLines log;
        loggedOn = w.logIn();
        w.connection->quit();
        for (const LogLines::Entry &entry : log.entries)
            logged.append(QString::fromLatin1(entry.category) + QLatin1Char(' ') + entry.text);
    }
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(loggedOn, LogOn::LoggedOn);
    const QString all = logged.join(QLatin1Char('\n'));
    QVERIFY2(logged.contains(QStringLiteral("korvelle.mail.protocol C: USER joe")), qPrintable(all));
    QVERIFY2(logged.contains(QStringLiteral("korvelle.mail.protocol S: +OK Logged in.\\r\\n")), qPrintable(all));
    QVERIFY2(logged.contains(QStringLiteral("korvelle.mail.protocol C: QUIT")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("secret")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("PASS")), qPrintable(all));
}

// A cap the timings lower ends a reply past it the same way, and the log
// names the cap that applied.
void tst_Pop3Connection::capLoweredByTheTimings()
{
    World w;
    w.timings.replyBytesCap = 4096;
    const QByteArray fits = "+OK\r\n" + QByteArray(3000, 'x') + "\r\n.\r\n";
    w.server.script("TOP 1 0", Reply::text(fits), 1);
    w.server.script("TOP 2 0", Reply::text("+OK\r\n" + QByteArray(5000, 'x')));
    QVERIFY(w.connect());

    QCOMPARE(w.connection->command(QStringLiteral("TOP 1 0"), ReplyMode::MultiLine), WaitEnd::Complete);
    QCOMPARE(w.connection->replyText().size(), fits.size());
    QCOMPARE(w.connection->command(QStringLiteral("TOP 2 0"), ReplyMode::MultiLine), WaitEnd::TooLarge);
    QVERIFY(w.connection->abandoned());
    QCOMPARE(w.connection->waitEndDescription(), QStringLiteral("reply to TOP 2 0 larger than 4096 bytes"));
}

QTEST_GUILESS_MAIN(tst_Pop3Connection)
#include "tst_pop3connection.moc"
