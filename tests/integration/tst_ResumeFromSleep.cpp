// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The program over a suspend: logind (python3-dbusmock's template, on a
// system bus of the test's own) says the machine went to sleep and woke.

#include "DbusMockService.h"
#include "MailCheck.h"
#include "CheckTimer.h"
#include "ProgramWorld.h"
#include "PtyGsmModem.h"
#include "ScriptedPop3Server.h"
#include "TestClock.h"
#include "TestMessage.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr int kComPort = 4;
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

class tst_ResumeFromSleep final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_logind.startBus(), qPrintable(m_logind.error()));
        QVERIFY2(m_logind.start(QStringLiteral("logind"), {}, DbusMockService::Bus::System), qPrintable(m_logind.error()));
        // Before any program asks for the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_logind.privateBus().address().toLocal8Bit());
    }

    void repeatDueDuringTheSleepGoesAtTheResume();

private:
    bool sleepAndWake(TestClock &clock, qint64 minutes)
    {
        if (!m_logind.emitSignal(kLogindPath, kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {true}))
            return false;
        // The wall clock and the running one go on while the machine sleeps; Qt's timers do not.
        clock.advanceMinutes(minutes);
        return m_logind.emitSignal(kLogindPath, kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                                   {false});
    }

    DbusMockService m_logind{kLogind, QStringLiteral("logind"), QStringLiteral("logind mock")};
};

// A page awaits its answer for ten minutes; the machine sleeps for twenty.
// The repeat goes out when it wakes, not ten minutes after (nor at the next check).
void tst_ResumeFromSleep::repeatDueDuringTheSleepGoesAtTheResume()
{
    ScriptedPop3Server server;
    server.setMessages({TestMessage().from(QStringLiteral("alert@example.org")).subject(QStringLiteral("Down")).headers()});
    PtyGsmModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    TestClock clock(QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));

    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.PageChannel = QStringLiteral("SMS");
    stored.PageSequence.clear();
    stored.SmsNumber = QStringLiteral("+447700900123");
    stored.Interval = QStringLiteral("1");
    stored.AckRepeat = QStringLiteral("1");
    stored.AckMinutes = QStringLiteral("10");
    ProgramWorld w;
    w.timings.checkTick = 50ms;
    storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), modem.devicePath()}});
    Program &program = w.start({.stored = stored, .mailPort = server.port(), .clock = &clock});
    QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 1, 20'000);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    // No check comes to send it.
    program.timer().setOn(false);

    clock.advanceMinutes(3);
    QVERIFY2(sleepAndWake(clock, 20), qPrintable(m_logind.error()));
    QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 2, 10'000);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    QCOMPARE(program.deliveryPolicy().state().awaiting.value(0).repeatsMade, qint64(1));
}

QTEST_MAIN(tst_ResumeFromSleep)
#include "tst_ResumeFromSleep.moc"
