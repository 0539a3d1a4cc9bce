// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogLines.h"
#include "Notice.h"
#include "Pop3Session.h"
#include "ScriptedPop3Server.h"
#include "TestWorld.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedPop3Server::Reply;
using WaitEnd = Pop3Session::WaitEnd;

Q_DECLARE_METATYPE(ScriptedPop3Server::Reply)
Q_DECLARE_METATYPE(Pop3Session::WaitEnd)

namespace {

const QString kConnectBox = QStringLiteral("Unable to connect to 127.0.0.1\r\nPlease check Network Connection.");
const QString kLoginBox = QStringLiteral("Login to 127.0.0.1 failed.\r\nPlease check UserID and Password.");

// One session against one scripted server, with limits long enough that only
// a broken wait reaches them.
struct World : TestWorld
{
    ScriptedPop3Server server;
    quint16 port = server.port();
    Pop3Session session{timings};

    World() { session.createSocket(); }
    ~World() { session.destroySocket(); }

    qint16 connect() { return session.Pop3Connect(settings.EmailHost, port); }
    qint16 logIn() { return session.Pop3Login(settings.EmailUserID, settings.EmailPassword); }
    // What the check cycle tells the user, by the settings' NoMessages.
    void report(const Notice &notice) { BoxReporter(boxes).report(notice, settings.messagesAllowed()); }
};

} // namespace

class tst_Pop3Session final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void greetingIsTheFirstReply_data();
    void greetingIsTheFirstReply();
    void connectFails_data();
    void connectFails();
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

void tst_Pop3Session::greetingIsTheFirstReply_data()
{
    QTest::addColumn<Reply>("greeting");
    QTest::newRow("sent the moment the server accepts") << Reply::text("+OK ready\r\n");
    QTest::newRow("in pieces") << Reply::split("+OK ready\r\n", {1, 3, 10});
    QTest::newRow("byte by byte") << Reply::byteByByte("+OK ready\r\n");
    QTest::newRow("late") << Reply::text("+OK ready\r\n").after(150ms);
}

void tst_Pop3Session::greetingIsTheFirstReply()
{
    QFETCH(Reply, greeting);
    World w;
    w.server.setGreeting(greeting);

    QCOMPARE(w.connect(), Pop3Session::StateConnected);
    QCOMPARE(w.session.ReplyText(), QStringLiteral("+OK ready\r\n"));
    QCOMPARE(w.session.ReplyMode(), Pop3Session::SingleLine);
    QVERIFY(w.boxes.boxes.isEmpty());
}

void tst_Pop3Session::connectFails_data()
{
    QTest::addColumn<Reply>("greeting");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("shortLimit");

    QTest::newRow("connection refused") << Reply::silence() << true << false;
    QTest::newRow("server closes without a greeting") << Reply::drop() << false << false;
    QTest::newRow("greeting cut off by a close") << Reply::drop("+OK rea") << false << false;
    QTest::newRow("never greets") << Reply::silence() << false << true;
    QTest::newRow("greeting never ends its line") << Reply::text("+OK ready") << false << true;
    // Connect and greeting keep one limit, however the bytes come.
    QTest::newRow("greeting trickles without end") << Reply::endlessly("+", 50ms) << false << true;
}

void tst_Pop3Session::connectFails()
{
    QFETCH(Reply, greeting);
    QFETCH(bool, refused);
    QFETCH(bool, shortLimit);
    World w;
    w.server.setGreeting(greeting);
    if (refused)
        w.port = ScriptedPop3Server::closedPort();
    if (shortLimit)
        w.timings.connectAndGreeting = 300ms;

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.connect(), Pop3Session::StateError);
    // Ended by the close or the limit given, not by some other wait.
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(w.session.abandoned());
    if (shortLimit)
        QCOMPARE(w.session.waitEndDescription(),
                 QStringLiteral("no greeting within 300 ms, the limit for connecting and greeting"));
    // The host in the box is the one handed to the socket.
    w.report({Notice::Kind::CannotConnect, w.session.host()});
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, kConnectBox);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Quen Korvelle 3.0"));
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Stop);
    QVERIFY(w.server.commands().isEmpty());
}

void tst_Pop3Session::singleLineEndsAtFirstLineEnd_data()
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

void tst_Pop3Session::singleLineEndsAtFirstLineEnd()
{
    QFETCH(Reply, reply);
    QFETCH(QString, text);
    QFETCH(QByteArray, left);
    World w;
    w.server.script("STAT", reply);
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QCOMPARE(w.session.Pop3Command(QStringLiteral("STAT"), Pop3Session::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.session.ReplyText(), text);
    QTRY_COMPARE(w.session.ReceiveBuffer(), left);
    QCOMPARE(w.server.commands(), (QList<QByteArray>{"STAT"}));
}

void tst_Pop3Session::bytesAfterAReplyStartTheNext()
{
    World w;
    w.server.script("STAT", Reply::text("+OK 1 10\r\n+OK early\r\n"));
    w.server.script("NOOP", Reply::silence());
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QCOMPARE(w.session.Pop3Command(QStringLiteral("STAT"), Pop3Session::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.session.ReplyText(), QStringLiteral("+OK 1 10\r\n"));
    QCOMPARE(w.session.Pop3Command(QStringLiteral("NOOP"), Pop3Session::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.session.ReplyText(), QStringLiteral("+OK early\r\n"));
    QTRY_COMPARE(w.server.commands(), (QList<QByteArray>{"STAT", "NOOP"}));
}

void tst_Pop3Session::pipelinedRepliesOneByOne_data()
{
    QTest::addColumn<Reply>("second"); // the reply to TOP 1 0
    QTest::addColumn<QList<WaitEnd>>("ends");
    const QByteArray headers = "+OK\r\nFrom: a@x\r\n\r\n.\r\n";
    QByteArray large = "+OK\r\n";
    while (large.size() <= Pop3Session::MaxReplyBytes)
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
void tst_Pop3Session::pipelinedRepliesOneByOne()
{
    QFETCH(Reply, second);
    QFETCH(QList<WaitEnd>, ends);
    World w;
    w.server.setMessages({"From: a@x\r\n", "From: b@x\r\n"});
    w.server.script("TOP 1 0", second);
    w.server.setAnswerDelay(20ms);
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    for (const char *command : {"STAT", "TOP 1 0", "TOP 2 0"})
        QVERIFY(w.session.sendCommand(QString::fromLatin1(command),
                                      QByteArrayView(command) == "STAT" ? Pop3Session::SingleLine
                                                                        : Pop3Session::MultiLine));
    QCOMPARE(w.session.pendingReplies(), 3);
    const QStringList texts{QStringLiteral("+OK 2 22\r\n"), QStringLiteral("+OK\r\nFrom: a@x\r\n\r\n.\r\n"),
                            QStringLiteral("+OK\r\nFrom: b@x\r\n\r\n.\r\n")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w.session.awaitNextReply(), ends[i]);
        if (ends[i] == WaitEnd::Complete)
            QCOMPARE(w.session.ReplyText(), texts[i]);
    }
    QCOMPARE(w.session.pendingReplies(), 0);
    QCOMPARE(w.session.awaitNextReply(), WaitEnd::NotSent);
    QTRY_COMPARE(w.server.commands(), (QList<QByteArray>{"STAT", "TOP 1 0", "TOP 2 0"}));
    // All three were on their way before the first reply was written.
    QCOMPARE(w.server.received().at(2).unanswered, 2);
}

void tst_Pop3Session::multiLine_data()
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

void tst_Pop3Session::multiLine()
{
    QFETCH(Reply, reply);
    QFETCH(WaitEnd, end);
    QFETCH(QString, text);
    QFETCH(QByteArray, left);
    World w;
    w.server.script("TOP 1 0", reply);
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.session.Pop3Command(QStringLiteral("TOP 1 0"), Pop3Session::MultiLine), end);
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w.session.ReplyText(), text);
    QTRY_COMPARE(w.session.ReceiveBuffer(), left);
    QVERIFY(!w.session.abandoned());
}

void tst_Pop3Session::headersOnly_data()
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
void tst_Pop3Session::headersOnly()
{
    QFETCH(Reply, reply);
    QFETCH(int, cap);
    QFETCH(WaitEnd, end);
    QFETCH(QString, text);
    QFETCH(QByteArray, left);
    World w;
    w.timings.replyBytesCap = cap;
    w.server.script("RETR 1", reply);
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QCOMPARE(w.session.Pop3Command(QStringLiteral("RETR 1"), Pop3Session::HeadersOnly), end);
    QCOMPARE(w.session.ReplyText(), text);
    if (end != WaitEnd::TooLarge)
        QTRY_COMPARE(w.session.ReceiveBuffer(), left);
    // Read a piece at a time and the body dropped before the next: never
    // near the size of the message.
    QVERIFY2(w.session.peakReceiveBuffer() <= 4 * Pop3Session::HeadersOnlyReadChunk,
             qPrintable(QString::number(w.session.peakReceiveBuffer())));
}

void tst_Pop3Session::replyWaitEnds_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<qint16>("mode");
    QTest::addColumn<bool>("shortLimit");
    QTest::addColumn<WaitEnd>("end");
    QTest::addColumn<QString>("box");

    const QString lost = QStringLiteral("Connection to 127.0.0.1 was lost.\r\nPlease check Network Connection.");
    const QString late = QStringLiteral("No answer from 127.0.0.1 in time.\r\nPlease check Network Connection.");
    QTest::newRow("silent, single-line") << Reply::silence() << Pop3Session::SingleLine << true
                                         << WaitEnd::TimedOut << late;
    QTest::newRow("silent, multi-line") << Reply::silence() << Pop3Session::MultiLine << true
                                        << WaitEnd::TimedOut << late;
    QTest::newRow("line never ends") << Reply::text("+OK 1") << Pop3Session::SingleLine << true
                                     << WaitEnd::TimedOut << late;
    QTest::newRow("terminator never comes") << Reply::text("+OK\r\nFrom: x\r\n") << Pop3Session::MultiLine << true
                                            << WaitEnd::TimedOut << late;
    QTest::newRow("dropped, single-line") << Reply::drop() << Pop3Session::SingleLine << false
                                          << WaitEnd::ConnectionLost << lost;
    QTest::newRow("dropped mid-reply") << Reply::drop("+OK\r\nFrom: someone\r\n") << Pop3Session::MultiLine
                                       << false << WaitEnd::ConnectionLost << lost;
    QTest::newRow("far too large")
        << Reply::text("+OK\r\n" + QByteArray(Pop3Session::MaxReplyBytes + 1024, 'x')) << Pop3Session::MultiLine
        << false << WaitEnd::TooLarge
        << QStringLiteral("Reply from 127.0.0.1 was too large.\r\nPlease check the mail server.");
}

void tst_Pop3Session::replyWaitEnds()
{
    QFETCH(Reply, reply);
    QFETCH(qint16, mode);
    QFETCH(bool, shortLimit);
    QFETCH(WaitEnd, end);
    QFETCH(QString, box);
    World w;
    w.server.script("TOP 1 0", reply);
    if (shortLimit)
        w.timings.reply = 300ms;
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.session.Pop3Command(QStringLiteral("TOP 1 0"), mode), end);
    // Ended by the close or by the short limit, not by the long one.
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(w.session.abandoned());
    QVERIFY(w.session.ReplyText().isEmpty());

    w.report(*abandonedWaitNotice(w.session));
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, box);
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Stop);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Quen Korvelle 3.0"));

    w.settings.NoMessages = QStringLiteral("1");
    w.report(*abandonedWaitNotice(w.session));
    QCOMPARE(w.boxes.boxes.size(), 1);
}

void tst_Pop3Session::replyLimitCountsFromTheLastByte_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint16>("mode");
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
        << QStringLiteral("UIDL") << Pop3Session::MultiLine << Reply::split(listing, tenths(listing), 80ms)
        << WaitEnd::Complete << QString::fromLatin1(listing) << 400 << 2000;
    QTest::newRow("a whole message over RETR in ten pieces")
        << QStringLiteral("RETR 1") << Pop3Session::HeadersOnly << Reply::split(message, tenths(message), 80ms)
        << WaitEnd::Complete << QString::fromLatin1(head + ".\r\n") << 400 << 2000;
    QTest::newRow("one gap above the silence limit")
        << QStringLiteral("UIDL") << Pop3Session::MultiLine << Reply::split(listing, {100}, 1500ms)
        << WaitEnd::TimedOut << QStringLiteral("no complete reply to UIDL: nothing came for 400 ms, the limit for silence")
        << 400 << 1500;
    QTest::newRow("a trickle past the ceiling")
        << QStringLiteral("UIDL") << Pop3Session::MultiLine << Reply::endlessly("1 id\r\n", 50ms)
        << WaitEnd::TimedOut << QStringLiteral("no complete reply to UIDL within 2 s, the ceiling for one reply")
        << 2000 << 10'000;
}

// A reply that keeps coming on a slow line is waited for as long as it
// keeps coming, up to the ceiling; a reply that stops is given up after the
// silence limit, however much of it came before.
void tst_Pop3Session::replyLimitCountsFromTheLastByte()
{
    QFETCH(QString, command);
    QFETCH(qint16, mode);
    QFETCH(Reply, reply);
    QFETCH(WaitEnd, end);
    QFETCH(QString, text);
    QFETCH(int, atLeastMs);
    QFETCH(int, belowMs);
    World w;
    w.timings.reply = 400ms;
    w.timings.replyCeiling = 2s;
    w.server.script(command.toLatin1(), reply);
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.session.Pop3Command(command, mode), end);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= atLeastMs && took < belowMs, qPrintable(QString::number(took)));
    if (end == WaitEnd::Complete) {
        QCOMPARE(w.session.ReplyText(), text);
        QVERIFY(!w.session.abandoned());
    } else {
        QCOMPARE(w.session.waitEndDescription(), text);
        QVERIFY(w.session.abandoned());
        QCOMPARE(abandonedWaitNotice(w.session)->kind, Notice::Kind::NoAnswerInTime);
    }
}

void tst_Pop3Session::login_data()
{
    QTest::addColumn<Reply>("passReply");
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("+OK") << Reply::text("+OK Logged in.\r\n") << "0" << 1 << QStringList{};
    QTest::newRow("+ok in lower case") << Reply::text("+ok fine\r\n") << "0" << 1 << QStringList{};
    QTest::newRow("+OK after other text") << Reply::text("Welcome +OK\r\n") << "0" << 1 << QStringList{};
    QTest::newRow("+OK split in two") << Reply::split("+OK Logged in.\r\n", {2}) << "0" << 1 << QStringList{};
    QTest::newRow("-ERR") << Reply::error("-ERR [AUTH] Authentication failed.") << "0" << 0
                          << QStringList{kLoginBox};
    QTest::newRow("-ERR, unattended") << Reply::error("-ERR [AUTH] Authentication failed.") << "1" << 0
                                      << QStringList{};
}

void tst_Pop3Session::login()
{
    QFETCH(Reply, passReply);
    QFETCH(QString, noMessages);
    QFETCH(int, result);
    QFETCH(QStringList, boxes);
    World w;
    w.settings.NoMessages = noMessages;
    w.server.script("PASS", passReply);
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QCOMPARE(w.logIn(), qint16(result));
    QCOMPARE(w.server.commands(), (QList<QByteArray>{"USER joe", "PASS secret"}));
    // A refusal is no abandoned wait: the check tells the user it was refused.
    if (result == 0 && !w.session.abandoned())
        w.report({Notice::Kind::LoginRefused, w.session.host()});
    QStringList shown;
    for (const auto &box : std::as_const(w.boxes.boxes)) {
        shown.append(box.text);
        QCOMPARE(box.icon, BoxIcon::Stop);
    }
    QCOMPARE(shown, boxes);
    // A refused logon closes the socket.
    if (result == 0)
        QTRY_COMPARE(w.server.closedCount(), 1);
    else
        QCOMPARE(w.server.closedCount(), 0);
}

void tst_Pop3Session::lineBreakInSettingIsNeverSent_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("in the user name") << "joe\r\nDELE 1" << "secret";
    QTest::newRow("in the password") << "joe" << "secret\nDELE 1";
}

void tst_Pop3Session::lineBreakInSettingIsNeverSent()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    World w;
    w.settings.EmailUserID = user;
    w.settings.EmailPassword = password;
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QCOMPARE(w.logIn(), qint16(0));
    QVERIFY(!w.session.abandoned());
    w.report({Notice::Kind::LoginRefused, w.session.host()});
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, kLoginBox);
    QTRY_COMPARE(w.server.closedCount(), 1);
    QVERIFY(w.server.commands().isEmpty());
}

void tst_Pop3Session::newConnectionStartsWithEmptyBuffer()
{
    World w;
    // The first connection ends with bytes nobody asked for in the buffer.
    w.server.script("NOOP", Reply::text("+OK\r\n+OK stale\r\n"));
    QCOMPARE(w.connect(), Pop3Session::StateConnected);
    QCOMPARE(w.session.Pop3Command(QStringLiteral("NOOP"), Pop3Session::SingleLine), WaitEnd::Complete);
    QTRY_COMPARE(w.session.ReceiveBuffer(), QByteArray("+OK stale\r\n"));
    w.session.Pop3Close();
    w.session.destroySocket();

    w.server.setGreeting(Reply::text("+OK second\r\n").after(50ms));
    w.session.createSocket();
    QCOMPARE(w.connect(), Pop3Session::StateConnected);
    QCOMPARE(w.session.ReplyText(), QStringLiteral("+OK second\r\n"));
    QCOMPARE(w.session.Pop3Command(QStringLiteral("STAT"), Pop3Session::SingleLine), WaitEnd::Complete);
    QCOMPARE(w.session.ReplyText(), QStringLiteral("+OK 0 0\r\n"));
}


void tst_Pop3Session::protocolLogHidesThePassword()
{
    World w;
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QStringList logged;
    QLoggingCategory::setFilterRules(QStringLiteral("korvelle.mail.protocol.debug=true"));
    qint16 loggedOn = 0;
    {
        LogLines log;
        loggedOn = w.logIn();
        w.session.Pop3Quit();
        for (const LogLines::Entry &entry : log.entries)
            logged.append(QString::fromLatin1(entry.category) + QLatin1Char(' ') + entry.text);
    }
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(loggedOn, qint16(1));
    const QString all = logged.join(QLatin1Char('\n'));
    QVERIFY2(logged.contains(QStringLiteral("korvelle.mail.protocol C: USER joe")), qPrintable(all));
    QVERIFY2(logged.contains(QStringLiteral("korvelle.mail.protocol S: +OK Logged in.\\r\\n")), qPrintable(all));
    QVERIFY2(logged.contains(QStringLiteral("korvelle.mail.protocol C: QUIT")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("secret")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("PASS")), qPrintable(all));
}

// A cap the timings lower ends a reply past it the same way, and the log
// names the cap that applied.
void tst_Pop3Session::capLoweredByTheTimings()
{
    World w;
    w.timings.replyBytesCap = 4096;
    const QByteArray fits = "+OK\r\n" + QByteArray(3000, 'x') + "\r\n.\r\n";
    w.server.script("TOP 1 0", Reply::text(fits), 1);
    w.server.script("TOP 2 0", Reply::text("+OK\r\n" + QByteArray(5000, 'x')));
    QCOMPARE(w.connect(), Pop3Session::StateConnected);

    QCOMPARE(w.session.Pop3Command(QStringLiteral("TOP 1 0"), Pop3Session::MultiLine), WaitEnd::Complete);
    QCOMPARE(w.session.ReplyText().size(), fits.size());
    QCOMPARE(w.session.Pop3Command(QStringLiteral("TOP 2 0"), Pop3Session::MultiLine), WaitEnd::TooLarge);
    QVERIFY(w.session.abandoned());
    QCOMPARE(w.session.waitEndDescription(), QStringLiteral("reply to TOP 2 0 larger than 4096 bytes"));
}

QTEST_GUILESS_MAIN(tst_Pop3Session)
#include "tst_pop3session.moc"
