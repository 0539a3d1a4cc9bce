// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "QuietHours.h"

#include <QtTest>

#include <time.h>

// The quiet hours as the user writes them: what reads, what does not and
// why, and which local times are quiet until when.
class tst_QuietHours final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOrSaysWhy_data();
    void readsOrSaysWhy();
    void quietUntil_data();
    void quietUntil();
    void quietOverTheClockChanges_data();
    void quietOverTheClockChanges();
    void cleanup();

private:
    QByteArray m_zone = qgetenv("TZ");
};

void tst_QuietHours::readsOrSaysWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem"); // a part of the problem's text; empty: it reads

    QTest::newRow("empty: no quiet hours") << QString() << QString();
    QTest::newRow("weeknights and weekends") << QStringLiteral("Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00") << QString();
    QTest::newRow("one day, full names, odd case") << QStringLiteral("  wednesday 12:00-13:30 ") << QString();
    QTest::newRow("every day") << QStringLiteral("23:00-06:00") << QString();
    QTest::newRow("days over the weekend") << QStringLiteral("Fri-Mon 09:00-17:00") << QString();
    QTest::newRow("no such day") << QStringLiteral("Mon-Fry 22:00-07:00") << QStringLiteral("\"Fry\" is no day");
    QTest::newRow("hour 25") << QStringLiteral("Mon 22:00-25:00") << QStringLiteral("no time of day");
    QTest::newRow("minute 60") << QStringLiteral("Mon 22:60-23:00") << QStringLiteral("no time of day");
    QTest::newRow("starts at 24:00") << QStringLiteral("Mon 24:00-07:00") << QStringLiteral("no time of day");
    QTest::newRow("ends when it starts") << QStringLiteral("Mon 07:00-07:00") << QStringLiteral("ends when it starts");
    QTest::newRow("no times") << QStringLiteral("Mon-Fri") << QStringLiteral("is not days and hours");
    QTest::newRow("an empty part") << QStringLiteral("Mon 01:00-02:00,,Tue 01:00-02:00")
                                   << QStringLiteral("parts between the commas is empty");
    QTest::newRow("a good part and a bad one") << QStringLiteral("Mon 01:00-02:00, nights")
                                               << QStringLiteral("\"nights\" is not days and hours");
}

void tst_QuietHours::readsOrSaysWhy()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QString said;
    const QuietHours hours = QuietHours::parse(text, &said);
    QCOMPARE(quietHoursProblem(text), said);
    if (problem.isEmpty()) {
        QCOMPARE(said, QString());
        QCOMPARE(hours.isEmpty(), text.trimmed().isEmpty());
    } else {
        QVERIFY2(said.startsWith(QStringLiteral("The quiet hours cannot be read: ")) && said.contains(problem),
                 qPrintable(said));
        // Unreadable quiet hours keep no mail back.
        QVERIFY(hours.isEmpty());
    }
}

void tst_QuietHours::quietUntil_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QDateTime>("until"); // equal to `at`: not quiet; invalid: quiet for ever

    // 4 January 2027 is a Monday.
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2027, 1, day), QTime(hour, minute));
    };
    const QString usual = QStringLiteral("Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00");
    QTest::newRow("Monday noon: not quiet") << usual << at(4, 12, 0) << at(4, 12, 0);
    QTest::newRow("Monday 22:00: quiet from its first minute") << usual << at(4, 22, 0) << at(5, 7, 0);
    QTest::newRow("Tuesday 03:00: the night that began on Monday") << usual << at(5, 3, 0) << at(5, 7, 0);
    QTest::newRow("Tuesday 07:00: its end is not quiet") << usual << at(5, 7, 0) << at(5, 7, 0);
    QTest::newRow("Friday night runs into the weekend, which ends Monday 00:00")
        << usual << at(8, 23, 30) << at(11, 0, 0);
    QTest::newRow("Monday 03:00: Sunday's night is not in Mon-Fri") << usual << at(4, 3, 0) << at(4, 3, 0);
    QTest::newRow("Sunday night over the week's end") << QStringLiteral("Sun 22:00-06:00") << at(4, 5, 59)
                                                       << at(4, 6, 0);
    QTest::newRow("every night") << QStringLiteral("23:00-06:00") << at(6, 23, 15) << at(7, 6, 0);
    QTest::newRow("overlapping parts end with the later") << QStringLiteral("Mon 08:00-10:00, Mon 09:00-11:00")
                                                          << at(4, 8, 30) << at(4, 11, 0);
    QTest::newRow("the whole week: never ends") << QStringLiteral("Mon-Sun 00:00-24:00") << at(6, 10, 0)
                                                << QDateTime();
    QTest::newRow("none") << QString() << at(6, 10, 0) << at(6, 10, 0);
}

void tst_QuietHours::quietUntil()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, at);
    QFETCH(QDateTime, until);
    const QuietHours hours = QuietHours::parse(text);
    QCOMPARE(hours.isQuiet(at), until != at);
    QCOMPARE(hours.endOf(at), until);
    if (until.isValid() && until != at) {
        QVERIFY(hours.isQuiet(until.addSecs(-1)));
        QVERIFY(!hours.isQuiet(until));
    }
}

void tst_QuietHours::quietOverTheClockChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("at");    // in UTC, as no local time is in doubt
    QTest::addColumn<QDateTime>("until"); // in UTC; equal to `at`: not quiet

    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2027, month, day), QTime(hour, minute), Qt::UTC);
    };
    // Berlin: on 28 March 2027 the clock goes from 02:00 to 03:00 (01:00 UTC);
    // on 31 October from 03:00 back to 02:00 (01:00 UTC), so 02:00-03:00 comes twice.
    const QByteArray berlin = "Europe/Berlin";
    QTest::newRow("Berlin: the end 02:30 is skipped: quiet until the clock skips it, 03:00 summer time")
        << berlin << QStringLiteral("22:00-02:30") << utc(3, 28, 0, 30) << utc(3, 28, 1, 0);
    QTest::newRow("Berlin: the end 02:00 is the skip itself")
        << berlin << QStringLiteral("22:00-02:00") << utc(3, 27, 23, 0) << utc(3, 28, 1, 0);
    QTest::newRow("Berlin: 03:00 summer time, after the skipped end: not quiet")
        << berlin << QStringLiteral("22:00-02:30") << utc(3, 28, 1, 0) << utc(3, 28, 1, 0);
    QTest::newRow("Berlin: a night over the change to summer time ends at 07:00 summer time")
        << berlin << QStringLiteral("22:00-07:00") << utc(3, 27, 22, 0) << utc(3, 28, 5, 0);
    QTest::newRow("Berlin: the end 02:30 comes twice: quiet until the first, summer time")
        << berlin << QStringLiteral("22:00-02:30") << utc(10, 30, 23, 0) << utc(10, 31, 0, 30);
    QTest::newRow("Berlin: 02:15 winter time, the second 02:15: that quiet has ended")
        << berlin << QStringLiteral("22:00-02:30") << utc(10, 31, 1, 15) << utc(10, 31, 1, 15);
    QTest::newRow("Berlin: begun at the first 02:15, quiet on through the second 02:00-02:15")
        << berlin << QStringLiteral("02:15-06:00") << utc(10, 31, 1, 5) << utc(10, 31, 5, 0);
    QTest::newRow("Berlin: 02:05 summer time, before the first 02:15: not quiet")
        << berlin << QStringLiteral("02:15-06:00") << utc(10, 31, 0, 5) << utc(10, 31, 0, 5);
    QTest::newRow("Berlin: quiet within the hour that comes twice is quiet once")
        << berlin << QStringLiteral("02:10-02:40") << utc(10, 31, 1, 20) << utc(10, 31, 1, 20);
    QTest::newRow("Berlin: a night over the change to winter time ends at 07:00 winter time")
        << berlin << QStringLiteral("22:00-07:00") << utc(10, 31, 1, 30) << utc(10, 31, 6, 0);
    // New York: on 14 March 2027 from 02:00 to 03:00 (07:00 UTC); on 7
    // November from 02:00 back to 01:00 (06:00 UTC), so 01:00-02:00 comes twice.
    const QByteArray newYork = "America/New_York";
    QTest::newRow("New York: the end 02:30 is skipped: quiet until 03:00 summer time")
        << newYork << QStringLiteral("22:00-02:30") << utc(3, 14, 6, 30) << utc(3, 14, 7, 0);
    QTest::newRow("New York: the end 01:30 comes twice: quiet until the first")
        << newYork << QStringLiteral("23:00-01:30") << utc(11, 7, 5, 10) << utc(11, 7, 5, 30);
    QTest::newRow("New York: 01:10 standard time, the second 01:10: that quiet has ended")
        << newYork << QStringLiteral("23:00-01:30") << utc(11, 7, 6, 10) << utc(11, 7, 6, 10);
    QTest::newRow("New York: begun at the first 01:15, quiet on through the second 01:00-01:15")
        << newYork << QStringLiteral("01:15-05:00") << utc(11, 7, 6, 5) << utc(11, 7, 10, 0);
}

// Quiet hours go by the wall clock, also where it skips an hour or shows
// one twice: an end that never shows is the moment it is skipped (the
// quiet always ends), and a quiet period ends once.
void tst_QuietHours::quietOverTheClockChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QDateTime, at);
    QFETCH(QDateTime, until);
    qputenv("TZ", zone);
    tzset();
    const QuietHours hours = QuietHours::parse(text);
    const QDateTime local = at.toLocalTime();
    QCOMPARE(hours.isQuiet(local), until != at);
    QCOMPARE(hours.endOf(local).toUTC(), until);
    if (until != at) {
        QVERIFY(hours.isQuiet(until.addSecs(-1).toLocalTime()));
        QVERIFY(!hours.isQuiet(until.toLocalTime()));
    }
}

void tst_QuietHours::cleanup()
{
    if (m_zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_zone);
    tzset();
}

QTEST_GUILESS_MAIN(tst_QuietHours)
#include "tst_quiethours.moc"
