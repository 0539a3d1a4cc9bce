#include "CheckTimer.h"
#include "Seams.h"
#include "SharedValues.h"

#include <QtTest>

namespace {

class CountingCheck final : public MailChecker
{
public:
    explicit CountingCheck(SharedValues &shared) : m_shared(shared) {}
    void CheckMailbox() override { ticksAtCheck << m_shared.MinuteCount; }
    QList<int> ticksAtCheck;

private:
    SharedValues &m_shared;
};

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

        SharedValues shared;
        shared.ProgramSetting.Interval = interval;
        CountingCheck check(shared);
        CheckTimer timer(shared, check);
        QList<int> checked;
        int before = 0;
        for (int tick = 1; tick <= ticks; ++tick) {
            timer.Timer_Timer();
            QVERIFY(shared.MinuteCount >= 0);
            if (check.ticksAtCheck.size() != before) {
                checked << tick;
                before = check.ticksAtCheck.size();
                QCOMPARE(shared.MinuteCount, qint16(0)); // reset after the cycle returns
            }
        }
        QCOMPARE(checked, checkedOnTicks);
    }

    void intervalLoweredBelowTheCountChecksOnTheNextTick()
    {
        SharedValues shared;
        shared.ProgramSetting.Interval = QStringLiteral("10");
        CountingCheck check(shared);
        CheckTimer timer(shared, check);
        for (int i = 0; i < 4; ++i)
            timer.Timer_Timer();
        QVERIFY(check.ticksAtCheck.isEmpty());
        shared.ProgramSetting.Interval = QStringLiteral("2");
        timer.Timer_Timer();
        QCOMPARE(check.ticksAtCheck, QList<int>{5});
    }

    void runningTimerTicks()
    {
        SharedValues shared;
        shared.timings.checkTick = std::chrono::milliseconds(20);
        shared.ProgramSetting.Interval = QStringLiteral("2");
        CountingCheck check(shared);
        CheckTimer timer(shared, check);
        QVERIFY(!timer.isOn());
        timer.setOn(true);
        QVERIFY(timer.isOn());
        QTRY_COMPARE(check.ticksAtCheck.size(), 2);
        timer.setOn(false);
        QVERIFY(!timer.isOn());
        const qint16 count = shared.MinuteCount;
        QTest::qWait(100);
        QCOMPARE(shared.MinuteCount, count); // no ticks while off
    }
};

QTEST_GUILESS_MAIN(tst_CheckTimer)
#include "tst_checktimer.moc"
