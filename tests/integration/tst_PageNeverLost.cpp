// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The real program, ended while its page is under way: killed outright (a
// crash, a power cut) or asked to end by the session (SIGTERM). Either way
// the page goes out after the restart.

#include "ProgramProcess.h"
#include "PtyModem.h"
#include "ScriptedPop3Server.h"
#include "SeenLedger.h"
#include "OwedPages.h"
#include "TestWorld.h"

#include <QFileInfo>
#include <QtTest>

#include <signal.h>

using namespace std::chrono_literals;
using Reply = PtyModem::Reply;

namespace {

const QString kAccount = QStringLiteral("joe@127.0.0.1");
const QByteArray kDial = "ATDT555,,,,*777**,;\r";

} // namespace

class tst_PageNeverLost final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endedWhilePagingPagesAfterTheRestart_data();
    void endedWhilePagingPagesAfterTheRestart();
};

void tst_PageNeverLost::endedWhilePagingPagesAfterTheRestart_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("owed"); // the page is written down as owed when the program ends

    QTest::newRow("killed (SIGKILL): the message is judged again") << int(SIGKILL) << false;
    QTest::newRow("logout (SIGTERM): the page is owed") << int(SIGTERM) << true;
    QTest::newRow("terminal closed (SIGHUP): the page is owed") << int(SIGHUP) << true;
}

void tst_PageNeverLost::endedWhilePagingPagesAfterTheRestart()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, owed);
    TestHome home;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    ProgramSettingRecord settings = completeSettings();
    settings.Interval = QStringLiteral("1");
    settings.NoMessages = QStringLiteral("1");
    storeValues(storedForm(settings));

    ScriptedPop3Server server;
    server.setMessages({"From: boss@example.org\r\nSubject: Down\r\n"});
    server.setUniqueIds({"m1"});
    PtyModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    modem.assignPort(1);
    // The modem takes the probe, then dials for ever.
    modem.setReplies({Reply::ok(), Reply::silence()});

    {
        ProgramProcess program(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
        QTRY_VERIFY_WITH_TIMEOUT(modem.received().contains(kDial), 20'000);
        const qint64 pid = program.process().processId();
        QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
        QVERIFY(program.process().waitForFinished(10'000));
        if (signalNumber == SIGKILL) {
            QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);
        } else {
            // Ended through its event loop, at once rather than after the modem's 30 seconds.
            QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.process().exitCode(), 0);
            QVERIFY2(program.output().contains(QStringLiteral("Ending on SIG")), qPrintable(program.output()));
        }
    }
    // Ended by a signal, it left the line on hook: the dial aborted, ATH.
    QVERIFY(modem.sync());
    QCOMPARE(modem.received(), QByteArray("AT\r") + kDial + (signalNumber == SIGKILL ? "" : "\rATH\r"));
    // The message is not marked handled, unless its page is written down as owed.
    QCOMPARE(SeenLedger().ids(kAccount).contains("m1"), owed);
    QCOMPARE(OwedPages().owed().has_value(), owed);

    // The next run pages, once.
    modem.clearRecord();
    modem.setReplies({Reply::ok(), Reply::ok(), Reply::echoOnly()});
    ProgramProcess again(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
    QTRY_VERIFY_WITH_TIMEOUT(modem.received().contains("ATH\r"), 20'000);
    QCOMPARE(modem.received(), QByteArray("AT\r") + kDial + "ATH\r");
    // The modem has its ATH before the program has settled the page: both
    // files are written after it.
    QTRY_VERIFY_WITH_TIMEOUT(SeenLedger().ids(kAccount).contains("m1"), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(!OwedPages().owed(), 10'000);
    // Later checks find nothing new and page no more.
    QTRY_VERIFY_WITH_TIMEOUT(again.output().count(QStringLiteral("0 unseen; no page")) >= 2, 10'000);
    QCOMPARE(modem.received().count("ATH\r"), 1);
}

QTEST_GUILESS_MAIN(tst_PageNeverLost)
#include "tst_PageNeverLost.moc"
