// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckWorld.h"
#include "HeaderReader.h"
#include "ListFile.h"
#include "LogLines.h"
#include "MailCheck.h"
#include "OwedPages.h"
#include "Notice.h"
#include "ScriptedServerBoxes.h"
#include "SeenLedger.h"
#include "TestMessage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedPop3Server::Reply;
using Commands = QList<QByteArray>;

Q_DECLARE_METATYPE(ScriptedPop3Server::Reply)
Q_DECLARE_METATYPE(QList<QList<int>>)

namespace {

using namespace ScriptedServerBoxes;

const QString kCaption = QStringLiteral("Quen Korvelle 3.0");
const QString kSettingsBox = QStringLiteral("Program Setting not properly configured.\r\nPlease check and try again.");

QString captionFor(const QString &tail)
{
    return kCaption + tail;
}

// Each box goes into the shared event list too, with whether a check was
// marked busy while it was open.
struct World : ScriptedCheckWorld
{
    QList<bool> busyAtBox;
    bool busyWhilePaging = false;

    World()
    {
        boxes.onShow = [this](const RecordingMessageBoxes::Box &box) {
            events.append(QStringLiteral("box ") + box.text);
            busyAtBox.append(check.isBusy());
        };
        pager.duringPage = [this] { busyWhilePaging = check.isBusy(); };
    }
};

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return TestMessage::plain(from, subject);
}

QList<QByteArray> plainMessages(int count)
{
    QList<QByteArray> messages;
    for (int i = 1; i <= count; ++i)
        messages.append(message("someone" + QByteArray::number(i) + "@example.org", "Message"));
    return messages;
}

const Commands kLogon{"USER joe", "PASS secret"};

} // namespace

class tst_MailCheck final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countAndCaption_data();
    void countAndCaption();
    void failureEndsTheCheckAndTheNextOneRuns_data();
    void failureEndsTheCheckAndTheNextOneRuns();
    void atMostOnePagePerCycle_data();
    void atMostOnePagePerCycle();
    void tickDuringAWaitStartsNoSecondCycle();
    void busyReturnsAtOnce();
    void incompleteSettings_data();
    void incompleteSettings();
    void dialFailure_data();
    void dialFailure();
    void logsOneOutcomeLinePerCheck();
    void pipelinedAsOneAtATime_data();
    void pipelinedAsOneAtATime();
    void headersWithoutTop_data();
    void headersWithoutTop();
    void listReadOnlyWhenItChanged();
    void pageFailureIsReported_data();
    void startTlsRefusedSendsNothingMore_data();
    void startTlsRefusedSendsNothingMore();
    void portInTheMailServerField();
    void pageFailureIsReported();
    void uniqueIdsTellWhatIsNew_data();
    void uniqueIdsTellWhatIsNew();
    void seenMessagesSurviveARestart();
    void unreadableUidlFallsBackToTheCount_data();
    void unreadableUidlFallsBackToTheCount();
    void badSeenFileIsCheckedAsNew();
    void abandonedCheckRemembersNothing();
    void failedPageIsOwedAndTriedFirst();
    void owedPageGivenUpAfterTheAttemptsSet_data();
    void owedPageGivenUpAfterTheAttemptsSet();
    void newPageJoinsThePageOwed();
    void seenOnlyOnceThePageWentOut();
    void testPageOwesNothing();
    void pageNeitherSentNorWrittenDownStaysNew();
    void temporaryRefusalAskedAgain_data();
    void temporaryRefusalAskedAgain();
    void failedPipeliningIsDoneOneAtATime();
    void uidlGivenUpFallsBackToTheCount();
};

void tst_MailCheck::startTlsRefusedSendsNothingMore_data()
{
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<QString>("box");
    const QString refused = QStringLiteral("127.0.0.1 did not agree to secure the connection (STARTTLS).\r\n"
                                           "Please check the mail server.");
    QTest::newRow("STLS unknown to the server") << false << refused;
    QTest::newRow("STLS answered -ERR") << true << refused;
}

void tst_MailCheck::startTlsRefusedSendsNothingMore()
{
    QFETCH(const bool, scripted);
    QFETCH(const QString, box);
    World w;
    w.settings.Security = QStringLiteral("STARTTLS");
    w.server.setMessages(plainMessages(1));
    if (scripted)
        w.server.script("STLS", ScriptedPop3Server::Reply::error("-ERR TLS not available"));
    w.run();
    QTRY_COMPARE(w.server.closedCount(), 1);
    // No fall back to plain text: neither the user nor QUIT goes out after the refusal.
    QCOMPARE(w.server.commands(), (Commands{"STLS"}));
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, box);
    QCOMPARE(w.check.lastMailCount(), 0);
}

void tst_MailCheck::portInTheMailServerField()
{
    World w;
    w.check.setPort(0);
    w.settings.EmailHost = QStringLiteral("127.0.0.1:") + QString::number(w.server.port());
    w.server.setMessages(plainMessages(2));
    w.run();
    QCOMPARE(w.server.commands(), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(w.check.lastMailCount(), 2);
    QVERIFY(w.boxes.boxes.isEmpty());
}

void tst_MailCheck::countAndCaption_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QByteArray>("stat");     // a scripted STAT reply, or empty for the mailbox's
    QTest::addColumn<QString>("senderMode");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("after");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("first check, three waiting") << 0 << 3 << QByteArray() << "1" << 1 << 3
                                                << QStringList{captionFor(" - Your Mailbox has 3 mails")};
    QTest::newRow("one message") << 0 << 1 << QByteArray() << "1" << 1 << 1
                                 << QStringList{captionFor(" - Your Mailbox has 1 mail")};
    QTest::newRow("same count") << 3 << 3 << QByteArray() << "1" << 0 << 3 << QStringList{};
    QTest::newRow("same count, filter on") << 3 << 3 << QByteArray() << "2" << 0 << 3 << QStringList{};
    QTest::newRow("falls 5 to 3, no filters") << 5 << 3 << QByteArray() << "1" << 1 << 3
                                              << QStringList{captionFor(" - Your Mailbox has 3 mails")};
    QTest::newRow("falls 5 to 3, filter on") << 5 << 3 << QByteArray() << "2" << 0 << 3
                                             << QStringList{captionFor(" - Your Mailbox has 3 mails")};
    QTest::newRow("falls to 0") << 2 << 0 << QByteArray() << "1" << 0 << 0 << QStringList{kCaption};
    QTest::newRow("STAT split in two") << 0 << 0 << QByteArray("+OK 1|2 300\r\n") << "1" << 1 << 12
                                       << QStringList{captionFor(" - Your Mailbox has 12 mails")};
    QTest::newRow("half rounds to even, down") << 0 << 0 << QByteArray("+OK 2.5 100\r\n") << "1" << 1 << 2
                                               << QStringList{captionFor(" - Your Mailbox has 2 mails")};
    QTest::newRow("half rounds to even, up") << 0 << 0 << QByteArray("+OK 3.5 100\r\n") << "1" << 1 << 4
                                             << QStringList{captionFor(" - Your Mailbox has 4 mails")};
    QTest::newRow("negative count reads as 0") << 2 << 0 << QByteArray("+OK -3 0\r\n") << "1" << 0 << 0
                                               << QStringList{kCaption};
}

void tst_MailCheck::countAndCaption()
{
    QFETCH(int, before);
    QFETCH(int, messages);
    QFETCH(QByteArray, stat);
    QFETCH(QString, senderMode);
    QFETCH(int, pages);
    QFETCH(int, after);
    QFETCH(QStringList, captions);
    World w;
    w.check.setLastMailCount(before);
    w.settings.SenderFilter = senderMode;
    w.writeList(QStringLiteral("Sender.dat"), "boss\r\n");
    w.server.setMessages(plainMessages(messages));
    if (!stat.isEmpty()) {
        const int cut = int(stat.indexOf('|'));
        w.server.script("STAT", cut < 0 ? Reply::text(stat) : Reply::split(QByteArray(stat).remove(cut, 1), {cut}));
    }

    w.run();

    // UIDL follows a count above 0; this server refuses it, so the count tells what is new.
    QCOMPARE(w.server.commands(), kLogon + (after > 0 ? Commands{"STAT", "UIDL", "QUIT"} : Commands{"STAT", "QUIT"}));
    QCOMPARE(w.pager.pages, pages);
    QCOMPARE(w.check.lastMailCount(), after);
    QCOMPARE(w.captions, captions);
    QVERIFY(!w.check.isBusy());
    QVERIFY(w.boxes.boxes.isEmpty());
}

void tst_MailCheck::failureEndsTheCheckAndTheNextOneRuns_data()
{
    QTest::addColumn<QByteArray>("command"); // "" for the greeting, "refused" for no server at all
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("shortLimit");
    QTest::addColumn<Commands>("sent");
    QTest::addColumn<QString>("box");

    QTest::newRow("connection refused") << QByteArray("refused") << Reply() << false << Commands{} << kConnectBox;
    QTest::newRow("never greets") << QByteArray() << Reply::silence() << true << Commands{} << kConnectBox;
    QTest::newRow("closes without a greeting") << QByteArray() << Reply::drop() << false << Commands{} << kConnectBox;
    QTest::newRow("logon refused") << QByteArray("PASS") << Reply::error("-ERR [AUTH] failed") << false << kLogon
                                   << kLoginBox;
    QTest::newRow("no answer to USER") << QByteArray("USER") << Reply::silence() << true << Commands{"USER joe"}
                                       << kLateBox;
    QTest::newRow("never answers STAT") << QByteArray("STAT") << Reply::silence() << true
                                        << kLogon + Commands{"STAT"} << kLateBox;
    QTest::newRow("answers STAT with -ERR") << QByteArray("STAT") << Reply::error("-ERR mailbox locked") << false
                                           << kLogon + Commands{"STAT", "QUIT"} << kStatBox;
    QTest::newRow("drops at STAT") << QByteArray("STAT") << Reply::drop() << false << kLogon + Commands{"STAT"}
                                   << kLostBox;
    // Two new messages: CAPA is asked; this server refuses it, so one TOP at a time.
    QTest::newRow("never answers TOP") << QByteArray("TOP 2 0") << Reply::silence() << true
                                       << kLogon + Commands{"STAT", "UIDL", "CAPA", "TOP 2 0"} << kLateBox;
    QTest::newRow("drops mid-TOP") << QByteArray("TOP 2 0") << Reply::drop("+OK\r\nFrom: some") << false
                                   << kLogon + Commands{"STAT", "UIDL", "CAPA", "TOP 2 0"} << kLostBox;
}

// Every way the server can fail a check: the check ends within its limits
// without a further command, hangs up, pages nobody, keeps the count, tells
// the user once it has hung up and is no longer busy, and the next check runs
// normally.
void tst_MailCheck::failureEndsTheCheckAndTheNextOneRuns()
{
    QFETCH(QByteArray, command);
    QFETCH(Reply, reply);
    QFETCH(bool, shortLimit);
    QFETCH(Commands, sent);
    QFETCH(QString, box);
    World w;
    w.settings.Connection = QStringLiteral("Office");
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss\r\n");
    w.check.setLastMailCount(1);
    w.server.setMessages({message("old@x", "old"), message("boss@x", "new"), message("c@x", "newer")});
    if (command == "refused")
        w.check.setPort(ScriptedPop3Server::closedPort());
    else if (command.isEmpty())
        w.server.setGreeting(reply);
    else
        w.server.script(command, reply);
    if (shortLimit) {
        w.timings.connectAndGreeting = 300ms;
        w.timings.reply = 300ms;
    }

    QElapsedTimer clock;
    clock.start();
    const CheckResult failed = w.run();
    // Ended by the close or by the short limit, not by the long ones.
    QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    // The caller learns that the mailbox was not read, and why.
    QCOMPARE(failed.reach, CheckResult::Reach::Failed);
    QVERIFY(!failed.failure.isEmpty());

    QCOMPARE(w.server.commands(), sent);
    QCOMPARE(w.events, (QStringList{"dial", "hang up", QStringLiteral("box ") + box}));
    QCOMPARE(w.busyAtBox, QList<bool>{false});
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Stop);
    QCOMPARE(w.boxes.boxes[0].title, kCaption);
    QCOMPARE(w.pager.pages, 0);
    QCOMPARE(w.check.lastMailCount(), 1);
    QVERIFY(w.captions.isEmpty());
    QVERIFY(!w.check.isBusy());

    // The next check talks to a server that behaves.
    w.check.setPort(w.server.port());
    w.server.clearScripts();
    w.server.setGreeting(Reply::text("+OK ready\r\n"));
    w.server.clearCommands();
    w.events.clear();
    w.timings.connectAndGreeting = 20s;
    w.timings.reply = 20s;

    const CheckResult read = w.run();

    QCOMPARE(read.reach, CheckResult::Reach::MailboxRead);
    QCOMPARE(read.failure, QString());
    QCOMPARE(w.server.commands(), (kLogon + Commands{"STAT", "UIDL", "CAPA", "TOP 2 0", "QUIT"}));
    QCOMPARE(w.events, (QStringList{"dial", QStringLiteral("caption ") + captionFor(" - Your Mailbox has 3 mails"),
                                    "hang up", "page"}));
    QCOMPARE(w.check.lastMailCount(), 3);
    QVERIFY(!w.check.isBusy());
}

void tst_MailCheck::atMostOnePagePerCycle_data()
{
    QTest::addColumn<QString>("senderMode");
    QTest::addColumn<QList<int>>("tops");
    QTest::newRow("no filters") << "1" << QList<int>{};
    QTest::newRow("every message would pass") << "2" << QList<int>{1};
}

void tst_MailCheck::atMostOnePagePerCycle()
{
    QFETCH(QString, senderMode);
    QFETCH(QList<int>, tops);
    World w;
    w.settings.Connection = QStringLiteral("Office");
    w.settings.SenderFilter = senderMode;
    w.writeList(QStringLiteral("Sender.dat"), "example\r\n");
    w.server.setMessages(plainMessages(4));

    w.run();

    QCOMPARE(w.tops(), tops);
    QCOMPARE(w.pager.pages, 1);
    // Paged after the hang-up, with the check still marked busy.
    QCOMPARE(w.events.mid(w.events.indexOf(QStringLiteral("hang up"))), (QStringList{"hang up", "page"}));
    QVERIFY(w.busyWhilePaging);
    QVERIFY(!w.check.isBusy());
    // The page goes to the modem with the sequence of the settings it ran with.
    QCOMPARE(w.pager.sequences, QStringList{w.settings.PageSequence});
    QCOMPARE(w.pager.ports, QStringList{QStringLiteral("/dev/ttyS0")});

    // Nothing new: no second page.
    w.run();
    QCOMPARE(w.pager.pages, 1);
}

void tst_MailCheck::tickDuringAWaitStartsNoSecondCycle()
{
    World w;
    w.server.setMessages(plainMessages(2));
    w.server.script("STAT", Reply::text("+OK 2 200\r\n").after(300ms));
    bool tickRan = false;
    bool busyAtTick = false;
    QTimer::singleShot(50ms, [&] {
        busyAtTick = w.check.isBusy();
        w.run(); // what the check timer's tick does
        tickRan = true;
    });

    w.run();

    QVERIFY(tickRan);
    QVERIFY(busyAtTick);
    QCOMPARE(w.server.connectionCount(), 1);
    QCOMPARE(w.server.commands(), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(w.pager.pages, 1);
    QVERIFY(!w.check.isBusy());
}

void tst_MailCheck::busyReturnsAtOnce()
{
    World w;
    w.server.setMessages(plainMessages(1));
    // A check asked for while the page of the last one goes out, and a page
    // asked for meanwhile (the settings window's Test): neither starts.
    PageOutcome secondPage;
    CheckResult secondCheck;
    secondCheck.reach = CheckResult::Reach::Failed;
    w.pager.duringPage = [&] {
        secondCheck = w.run();
        secondPage = w.check.sendPage(QStringLiteral("ATDT1"), ModemPort{1, QStringLiteral("/dev/ttyS0")}, true);
    };

    w.run();

    QCOMPARE(w.server.connectionCount(), 1);
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(secondPage.result, PageOutcome::Result::Unavailable);
    // Neither failed nor read: the check never started.
    QCOMPARE(secondCheck.reach, CheckResult::Reach::NotStarted);
    QCOMPARE(w.events.count(QStringLiteral("page")), 1);
    QVERIFY(!w.check.isBusy());
}

void tst_MailCheck::incompleteSettings_data()
{
    QTest::addColumn<QString ProgramSettingRecord::*>("field");
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<QStringList>("events");

    const QStringList shown{QStringLiteral("box ") + kSettingsBox};
    QTest::newRow("no host") << &ProgramSettingRecord::EmailHost << "0" << shown;
    QTest::newRow("no user") << &ProgramSettingRecord::EmailUserID << "0" << shown;
    QTest::newRow("no password") << &ProgramSettingRecord::EmailPassword << "0" << shown;
    QTest::newRow("no port") << &ProgramSettingRecord::COMPort << "0" << shown;
    QTest::newRow("no paging sequence") << &ProgramSettingRecord::PageSequence << "0" << shown;
    QTest::newRow("no host, unattended") << &ProgramSettingRecord::EmailHost << "1" << QStringList{};
}

void tst_MailCheck::incompleteSettings()
{
    QFETCH(QString ProgramSettingRecord::*, field);
    QFETCH(QString, noMessages);
    QFETCH(QStringList, events);
    World w;
    w.settings.*field = QString();
    w.settings.NoMessages = noMessages;
    w.settings.Connection = QStringLiteral("Office");

    QCOMPARE(w.run().reach, CheckResult::Reach::NotStarted);

    QCOMPARE(w.events, events);
    if (!events.isEmpty()) {
        QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Stop);
        QCOMPARE(w.boxes.boxes[0].title, kCaption);
        QCOMPARE(w.busyAtBox, QList<bool>{false});
    }
    QVERIFY(!w.check.isBusy());
    QCOMPARE(w.server.connectionsBeforeProbe(), 0);
}

void tst_MailCheck::dialFailure_data()
{
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<bool>("shown");
    QTest::newRow("told") << "0" << true;
    QTest::newRow("unattended") << "1" << false;
}

void tst_MailCheck::dialFailure()
{
    QFETCH(QString, noMessages);
    QFETCH(bool, shown);
    World w;
    const QString refusal = QStringLiteral("Unable to retrieve Dialup Connection setting.");
    w.settings.Connection = QStringLiteral("Office");
    w.settings.NoMessages = noMessages;
    w.dialUp.refusal = refusal;
    w.check.setLastMailCount(2);

    const CheckResult result = w.run();

    QCOMPARE(result.reach, CheckResult::Reach::Failed);
    QCOMPARE(result.failure,
             QStringLiteral("the dial-up connection Office did not come up: Unable to retrieve Dialup Connection setting."));
    QStringList events{"dial", "hang up"};
    if (shown) {
        events.append(QStringLiteral("box ") + refusal);
        QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Exclamation);
        QCOMPARE(w.boxes.boxes[0].title, kCaption);
        // Cleared before the box, so the icon opens the settings meanwhile.
        QCOMPARE(w.busyAtBox, QList<bool>{false});
    }
    QCOMPARE(w.events, events);
    QCOMPARE(w.check.lastMailCount(), 2);
    QCOMPARE(w.pager.pages, 0);
    QVERIFY(!w.check.isBusy());
    QCOMPARE(w.server.connectionsBeforeProbe(), 0);
}

namespace {
// The mail log's info lines (and its warnings, when asked) written while `run` runs.
QStringList mailLinesOf(const std::function<void()> &run, bool warnings = false)
{
    LogLines log("korvelle.mail");
    run();
    return log.at(warnings ? QList<QtMsgType>{QtInfoMsg, QtWarningMsg} : QList<QtMsgType>{QtInfoMsg});
}
} // namespace

void tst_MailCheck::logsOneOutcomeLinePerCheck()
{
    World w;
    w.server.setMessages(plainMessages(2));
    QStringList mailLines;
    {
        LogLines log("korvelle.mail");
        w.run();
        const QStringList afterFirst = log.at({QtInfoMsg});
        w.run();
        const QStringList afterSecond = log.at({QtInfoMsg});
        w.server.script("PASS", Reply::error("-ERR [AUTH] failed"));
        w.settings.NoMessages = QStringLiteral("1");
        w.run();
        mailLines = log.at({QtInfoMsg});
        QCOMPARE(afterFirst.size(), 1);
        QCOMPARE(afterFirst[0], QStringLiteral("Mail check of 127.0.0.1: 2 messages (0 before); page"));
        QCOMPARE(afterSecond.size(), 2);
        QCOMPARE(afterSecond[1], QStringLiteral("Mail check of 127.0.0.1: 2 messages, unchanged; no page"));
    }

    QCOMPARE(mailLines.size(), 3);
    QCOMPARE(mailLines[2], QStringLiteral("Mail check of 127.0.0.1 failed: logon refused; no page"));
    // Unattended, the refusal shows no box.
    QVERIFY(w.boxes.boxes.isEmpty());
    for (const QString &line : std::as_const(mailLines))
        QVERIFY2(!line.contains(QLatin1String("secret")) && !line.contains(QLatin1String("PASS")), qPrintable(line));
}

namespace {

// What a check left behind that the user or the log could tell apart.
struct CheckTrace
{
    Commands commands;
    QList<ScriptedPop3Server::Received> received;
    int pages = 0;
    qint32 count = 0;
    QStringList captions;
    QStringList boxes;
    QStringList logLines;
};

CheckTrace traceCheck(bool pipelining, int messages, int before, int paging, const QList<QByteArray> &capabilities,
                      const QByteArray &faultCommand, const Reply &fault, int connections = 1)
{
    World w;
    w.settings.Pipelining = pipelining ? QStringLiteral("1") : QStringLiteral("0");
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@example.org\r\n");
    QList<QByteArray> mailbox = plainMessages(messages);
    if (paging > 0)
        mailbox[paging - 1] = message("The Boss <boss@example.org>", "Call me");
    w.server.setMessages(mailbox);
    w.server.setCapabilities(capabilities);
    // Replies a little late, so that the record shows which commands came ahead of them.
    w.server.setAnswerDelay(2ms);
    if (!faultCommand.isEmpty())
        w.server.script(faultCommand, fault);
    w.check.setLastMailCount(before);

    const QStringList mailLines = mailLinesOf([&] { w.run(); });

    CheckTrace trace;
    // Every command of the connection is recorded once it has closed.
    [&] { QTRY_COMPARE(w.server.closedCount(), connections); }();
    trace.commands = w.server.commands();
    trace.received = w.server.received();
    trace.pages = w.pager.pages;
    trace.count = w.check.lastMailCount();
    trace.captions = w.captions;
    for (const auto &box : std::as_const(w.boxes.boxes))
        trace.boxes.append(box.text);
    trace.logLines = mailLines;
    return trace;
}

QList<int> topsOf(const Commands &commands)
{
    QList<int> numbers;
    for (const QByteArray &command : commands) {
        if (command.startsWith("TOP "))
            numbers.append(command.split(' ').at(1).toInt());
    }
    return numbers;
}

QByteArray tooLargeReply()
{
    QByteArray reply = "+OK\r\n";
    const QByteArray line = QByteArray(998, 'x') + "\r\n";
    while (reply.size() <= Pop3Connection::MaxReplyBytes)
        reply += line;
    return reply;
}

} // namespace

void tst_MailCheck::pipelinedAsOneAtATime_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("paging"); // the message from the boss; 0 for none
    QTest::addColumn<QList<QByteArray>>("capabilities");
    QTest::addColumn<QByteArray>("faultCommand");
    QTest::addColumn<Reply>("fault");
    QTest::addColumn<bool>("pipelines"); // the server offers PIPELINING
    // A wait given up with several replies owed: the check is done again one
    // command at a time, and ends as the check without pipelining does.
    QTest::addColumn<bool>("redone");

    const QList<QByteArray> offered{"TOP", "USER", "PIPELINING", "UIDL"};
    const QList<QByteArray> notOffered{"TOP", "USER", "UIDL"};
    const QList<QByteArray> refused; // CAPA answered -ERR
    QTest::newRow("pages for message 70 of 200")
        << 200 << 0 << 70 << offered << QByteArray() << Reply() << true << false;
    QTest::newRow("no message passes") << 150 << 0 << 0 << offered << QByteArray() << Reply() << true << false;
    QTest::newRow("only the new ones, 101 to 180") << 180 << 100 << 150 << offered << QByteArray() << Reply()
                                                   << true << false;
    QTest::newRow("one new message: CAPA, no pipelining") << 5 << 4 << 5 << offered << QByteArray() << Reply() << false << false;
    QTest::newRow("TOP -ERR in the middle of a window")
        << 100 << 0 << 60 << offered << QByteArray("TOP 40 0") << Reply::error("-ERR message gone") << true << false;
    QTest::newRow("TOP -ERR after the paging message is never examined")
        << 100 << 0 << 30 << offered << QByteArray("TOP 40 0") << Reply::error("-ERR message gone") << true << false;
    QTest::newRow("connection dropped in the middle of a window")
        << 100 << 0 << 60 << offered << QByteArray("TOP 40 0") << Reply::drop("+OK\r\nFrom: some") << true << true;
    QTest::newRow("too large a reply in the middle of a window")
        << 100 << 0 << 60 << offered << QByteArray("TOP 40 0") << Reply::text(tooLargeReply()) << true << false;
    QTest::newRow("CAPA refused: one at a time")
        << 100 << 0 << 70 << refused << QByteArray() << Reply() << false << false;
    QTest::newRow("CAPA without PIPELINING: one at a time")
        << 100 << 0 << 70 << notOffered << QByteArray() << Reply() << false << false;
}

// The same mailbox, lists and server behaviour, checked once with pipelining
// switched off and once on: the user and the log see the same check, and the
// server sees the same commands up to the last reply examined.
void tst_MailCheck::pipelinedAsOneAtATime()
{
    QFETCH(int, messages);
    QFETCH(int, before);
    QFETCH(int, paging);
    QFETCH(QList<QByteArray>, capabilities);
    QFETCH(QByteArray, faultCommand);
    QFETCH(Reply, fault);
    QFETCH(bool, pipelines);
    QFETCH(bool, redone);

    const CheckTrace alone = traceCheck(false, messages, before, paging, capabilities, faultCommand, fault);
    const CheckTrace piped =
        traceCheck(true, messages, before, paging, capabilities, faultCommand, fault, redone ? 2 : 1);

    QCOMPARE(piped.pages, alone.pages);
    QCOMPARE(piped.count, alone.count);
    QCOMPARE(piped.captions, alone.captions);
    QCOMPARE(piped.boxes, alone.boxes);
    QCOMPARE(alone.logLines.size(), 1);
    if (redone) {
        QCOMPARE(piped.logLines.size(), 2);
        QVERIFY2(piped.logLines[0].startsWith(QLatin1String("127.0.0.1 lists PIPELINING but failed at it (")),
                 qPrintable(piped.logLines[0]));
        QVERIFY(piped.logLines[0].endsWith(QLatin1String("it gets one command at a time until the program ends")));
        QCOMPARE(piped.logLines[1], alone.logLines[0]);
        // The second connection is the check without pipelining, command for command.
        const qsizetype again = piped.commands.lastIndexOf("USER joe");
        QCOMPARE(piped.commands.mid(again), alone.commands);
        return;
    }
    QCOMPARE(piped.logLines, alone.logLines);

    // Either way it asks once when a header is to be read (whether TOP is
    // offered matters for one message too).
    QCOMPARE(alone.commands.count("CAPA"), messages > before ? 1 : 0);
    QCOMPARE(piped.commands.count("CAPA"), messages > before ? 1 : 0);
    const QList<int> aloneTops = topsOf(alone.commands);
    const QList<int> pipedTops = topsOf(piped.commands);
    QCOMPARE(piped.commands.mid(0, 4), alone.commands.mid(0, 4));
    QCOMPARE(pipedTops.mid(0, aloneTops.size()), aloneTops);
    // A refused TOP is not made up for by RETR, in either.
    const auto retrs = [](const Commands &commands) {
        Commands found;
        for (const QByteArray &command : commands) {
            if (command.startsWith("RETR "))
                found.append(command);
        }
        return found;
    };
    QCOMPARE(retrs(piped.commands), retrs(alone.commands));
    // Asked ahead beyond the last message examined: at most the window then,
    // the first window grown by one for each reply examined before it.
    const qsizetype lastWindow = HeaderReader::FirstWindow + aloneTops.size() - 1;
    QVERIFY2(pipedTops.size() - aloneTops.size() <= lastWindow - 1,
             qPrintable(QString::number(pipedTops.size() - aloneTops.size())));
    QCOMPARE(piped.commands.endsWith("QUIT"), alone.commands.endsWith("QUIT"));

    // One at a time, each command came after the reply to the one before.
    const auto mostInFlight = [](const QList<ScriptedPop3Server::Received> &received) {
        int most = 0;
        for (const auto &command : received)
            most = std::max(most, command.unanswered);
        return most;
    };
    QCOMPARE(mostInFlight(alone.received), 0);
    if (pipelines) {
        QVERIFY(mostInFlight(piped.received) > 1);
        QVERIFY(mostInFlight(piped.received) <= lastWindow);
    } else {
        QCOMPARE(mostInFlight(piped.received), 0);
    }
}

void tst_MailCheck::headersWithoutTop_data()
{
    QTest::addColumn<QList<QByteArray>>("capabilities"); // empty: CAPA refused
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<int>("before");
    QTest::addColumn<Commands>("refused"); // answered -ERR
    QTest::addColumn<Commands>("sent");    // after the logon
    QTest::addColumn<QString>("log");

    const QList<QByteArray> noTop{"USER", "PIPELINING", "UIDL"};
    const QList<QByteArray> piped{"TOP", "USER", "PIPELINING"};
    const QString three = QStringLiteral("Mail check of 127.0.0.1: 3 messages (%1 before), %2 examined");
    QTest::newRow("CAPA without TOP: RETR one at a time, even with PIPELINING")
        << noTop << true << 0 << Commands{} << Commands{"STAT", "UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "QUIT"}
        << three.arg(0).arg(3) + "; page for message 3";
    QTest::newRow("one new message, pipelining off: CAPA all the same")
        << noTop << false << 2 << Commands{} << Commands{"STAT", "UIDL", "CAPA", "RETR 3", "QUIT"}
        << three.arg(2).arg(1) + "; page for message 3";
    // RETR marks mail as read on many servers: a TOP refused for one message
    // is not made up for by it.
    QTest::newRow("TOP refused for message 1: skipped, no RETR")
        << QList<QByteArray>{} << true << 0 << Commands{"TOP 1 0"}
        << Commands{"STAT", "UIDL", "CAPA", "TOP 1 0", "TOP 2 0", "TOP 3 0", "QUIT"}
        << three.arg(0).arg(3)
            + " (skipped as unreadable: TOP 1 0 answered with \"-ERR no such message\"); page for message 3";
    QTest::newRow("pipelined TOP refused for message 2: skipped, no RETR")
        << piped << true << 0 << Commands{"TOP 2 0"}
        << Commands{"STAT", "UIDL", "CAPA", "TOP 1 0", "TOP 2 0", "TOP 3 0", "QUIT"}
        << three.arg(0).arg(3)
            + " (skipped as unreadable: TOP 2 0 answered with \"-ERR no such message\"); page for message 3";
    QTest::newRow("RETR refused without TOP: skipped")
        << noTop << false << 0 << Commands{"RETR 2"}
        << Commands{"STAT", "UIDL", "CAPA", "RETR 1", "RETR 2", "RETR 3", "QUIT"}
        << three.arg(0).arg(3)
            + " (skipped as unreadable: RETR 2 answered with \"-ERR no such message\"); page for message 3";
}

// A server that does not offer TOP at all is read with RETR; the body of a
// large message is dropped as it comes, so that it counts toward no limit; a
// message that cannot be read is skipped once and the later ones still page.
void tst_MailCheck::headersWithoutTop()
{
    QFETCH(QList<QByteArray>, capabilities);
    QFETCH(bool, pipelining);
    QFETCH(int, before);
    QFETCH(Commands, refused);
    QFETCH(Commands, sent);
    QFETCH(QString, log);
    World w;
    w.settings.Pipelining = pipelining ? QStringLiteral("1") : QStringLiteral("0");
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    // Message 1 names the boss only in its body, several MiB beyond the limit.
    QByteArray body = "From: boss@x\r\n";
    const QByteArray line = QByteArray(78, 'b') + "\r\n";
    while (body.size() < 4 * 1024 * 1024)
        body += line;
    w.timings.replyBytesCap = 64 * 1024;
    w.server.setMessages({message(QByteArray(), "big"), message("c@x", "two"), message("The Boss <boss@x>", "three")});
    w.server.setBodies({body, "Hello\r\n", "Call me.\r\n"});
    w.server.setCapabilities(capabilities);
    for (const QByteArray &command : refused)
        w.server.script(command, Reply::error("-ERR no such message"));
    w.check.setLastMailCount(before);

    const QStringList mailLines = mailLinesOf([&] { w.run(); });

    QCOMPARE(w.server.commands(), kLogon + sent);
    QCOMPARE(mailLines, QStringList{log});
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(w.check.lastMailCount(), 3);
    QVERIFY(w.boxes.boxes.isEmpty());

    // The message skipped is not asked for again.
    w.server.clearCommands();
    w.run();
    QCOMPARE(w.server.commands(), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(w.pager.pages, 1);
}

// The sender list is read by the first check that examines mail, not again
// while it stays as it was, and again at the first check after it was saved.
void tst_MailCheck::listReadOnlyWhenItChanged()
{
    World w;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    QList<QByteArray> mailbox{message("a@x", "one"), message("b@x", "two")};
    w.server.setMessages(mailbox);
    w.run();
    QCOMPARE(w.check.senderList().readCount(), quint64(1));
    QCOMPARE(w.pager.pages, 0);

    mailbox.append(message("c@x", "three"));
    w.server.setMessages(mailbox);
    w.run();
    QCOMPARE(w.check.senderList().readCount(), quint64(1));
    QCOMPARE(w.tops(), (QList<int>{1, 2, 3}));

    // Saved as the list editor saves it; the next new message is from the added sender.
    ListFile::writeList(ListFile::senderList(), {QStringLiteral("boss@x"), QStringLiteral("d@x")});
    mailbox.append(message("d@x", "four"));
    w.server.setMessages(mailbox);
    w.run();
    QCOMPARE(w.check.senderList().readCount(), quint64(2));
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(w.check.lastMailCount(), 4);
}

void tst_MailCheck::pageFailureIsReported_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<QStringList>("boxes");

    const QString event = QStringLiteral("Modem Error - 1002\r\nPlease check Modem setup in Control Panel.");
    const QString noAnswer =
        QStringLiteral("Modem failed to respond. Please check Modem Setting in your Window Control Panel.");
    // A page of a check is owed, and its box says so.
    const QString busy = QStringLiteral("The paging service was busy (BUSY), so the page did not go out.\r\n"
                                        "The page will be tried again at the next check.");
    QTest::newRow("port event") << int(PageOutcome::Result::PortEvent) << 1002 << "0" << QStringList{event};
    QTest::newRow("port event, unattended") << int(PageOutcome::Result::PortEvent) << 1002 << "1" << QStringList{};
    QTest::newRow("no answer, unattended: shown all the same") << int(PageOutcome::Result::NoAnswer) << 0 << "1"
                                                                << QStringList{noAnswer};
    QTest::newRow("BUSY") << int(PageOutcome::Result::ModemResult) << 7 << "0" << QStringList{busy};
    QTest::newRow("BUSY, unattended") << int(PageOutcome::Result::ModemResult) << 7 << "1" << QStringList{};
}

// The page's failure is told once the check has ended and is no longer busy,
// and the page is owed.
void tst_MailCheck::pageFailureIsReported()
{
    QFETCH(int, result);
    QFETCH(int, code);
    QFETCH(QString, noMessages);
    QFETCH(QStringList, boxes);
    World w;
    w.settings.NoMessages = noMessages;
    w.server.setMessages(plainMessages(1));
    w.pager.outcome = {PageOutcome::Result(result), code, {}};

    // The mailbox was read; the page that failed afterwards does not change that.
    QCOMPARE(w.run().reach, CheckResult::Reach::MailboxRead);

    QStringList expected{QStringLiteral("caption ") + captionFor(" - Your Mailbox has 1 mail"), "page"};
    for (const QString &box : boxes)
        expected.append(QStringLiteral("box ") + box);
    QCOMPARE(w.events, expected);
    QCOMPARE(w.busyAtBox, QList<bool>(boxes.size(), false));
    QVERIFY(!w.check.isBusy());
    QVERIFY(w.check.owedPages().owed().has_value());
}

namespace {

// A mailbox whose messages are known by these unique ids; an id that starts
// with "boss" is a message from the boss.
void serveMailbox(ScriptedPop3Server &server, const Commands &ids)
{
    QList<QByteArray> messages;
    for (const QByteArray &id : ids)
        messages.append(message(id.startsWith("boss") ? "The Boss <boss@x>" : id + "@example.org", "About " + id));
    server.setMessages(messages);
    server.setUniqueIds(ids);
}

// The check's lines of the log, warnings too.
QByteArray seenFileBytes()
{
    QFile file(SeenLedger::defaultPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void tst_MailCheck::uniqueIdsTellWhatIsNew_data()
{
    QTest::addColumn<Commands>("first");  // the mailbox at the first check
    QTest::addColumn<Commands>("second"); // and at the second
    QTest::addColumn<QString>("senderMode");
    QTest::addColumn<QList<int>>("tops"); // asked for by the second check
    QTest::addColumn<int>("pages");       // sent by the second check
    QTest::addColumn<QString>("log");     // of the second check
    // How the second check lists the ids: with as many messages as before,
    // first the last one's alone, and all of them only when it is another.
    QTest::addColumn<Commands>("listing");

    const QString check = QStringLiteral("Mail check of 127.0.0.1: ");
    QTest::newRow("one deleted and one arrived: the arrival pages")
        << Commands{"a", "b", "c"} << Commands{"b", "c", "boss1"} << "2" << QList<int>{3} << 1
        << check + "3 messages, 1 unseen, 1 examined; page for message 3"
        << Commands{"UIDL 3", "UIDL"};
    QTest::newRow("one deleted and one arrived, no filters: a page")
        << Commands{"a", "b", "c"} << Commands{"b", "c", "d"} << "1" << QList<int>{} << 1
        << check + "3 messages, 1 unseen; page"
        << Commands{"UIDL 3", "UIDL"};
    QTest::newRow("only deleted, no filters: no page")
        << Commands{"a", "b", "c"} << Commands{"b", "c"} << "1" << QList<int>{} << 0
        << check + "2 messages (3 before), 0 unseen; no page"
        << Commands{"UIDL"};
    QTest::newRow("fewer messages, one of them new: examined")
        << Commands{"a", "b", "c", "d", "e"} << Commands{"d", "e", "boss1"} << "2" << QList<int>{3} << 1
        << check + "3 messages (5 before), 1 unseen, 1 examined; page for message 3"
        << Commands{"UIDL"};
    QTest::newRow("nothing new: no header read")
        << Commands{"a", "b"} << Commands{"a", "b"} << "2" << QList<int>{} << 0 << check + "2 messages, 0 unseen; no page"
        << Commands{"UIDL 2"};
    // As the count had it: the messages after the one that paged were not
    // looked at and are not looked at again.
    QTest::newRow("those after the paging message count as seen")
        << Commands{"a", "boss1", "boss2"} << Commands{"a", "boss1", "boss2", "c", "boss3"} << "2" << QList<int>{4, 5}
        << 1 << check + "5 messages (3 before), 2 unseen, 2 examined; page for message 5"
        << Commands{"UIDL"};
    QTest::newRow("all deleted, then new mail in the same numbers")
        << Commands{"a", "b"} << Commands{"c", "boss1"} << "2" << QList<int>{1, 2} << 1
        << check + "2 messages, 2 unseen, 2 examined; page for message 2"
        << Commands{"UIDL 2", "UIDL"};
}

// Where the server lists unique ids, a message is new when its id was not
// there at the last check, whatever the count did in between.
void tst_MailCheck::uniqueIdsTellWhatIsNew()
{
    QFETCH(Commands, first);
    QFETCH(Commands, second);
    QFETCH(QString, senderMode);
    QFETCH(QList<int>, tops);
    QFETCH(int, pages);
    QFETCH(QString, log);
    QFETCH(Commands, listing);
    World w;
    w.settings.SenderFilter = senderMode;
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    serveMailbox(w.server, first);
    w.run();
    const int firstPages = w.pager.pages;
    QCOMPARE(firstPages, senderMode == "1" || first.join().contains("boss") ? 1 : 0);

    serveMailbox(w.server, second);
    w.server.clearCommands();
    w.captions.clear();
    const QStringList mailLines = mailLinesOf([&] { w.run(); });

    QCOMPARE(w.tops(), tops);
    QCOMPARE(w.server.commands().mid(0, 3 + listing.size()), kLogon + Commands{"STAT"} + listing);
    QCOMPARE(w.pager.pages - firstPages, pages);
    QCOMPARE(mailLines, QStringList{log});
    // The caption and the count keep telling the count.
    QCOMPARE(w.check.lastMailCount(), qint32(second.size()));
    QCOMPARE(w.captions, first.size() == second.size() ? QStringList{}
                                                        : QStringList{captionFor(QStringLiteral(" - Your Mailbox has %1 mails")
                                                                                     .arg(second.size()))});
    // Kept for the owner alone, pruned to the ids the server still lists.
    QCOMPARE(QFile::permissions(SeenLedger::defaultPath()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(SeenLedger::fromText(seenFileBytes()),
             (QMap<QString, QList<QByteArray>>{{QStringLiteral("joe@127.0.0.1"), second}}));
    QVERIFY(w.boxes.boxes.isEmpty());
}

// A new run of the program reads what the last one saw: mail seen before the
// restart does not page again, mail that came while it was down does.
void tst_MailCheck::seenMessagesSurviveARestart()
{
    World w;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    // Each run of the program has a check of its own, starting from count 0.
    const auto runProgram = [&w](const Commands &ids) {
        MailCheck check{w.reporter, w.dialUp, w.pager, w.timings};
        check.setPort(w.server.port());
        serveMailbox(w.server, ids);
        w.server.clearCommands();
        const int pagesBefore = w.pager.pages;
        check.checkMailbox(w.settings, ModemPort{1, QStringLiteral("/dev/ttyS0")});
        return std::pair{w.tops(), w.pager.pages - pagesBefore};
    };

    QCOMPARE(runProgram({"a", "boss1"}), (std::pair{QList<int>{1, 2}, 1}));
    // Started again: nothing new, no page repeated.
    QCOMPARE(runProgram({"a", "boss1"}), (std::pair{QList<int>{}, 0}));
    // Started again after mail came and went while it was down.
    QCOMPARE(runProgram({"boss1", "b", "boss2"}), (std::pair{QList<int>{2, 3}, 1}));
    QCOMPARE(SeenLedger::fromText(seenFileBytes()).value(QStringLiteral("joe@127.0.0.1")),
             (QList<QByteArray>{"boss1", "b", "boss2"}));
}

void tst_MailCheck::unreadableUidlFallsBackToTheCount_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("debug"); // what the debug line says of it

    QTest::newRow("refused") << QByteArray("-ERR unknown command\r\n") << "UIDL answered with";
    QTest::newRow("numbers out of order") << QByteArray("+OK\r\n2 b\r\n1 a\r\n3 c\r\n.\r\n")
                                          << "line 1 does not begin with message number 1";
    QTest::newRow("the same id twice") << QByteArray("+OK\r\n1 a\r\n2 b\r\n3 a\r\n.\r\n")
                                       << "line 3 repeats the id";
    QTest::newRow("an id too long") << QByteArray("+OK\r\n1 a\r\n2 " + QByteArray(71, 'x') + "\r\n3 c\r\n.\r\n")
                                    << "line 2 holds no unique id";
    QTest::newRow("fewer ids than messages") << QByteArray("+OK\r\n1 a\r\n2 b\r\n.\r\n")
                                             << "it lists 2 messages where STAT counted 3";
}

// A server that keeps no unique ids, or lists them wrongly, is checked by the
// count as before: the messages above the last count are the new ones.
void tst_MailCheck::unreadableUidlFallsBackToTheCount()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, debug);
    World w;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    w.check.setLastMailCount(1);
    serveMailbox(w.server, {"a", "b", "boss1"});
    w.server.script("UIDL", Reply::text(reply));

    QStringList mailLines;
    QStringList debugLines;
    QLoggingCategory::setFilterRules(QStringLiteral("korvelle.mail.debug=true"));
    {
        LogLines log("korvelle.mail");
        w.run();
        mailLines = log.at({QtInfoMsg});
        debugLines = log.at({QtDebugMsg}, "korvelle.mail");
    }
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(w.server.commands(), (kLogon + Commands{"STAT", "UIDL", "CAPA", "TOP 2 0", "TOP 3 0", "QUIT"}));
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(w.check.lastMailCount(), 3);
    QCOMPARE(mailLines, QStringList{"Mail check of 127.0.0.1: 3 messages (1 before), 2 examined; page for message 3"});
    const QStringList told = debugLines.filter(QStringLiteral("new mail is told by the count"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.constFirst().contains(debug), qPrintable(told.constFirst()));
    // Nothing is remembered by id.
    QVERIFY(!QFileInfo::exists(SeenLedger::defaultPath()));
}

// A file of seen messages that cannot be read, or that cannot be written,
// costs a line in the log and nothing else: the account is checked as if for
// the first time, and a page goes out.
void tst_MailCheck::badSeenFileIsCheckedAsNew()
{
    World w;
    w.writeList(QStringLiteral("Seen Messages"),
                "account joe@127.0.0.1\na\nnot an id\nboss1\naccount ann@pop.example\nx1\ny2\n");
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    serveMailbox(w.server, {"a", "boss1"});
    QStringList mailLines = mailLinesOf([&] { w.run(); }, true);
    QCOMPARE(w.tops(), (QList<int>{1, 2}));
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(mailLines.size(), 2);
    QVERIFY2(mailLines[0].contains(QLatin1String("line 3 is no unique id")), qPrintable(mailLines[0]));
    // Written whole again, the other account kept.
    QCOMPARE(SeenLedger::fromText(seenFileBytes()),
             (QMap<QString, QList<QByteArray>>{{QStringLiteral("joe@127.0.0.1"), {"a", "boss1"}},
                                               {QStringLiteral("ann@pop.example"), {"x1", "y2"}}}));

    // A folder where the file should be: neither read nor written, and the
    // checks go on, remembering in memory.
    World v;
    QVERIFY(QDir().mkpath(SeenLedger::defaultPath()));
    serveMailbox(v.server, {"a"});
    mailLines = mailLinesOf([&] { v.run(); v.run(); }, true);
    QCOMPARE(v.pager.pages, 1);
    QCOMPARE(mailLines.filter(QStringLiteral("could not be written")).size(), 1);
    QCOMPARE(mailLines.filter(QStringLiteral("Mail check of")),
             (QStringList{"Mail check of 127.0.0.1: 1 message (0 before), 1 unseen; page",
                          "Mail check of 127.0.0.1: 1 message, 0 unseen; no page"}));
}

// A check given up half-way remembers no id: the next one examines the same messages.
void tst_MailCheck::abandonedCheckRemembersNothing()
{
    World w;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    w.timings.reply = 300ms;
    serveMailbox(w.server, {"a", "boss1"});
    w.server.script("TOP 2 0", Reply::silence(), 1);
    w.run();
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, kLateBox);
    QCOMPARE(w.pager.pages, 0);
    QVERIFY(!QFileInfo::exists(SeenLedger::defaultPath()));

    w.timings.reply = 20s;
    w.server.clearCommands();
    w.run();
    QCOMPARE(w.tops(), (QList<int>{1, 2}));
    QCOMPARE(w.pager.pages, 1);
}

namespace {

const QString kPortEventBox = QStringLiteral("Modem Error - 1002\r\nPlease check Modem setup in Control Panel.");

QString givenUpBox(const QString &since, int attempts, const QString &last)
{
    return QStringLiteral("The page owed since %1 was given up after %2 attempts; the last ended: %3.\r\n"
                          "Please check the modem, its line and the Paging Sequence.")
        .arg(since)
        .arg(attempts)
        .arg(last);
}

QString ownedFileMode(const QString &path)
{
    return QFile::permissions(path) == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        ? QStringLiteral("0600")
        : QStringLiteral("other");
}

} // namespace

// A page that does not go out is owed, written down at once, and tried at the
// next check before anything else (before dialling too, so the line is free);
// once it goes out it is settled and the file is gone.
void tst_MailCheck::failedPageIsOwedAndTriedFirst()
{
    World w;
    w.settings.Connection = QStringLiteral("Office");
    serveMailbox(w.server, {"a"});
    w.pager.outcome = {PageOutcome::Result::PortEvent, 1002, {}};

    const CheckResult first = w.run();
    QCOMPARE(w.events, (QStringList{"dial", QStringLiteral("caption ") + captionFor(" - Your Mailbox has 1 mail"),
                                    "hang up", "page", QStringLiteral("box ") + kPortEventBox}));
    // The mailbox was read, but the user heard nothing: that counts as a failure.
    QCOMPARE(first.reach, CheckResult::Reach::MailboxRead);
    QCOMPARE(first.failure, QStringLiteral("the page did not go out: modem port event 1002"));
    QCOMPARE(first.record->deliveries,
             QStringList{"The page for the new mail did not go out (modem port event 1002); it is owed and tried "
                         "again at the next check"});
    QVERIFY(first.record->pageFailed);
    const std::optional<OwedPage> owed = OwedPages().owed(); // as a restart reads it
    QVERIFY(owed);
    QCOMPARE(owed->attempts, 1);
    QCOMPARE(owed->lastResult, QStringLiteral("modem port event 1002"));
    QCOMPARE(owed->account, QStringLiteral("joe@127.0.0.1"));
    QCOMPARE(ownedFileMode(OwedPages::defaultPath()), QStringLiteral("0600"));
    // The message counts as seen: the page owed stands for it.
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), QList<QByteArray>{"a"});

    // Still failing: attempt 2, told in Last Checks as it stands.
    w.events.clear();
    const CheckResult second = w.run();
    QCOMPARE(w.events, (QStringList{"page", "dial", "hang up", QStringLiteral("box ") + kPortEventBox}));
    QCOMPARE(second.failure, QStringLiteral("the page did not go out: modem port event 1002"));
    QCOMPARE(second.record->deliveries,
             QStringList{QStringLiteral("Page owed since %1, attempt 2: modem port event 1002")
                             .arg(owedSinceText(*owed))});
    QCOMPARE(w.check.owedPages().owed()->attempts, 2);

    // The modem is back: the page goes out first thing and nothing is owed.
    w.pager.outcome = {};
    w.events.clear();
    const CheckResult third = w.run();
    QCOMPARE(w.events, (QStringList{"page", "dial", "hang up"}));
    QCOMPARE(third.failure, QString());
    QCOMPARE(third.record->deliveries,
             QStringList{QStringLiteral("The page owed since %1 went out at attempt 3").arg(owedSinceText(*owed))});
    QVERIFY(!w.check.owedPages().owed());
    QVERIFY(!QFileInfo::exists(OwedPages::defaultPath()));
    QCOMPARE(w.pager.pages, 3);
    QCOMPARE(w.pager.sequences.last(), w.settings.PageSequence);
}

void tst_MailCheck::owedPageGivenUpAfterTheAttemptsSet_data()
{
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<int>("checks");
    QTest::addColumn<int>("givenUpAt"); // the check that gives it up; 0 for none
    QTest::addColumn<QString>("noMessages");

    QTest::newRow("3: the third attempt gives up") << "3" << 5 << 3 << "0";
    QTest::newRow("3, unattended: given up without a box") << "3" << 4 << 3 << "1";
    QTest::newRow("1: the first failure gives up") << "1" << 2 << 1 << "0";
    QTest::newRow("0: tried until it goes out") << "0" << 12 << 0 << "0";
    QTest::newRow("as a first run has it: 10 attempts") << ProgramSettingRecord::defaults().PageAttempts << 11 << 10
                                                        << "0";
}

// The page owed is given up after the number of attempts set, with a log
// line and (where messages are allowed) a box; nothing is owed after it.
void tst_MailCheck::owedPageGivenUpAfterTheAttemptsSet()
{
    QFETCH(QString, attempts);
    QFETCH(int, checks);
    QFETCH(int, givenUpAt);
    QFETCH(QString, noMessages);
    World w;
    w.settings.PageAttempts = attempts;
    w.settings.NoMessages = noMessages;
    serveMailbox(w.server, {"a"});
    w.pager.outcome = {PageOutcome::Result::PortEvent, 1002, {}};

    QStringList givenUp;
    for (int check = 1; check <= checks; ++check) {
        const std::optional<OwedPage> before = w.check.owedPages().owed();
        w.boxes.boxes.clear();
        CheckResult result;
        const QStringList mailLines = mailLinesOf([&] { result = w.run(); }, true);
        // One attempt per check, while anything is owed.
        QCOMPARE(w.pager.pages, givenUpAt > 0 ? std::min(check, givenUpAt) : check);
        if (check == givenUpAt) {
            const OwedPage owed = before.value_or(OwedPage{OwedPage::Kind::Mail, {}, QDateTime::currentDateTimeUtc(),
                                                           0, {}, 1});
            const QString since = owedSinceText(owed);
            QCOMPARE(result.record->deliveries.last(),
                     QStringLiteral("The page owed since %1 was given up after %2 %3")
                         .arg(since)
                         .arg(check)
                         .arg(check == 1 ? "attempt" : "attempts"));
            QCOMPARE(mailLines.filter("was given up").size(), 1);
            QStringList expected;
            if (noMessages == "0")
                expected = {kPortEventBox, givenUpBox(since, check, QStringLiteral("modem port event 1002"))};
            QStringList shown;
            for (const auto &box : std::as_const(w.boxes.boxes))
                shown.append(box.text);
            QCOMPARE(shown, expected);
            QVERIFY(!w.check.owedPages().owed());
            QVERIFY(!QFileInfo::exists(OwedPages::defaultPath()));
        } else if (givenUpAt == 0 || check < givenUpAt) {
            QCOMPARE(w.check.owedPages().owed()->attempts, check);
        }
    }
}

// While a page is owed and the modem failed it again in this check, a page
// the check decides joins it instead of a second call that would fail too.
void tst_MailCheck::newPageJoinsThePageOwed()
{
    World w;
    serveMailbox(w.server, {"a"});
    w.pager.outcome = {PageOutcome::Result::NoAnswer, 0, {}};
    w.run();
    QCOMPARE(w.pager.pages, 1);

    serveMailbox(w.server, {"a", "b"});
    const CheckResult result = w.run();
    QCOMPARE(w.pager.pages, 2); // the page owed, and no other
    QCOMPARE(result.record->deliveries.last(),
             QStringLiteral("The page for the new mail joins the page owed (no answer from the modem)"));
    const std::optional<OwedPage> owed = w.check.owedPages().owed();
    QCOMPARE(owed->attempts, 2);
    QCOMPARE(owed->messages, 2);
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), (QList<QByteArray>{"a", "b"}));

    // One call that goes out settles both.
    w.pager.outcome = {};
    w.run();
    QCOMPARE(w.pager.pages, 3);
    QVERIFY(!w.check.owedPages().owed());
}

// A crash while the page is under way must not lose it: until it went out
// the message is not in Seen Messages, so a restart judges it again.
void tst_MailCheck::seenOnlyOnceThePageWentOut()
{
    World w;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    serveMailbox(w.server, {"a", "b"});
    w.run();
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), (QList<QByteArray>{"a", "b"}));

    serveMailbox(w.server, {"a", "b", "c", "boss1"});
    QList<QByteArray> seenDuringPage;
    w.pager.duringPage = [&] { seenDuringPage = SeenLedger().ids(QStringLiteral("joe@127.0.0.1")); };
    w.run();
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(seenDuringPage, (QList<QByteArray>{"a", "b"}));
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), (QList<QByteArray>{"a", "b", "c", "boss1"}));

    // Had the program died during that page, its next run would page again.
    serveMailbox(w.server, {"a", "b", "c", "boss1"});
    SeenLedger ledger;
    ledger.remember(QStringLiteral("joe@127.0.0.1"), seenDuringPage);
    MailCheck restarted{w.reporter, w.dialUp, w.pager, w.timings};
    restarted.setPort(w.server.port());
    restarted.checkMailbox(w.settings, ModemPort{1, QStringLiteral("/dev/ttyS0")});
    QCOMPARE(w.pager.pages, 2);
}

// A page that failed and could not be written down as owed leaves its
// messages new: the next check decides it again.
void tst_MailCheck::pageNeitherSentNorWrittenDownStaysNew()
{
    World w;
    serveMailbox(w.server, {"a"});
    w.run(); // the mailbox seen once, its page out
    serveMailbox(w.server, {"a", "b"});
    // A folder where the file should go: nothing can be written in its place.
    QVERIFY(QDir().mkpath(OwedPages::defaultPath()));
    w.pager.outcome = {PageOutcome::Result::PortEvent, 1002, {}};
    w.run();
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), QList<QByteArray>{"a"});
}

// The Test button's page (and the alarm's) is told when it fails, never owed.
void tst_MailCheck::testPageOwesNothing()
{
    World w;
    w.pager.outcome = {PageOutcome::Result::PortEvent, 1002, {}};
    const PageOutcome outcome = w.check.sendPage(w.settings.PageSequence, ModemPort{1, "/dev/ttyS0"}, true);
    QCOMPARE(outcome.result, PageOutcome::Result::PortEvent);
    QCOMPARE(w.busyAtBox, QList<bool>{false});
    QVERIFY(!w.check.owedPages().owed());
    QVERIFY(!QFileInfo::exists(OwedPages::defaultPath()));
}

void tst_MailCheck::temporaryRefusalAskedAgain_data()
{
    QTest::addColumn<bool>("uniqueIds");
    QTest::addColumn<Reply>("refusal");
    // For each check: the TOP commands, whether the check counts as failed,
    // and the pages so far.
    QTest::addColumn<QList<QList<int>>>("tops");
    QTest::addColumn<QList<bool>>("failed");
    QTest::addColumn<QList<int>>("pages");

    // Message 2 of 3 cannot be read for now; message 3 is from the boss.
    const Reply temp = Reply::error("-ERR [SYS/TEMP] try again later");
    const Reply inUse = Reply::error("-ERR [IN-USE] mailbox busy");
    QTest::newRow("by unique ids, [SYS/TEMP]: the others page at once, 2 skipped at the third check")
        << true << temp << QList<QList<int>>{{2, 3}, {2}, {2}, {}} << QList<bool>{false, true, true, false}
        << QList<int>{1, 1, 1, 1};
    QTest::newRow("by unique ids, [IN-USE]") << true << inUse << QList<QList<int>>{{2, 3}, {2}, {2}, {}}
                                             << QList<bool>{false, true, true, false} << QList<int>{1, 1, 1, 1};
    // By the count, what comes after the message waits for it.
    QTest::newRow("by the count: 3 waits for 2, which is skipped at the third check")
        << false << temp << QList<QList<int>>{{2}, {2}, {2, 3}, {}} << QList<bool>{true, true, false, false}
        << QList<int>{0, 0, 1, 1};
    // A reply that never comes ends the check; after three such checks the
    // message is no longer asked for.
    QTest::newRow("by unique ids, no reply in time: skipped at the fourth check")
        << true << Reply::silence() << QList<QList<int>>{{2}, {2}, {2}, {3}} << QList<bool>{true, true, true, false}
        << QList<int>{0, 0, 0, 1};
}

// A message the server refuses for now ([SYS/TEMP], [IN-USE]) or does not
// send in time is asked for again; only after three checks could not read it
// is it skipped, so a passing lock never loses a page. A check that read none
// of the new messages counts as failed for the alarm.
void tst_MailCheck::temporaryRefusalAskedAgain()
{
    QFETCH(bool, uniqueIds);
    QFETCH(Reply, refusal);
    QFETCH(QList<QList<int>>, tops);
    QFETCH(QList<bool>, failed);
    QFETCH(QList<int>, pages);
    World w;
    w.timings.reply = 300ms;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    if (uniqueIds)
        serveMailbox(w.server, {"a", "b", "boss1"});
    else
        w.server.setMessages({message("a@x", "one"), message("b@x", "two"), message("boss@x", "three")});
    w.check.setLastMailCount(1);
    if (uniqueIds) {
        SeenLedger ledger;
        ledger.remember(QStringLiteral("joe@127.0.0.1"), {"a"});
    }
    w.server.script("TOP 2 0", refusal);

    for (qsizetype check = 0; check < tops.size(); ++check) {
        w.server.clearCommands();
        const CheckResult result = w.run();
        QCOMPARE(w.tops(), tops[check]);
        QCOMPARE(!result.failure.isEmpty(), failed[check]);
        QCOMPARE(w.pager.pages, pages[check]);
    }
    QCOMPARE(w.check.lastMailCount(), 3);
}

// A server that lists PIPELINING but lets a wait run out with several replies
// owed: the check is done again one command at a time, on the same line, and
// later checks send one command at a time to that server.
void tst_MailCheck::failedPipeliningIsDoneOneAtATime()
{
    World w;
    w.timings.reply = 300ms;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    serveMailbox(w.server, {"a", "b", "c", "boss1"});
    w.server.setCapabilities({"TOP", "UIDL", "PIPELINING"});
    w.server.setAnswerDelay(2ms);
    // Stuck on the second of the TOPs sent together, with the rest owed behind it.
    w.server.script("TOP 2 0", Reply::text(w.server.mailboxAnswer("TOP 2 0")).after(3s), 1);

    w.run();
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(w.server.connectionCount(), 2);
    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), (QList<QByteArray>{"a", "b", "c", "boss1"}));

    serveMailbox(w.server, {"a", "b", "c", "boss1", "d", "e", "boss2"});
    w.server.clearCommands();
    w.run();
    QCOMPARE(w.pager.pages, 2);
    QCOMPARE(w.tops(), (QList<int>{5, 6, 7}));
    for (const auto &command : w.server.received())
        QCOMPARE(command.unanswered, 0);
}

// A UIDL listing that stops coming: the same check tells new mail by the count.
void tst_MailCheck::uidlGivenUpFallsBackToTheCount()
{
    World w;
    w.timings.reply = 300ms;
    serveMailbox(w.server, {"a", "b"});
    // Part of the listing, then nothing more.
    w.server.script("UIDL", Reply::text("+OK\r\n1 a\r\n2 "), 1);
    const CheckResult result = w.run();
    QCOMPARE(result.failure, QString());
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(w.server.connectionCount(), 2);
    QCOMPARE(w.check.lastMailCount(), 2);
    QVERIFY(w.boxes.boxes.isEmpty());
    // The ids could not be listed, so none is remembered yet.
    QVERIFY(!QFileInfo::exists(SeenLedger::defaultPath()));
}

QTEST_GUILESS_MAIN(tst_MailCheck)
#include "tst_mailcheck.moc"
