// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The count of failed checks in a row and the one alarm per run of them.

#include "Heartbeat.h"
#include "LogLines.h"

#include <QtTest>

class tst_Heartbeat final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alarmOncePerRun_data();
    void alarmOncePerRun();
    void alarmText_data();
    void alarmText();
};

void tst_Heartbeat::alarmOncePerRun_data()
{
    QTest::addColumn<qint64>("alarmAfter");
    // F a check that failed, R one that read the mailbox, f a failed check
    // whose alarm page (when one is due) does not go out
    QTest::addColumn<QString>("checks");
    QTest::addColumn<QList<int>>("alarmedAt"); // the checks (from 1) that raise the alarm
    QTest::addColumn<QStringList>("log");

    const auto alarm = [](int failures, int check) {
        return QStringLiteral("%1 checks in a row failed, the last: failure %2; "
                              "paging the alarm")
            .arg(failures)
            .arg(check);
    };
    QTest::newRow("3: the third failure alarms, the fourth and fifth do not")
        << qint64(3) << "FFFFF" << QList<int>{3} << QStringList{alarm(3, 3)};
    QTest::newRow("3: a read ends the run and is logged; three more failures alarm again")
        << qint64(3) << "FFFFRFFF" << QList<int>{3, 8}
        << QStringList{alarm(3, 3), "The mailbox was read again after 4 failed checks in a row", alarm(3, 8)};
    QTest::newRow("3: two failures, a read, two failures: no alarm")
        << qint64(3) << "FFRFF" << QList<int>{}
        << QStringList{"The mailbox was read again after 2 failed checks in a row"};
    QTest::newRow("0: never, the recovery still logged")
        << qint64(0) << "FFFFFR" << QList<int>{}
        << QStringList{"The mailbox was read again after 5 failed checks in a row"};
    QTest::newRow("1: at the first failure of each run")
        << qint64(1) << "FFRF" << QList<int>{1, 4}
        << QStringList{QStringLiteral("1 check in a row failed, the last: failure 1; "
                                      "paging the alarm"),
                       "The mailbox was read again after 2 failed checks in a row",
                       QStringLiteral("1 check in a row failed, the last: failure 4; "
                                      "paging the alarm")};
    QTest::newRow("3: an alarm page that failed is due again at the next failure, until one goes out")
        << qint64(3) << "FFffFF" << QList<int>{3, 4, 5} << QStringList{alarm(3, 3), alarm(4, 4), alarm(5, 5)};
    QTest::newRow("reads alone log nothing") << qint64(3) << "RRR" << QList<int>{} << QStringList{};
}

void tst_Heartbeat::alarmOncePerRun()
{
    QFETCH(const qint64, alarmAfter);
    QFETCH(const QString, checks);
    QFETCH(const QList<int>, alarmedAt);
    QFETCH(const QStringList, log);
    Heartbeat heartbeat;
    LogLines logged("korvelle.heartbeat");

    QList<int> alarmed;
    qint64 inRow = 0;
    for (int i = 0; i < checks.size(); ++i) {
        const int check = i + 1;
        const QChar kind = checks.at(i);
        const bool read = kind == QLatin1Char('R');
        inRow = read ? 0 : inRow + 1;
        const std::optional<Heartbeat::Alarm> alarm =
            heartbeat.checkEnded(read, read ? QString() : QStringLiteral("failure %1").arg(check), alarmAfter);
        QCOMPARE(heartbeat.failuresInRow(), inRow);
        if (!alarm)
            continue;
        alarmed.append(check);
        if (kind == QLatin1Char('F'))
            heartbeat.alarmSent();
        QCOMPARE(alarm->failures, inRow);
        QCOMPARE(alarm->lastReason, QStringLiteral("failure %1").arg(check));
    }

    QCOMPARE(alarmed, alarmedAt);
    QCOMPARE(logged.lines, log);
}

void tst_Heartbeat::alarmText_data()
{
    QTest::addColumn<qint64>("failures");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("said");
    QTest::newRow("three failures")
        << qint64(3) << "logon refused"
        << "Quen Korvelle: 3 checks in a row failed; mail is not being watched (logon refused)";
    QTest::newRow("one failure")
        << qint64(1) << "cannot connect: Connection refused"
        << "Quen Korvelle: a check failed; mail is not being watched (cannot connect: Connection refused)";
    QTest::newRow("no reason given") << qint64(2) << ""
                                     << "Quen Korvelle: 2 checks in a row failed; mail is not being watched";
    // A server's reply quoted in the reason: its line breaks and control
    // characters, and those that reorder a display, do not reach the phone.
    QTest::newRow("a server's reply with line breaks and reordering characters")
        << qint64(3) << QStringLiteral("STAT answered with \"-ERR\r\nbusy\u202e now\x07\"")
        << "Quen Korvelle: 3 checks in a row failed; mail is not being watched "
           "(STAT answered with \"-ERR busy now\")";
    // The news comes first and whole; the reason is cut to one text message.
    const QString fingerprint = QStringLiteral("AB:").repeated(32);
    const QString said = QStringLiteral("Quen Korvelle: 3 checks in a row failed; mail is not being watched ("
                                        "the certificate of mail.example.org changed: ");
    QTest::newRow("a long reason, cut")
        << qint64(3) << QStringLiteral("the certificate of mail.example.org changed: SHA-256 ") + fingerprint
        << said + QStringLiteral("SHA-256 AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB...)");
}

void tst_Heartbeat::alarmText()
{
    QFETCH(const qint64, failures);
    QFETCH(const QString, reason);
    QFETCH(const QString, said);
    const QString text = ::alarmText({failures, reason});
    QCOMPARE(text, said);
    QVERIFY(text.size() <= 160); // one text message
}

QTEST_GUILESS_MAIN(tst_Heartbeat)
#include "tst_heartbeat.moc"
