// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The real program decides a new mail (pages it, keeps it for the quiet
// hours' summary, pages nothing in quiet hours, joins it to the flood window)
// while the file that should hold the decision cannot be written, and is
// ended. After the restart the mail is paged or held as if nothing had gone
// wrong: a message counts as seen on the disk only once what became of it is.

#include "DeliveryState.h"
#include "OwedPages.h"
#include "ProgramProcess.h"
#include "PtyGsmModem.h"
#include "ScriptedPop3Server.h"
#include "SeenLedger.h"
#include "TestMessage.h"
#include "TestWorld.h"

#include <QDir>
#include <QtTest>

#include <signal.h>

namespace {

const QString kAccount = QStringLiteral("joe@127.0.0.1");
constexpr int kComPort = 4;

enum class Decision { Paged, Kept, Silenced, Joined };

// Texting settings whose policy decides a new mail as `decision` says.
ProgramSettingRecord settingsFor(Decision decision)
{
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.PageChannel = QStringLiteral("SMS");
    stored.PageSequence.clear();
    stored.SmsNumber = QStringLiteral("+447700900123");
    stored.Interval = QStringLiteral("1");
    stored.NoMessages = QStringLiteral("1");
    switch (decision) {
    case Decision::Paged:
        break;
    case Decision::Kept:
    case Decision::Silenced:
        stored.QuietHours = QStringLiteral("00:00-24:00");
        stored.QuietSummary = decision == Decision::Kept ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case Decision::Joined:
        // The first mail pages; what follows within the hour waits for its window.
        stored.FloodControl = QStringLiteral("1");
        stored.FloodMinutes = QStringLiteral("60");
        break;
    }
    return stored;
}

QByteArray mail(const QString &subject)
{
    return TestMessage().from(QStringLiteral("alert@example.org")).subject(subject).headers();
}

// The mail checks the program has logged so far.
qsizetype checks(ProgramProcess &program)
{
    return program.output().count(QStringLiteral("Mail check of 127.0.0.1"));
}

// Waits until the program has run `more` checks after those logged now: the
// last but one has then been decided and delivered whole.
bool checksPass(ProgramProcess &program, qsizetype more)
{
    const qsizetype until = checks(program) + more;
    return QTest::qWaitFor([&] { return checks(program) >= until; }, 20'000);
}

} // namespace

Q_DECLARE_METATYPE(Decision)

class tst_SeenWhenSafe final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decidedThenEnded_data();
    void decidedThenEnded();
};

void tst_SeenWhenSafe::decidedThenEnded_data()
{
    QTest::addColumn<Decision>("decision");
    QTest::addColumn<bool>("stateUnwritable"); // the Delivery State; else Owed Pages
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("seenOnDisk");      // the new mail, when the program has ended
    // After the restart: held for the summary; and paged, or still waiting
    // for the flood window (either way not lost).
    QTest::addColumn<qint64>("keptAfter");
    QTest::addColumn<qint64>("pagedOrWaitingAfter");

    using D = Decision;
    QTest::newRow("paged, the Delivery State unwritable: paged once")
        << D::Paged << true << int(SIGKILL) << true << qint64(0) << qint64(0);
    QTest::newRow("paged, Owed Pages unwritable and the page failing: paged after the restart")
        << D::Paged << false << int(SIGTERM) << false << qint64(0) << qint64(1);
    QTest::newRow("kept, the Delivery State unwritable, killed: kept again")
        << D::Kept << true << int(SIGKILL) << false << qint64(1) << qint64(0);
    QTest::newRow("kept, the Delivery State unwritable, SIGTERM: kept again")
        << D::Kept << true << int(SIGTERM) << false << qint64(1) << qint64(0);
    QTest::newRow("kept, Owed Pages unwritable: still kept")
        << D::Kept << false << int(SIGKILL) << true << qint64(1) << qint64(0);
    QTest::newRow("silenced, the Delivery State unwritable: nothing to hold")
        << D::Silenced << true << int(SIGKILL) << true << qint64(0) << qint64(0);
    QTest::newRow("silenced, Owed Pages unwritable")
        << D::Silenced << false << int(SIGTERM) << true << qint64(0) << qint64(0);
    // The window of the first page was on the disk that failed: the new mail pages at once.
    QTest::newRow("joined, the Delivery State unwritable, killed: paged after the restart")
        << D::Joined << true << int(SIGKILL) << false << qint64(0) << qint64(1);
    QTest::newRow("joined, the Delivery State unwritable, SIGTERM: paged after the restart")
        << D::Joined << true << int(SIGTERM) << false << qint64(0) << qint64(1);
    QTest::newRow("joined, Owed Pages unwritable: still held")
        << D::Joined << false << int(SIGKILL) << true << qint64(0) << qint64(1);
}

void tst_SeenWhenSafe::decidedThenEnded()
{
    QFETCH(Decision, decision);
    QFETCH(bool, stateUnwritable);
    QFETCH(int, signalNumber);
    QFETCH(bool, seenOnDisk);
    QFETCH(qint64, keptAfter);
    QFETCH(qint64, pagedOrWaitingAfter);
    TestHome home;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    PtyGsmModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    storeValues(storedForm(settingsFor(decision)));
    storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), modem.devicePath()}});
    ScriptedPop3Server server;
    const QByteArray first = mail(QStringLiteral("Disk 1 full"));
    if (decision == Decision::Joined) {
        server.setMessages({first});
        server.setUniqueIds({"m1"});
    }

    const QString unwritable = stateUnwritable ? DeliveryStateFile::defaultPath() : OwedPages::defaultPath();
    {
        ProgramProcess program(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
        QVERIFY2(checksPass(program, 2), qPrintable(program.output()));
        QCOMPARE(modem.messages().size(), decision == Decision::Joined ? 1 : 0);
        // A folder where the file should go: nothing can be written in its place.
        QFile::remove(unwritable);
        QVERIFY(QDir().mkpath(unwritable));
        if (decision == Decision::Paged && !stateUnwritable)
            modem.failMessage("+CMS ERROR: 42");
        QList<QByteArray> mailbox{mail(QStringLiteral("Disk 2 full"))};
        QList<QByteArray> ids{"m2"};
        if (decision == Decision::Joined) {
            mailbox.prepend(first);
            ids.prepend("m1");
        }
        server.setMessages(mailbox);
        server.setUniqueIds(ids);
        QVERIFY2(checksPass(program, 3), qPrintable(program.output()));
        if (decision == Decision::Paged)
            QVERIFY(modem.messages().size() >= 1);

        QCOMPARE(::kill(pid_t(program.process().processId()), signalNumber), 0);
        QVERIFY(program.process().waitForFinished(10'000));
    }
    QCOMPARE(SeenLedger().ids(kAccount).contains("m2"), seenOnDisk);

    // The disk takes it again; a modem that is well, not left in the middle
    // of a message by the program that ended.
    QVERIFY(QDir(unwritable).removeRecursively());
    PtyGsmModem well;
    QVERIFY2(well.isValid(), qPrintable(well.errorString()));
    storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), well.devicePath()}});
    ProgramProcess again(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
    QVERIFY2(checksPass(again, 3), qPrintable(again.output()));
    const DeliveryState state = DeliveryStateFile().read();
    QCOMPARE(state.kept.messages, keptAfter);
    QVERIFY2(well.messages().size() + state.waiting.messages == pagedOrWaitingAfter, qPrintable(again.output()));
    QVERIFY(SeenLedger().ids(kAccount).contains("m2"));
    QVERIFY(!OwedPages().owed());
}

QTEST_GUILESS_MAIN(tst_SeenWhenSafe)
#include "tst_SeenWhenSafe.moc"
