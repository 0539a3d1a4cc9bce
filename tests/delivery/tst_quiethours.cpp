// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "QuietHours.h"

#include <QtTest>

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

QTEST_GUILESS_MAIN(tst_QuietHours)
#include "tst_quiethours.moc"
