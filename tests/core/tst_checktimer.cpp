// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckTimer.h"
#include "Settings.h"

#include <QtTest>

namespace {

// The minute count each check was asked for at, as the program's check would
// see it while it runs.
struct CountingCheck
{
    explicit CountingCheck(CheckTimer &timer)
    {
        QObject::connect(&timer, &CheckTimer::checkDue, [this, &timer] { ticksAtCheck << timer.minuteCount(); });
    }
    QList<int> ticksAtCheck;
};

double minutes(const QString &interval)
{
    ProgramSettingRecord record;
    record.Interval = interval;
    return record.intervalMinutes();
}

constexpr std::chrono::milliseconds kMinute{60'000};

} // namespace

class tst_CheckTimer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tickSchedule_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QList<int>>("checkedOnTicks");
        QTest::newRow("5") << QStringLiteral("5") << 12 << QList<int>{5, 10};
        QTest::newRow("0") << QStringLiteral("0") << 3 << QList<int>{1, 2, 3};
        QTest::newRow("empty") << QString() << 3 << QList<int>{1, 2, 3};
        QTest::newRow("abc") << QStringLiteral("abc") << 3 << QList<int>{1, 2, 3};
        QTest::newRow("leading blank") << QStringLiteral(" 3") << 7 << QList<int>{3, 6};
        QTest::newRow("2.5") << QStringLiteral("2.5") << 7 << QList<int>{3, 6};
        QTest::newRow("12x") << QStringLiteral("12x") << 25 << QList<int>{12, 24};
        // Above what the minute counter can hold: checks at its ceiling, and
        // the counter never wraps.
        QTest::newRow("99999") << QStringLiteral("99999") << 32767 * 2 + 1 << QList<int>{32767, 65534};
    }

    void tickSchedule()
    {
        QFETCH(QString, interval);
        QFETCH(int, ticks);
        QFETCH(QList<int>, checkedOnTicks);

        CheckTimer timer(kMinute);
        timer.setIntervalMinutes(minutes(interval));
        CountingCheck check(timer);
        QList<int> checked;
        int before = 0;
        for (int tick = 1; tick <= ticks; ++tick) {
            timer.Timer_Timer();
            QVERIFY(timer.minuteCount() >= 0);
            if (check.ticksAtCheck.size() != before) {
                checked << tick;
                before = check.ticksAtCheck.size();
                QCOMPARE(timer.minuteCount(), qint16(0)); // reset after the cycle returns
            }
        }
        QCOMPARE(checked, checkedOnTicks);
    }

    void intervalLoweredBelowTheCountChecksOnTheNextTick()
    {
        CheckTimer timer(kMinute);
        timer.setIntervalMinutes(minutes(QStringLiteral("10")));
        CountingCheck check(timer);
        for (int i = 0; i < 4; ++i)
            timer.Timer_Timer();
        QVERIFY(check.ticksAtCheck.isEmpty());
        timer.setIntervalMinutes(minutes(QStringLiteral("2")));
        timer.Timer_Timer();
        QCOMPARE(check.ticksAtCheck, QList<int>{5});
    }

    void runningTimerTicks()
    {
        CheckTimer timer(std::chrono::milliseconds(20));
        timer.setIntervalMinutes(minutes(QStringLiteral("2")));
        CountingCheck check(timer);
        QVERIFY(!timer.isOn());
        timer.setOn(true);
        QVERIFY(timer.isOn());
        QTRY_COMPARE(check.ticksAtCheck.size(), 2);
        timer.setOn(false);
        QVERIFY(!timer.isOn());
        const qint16 count = timer.minuteCount();
        QTest::qWait(100);
        QCOMPARE(timer.minuteCount(), count); // no ticks while off
    }
};

QTEST_GUILESS_MAIN(tst_CheckTimer)
#include "tst_checktimer.moc"
