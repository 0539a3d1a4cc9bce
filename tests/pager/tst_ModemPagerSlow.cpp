// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogLines.h"
#include "ModemPager.h"
#include "Notice.h"
#include "PtyModem.h"
#include "RecordingMessageBoxes.h"
#include "TestHome.h"
#include "Timings.h"

#include <QElapsedTimer>
#include <QtTest>

// The modem's real time limit, which the other tests shorten.
class tst_ModemPagerSlow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void silentModemTimesOutAfterThirtySeconds();
};

void tst_ModemPagerSlow::silentModemTimesOutAfterThirtySeconds()
{
    // Measured from the moment the modem got its first command to the moment
    // the pager logs that it gave up; the page itself returns a pause later.
    QElapsedTimer sinceCommand;
    qint64 timedOutAfter = -1;
    LogLines log("korvelle.pager");
    log.onLine = [&](const LogLines::Entry &line) {
        if (line.category == "korvelle.pager" && line.text.startsWith(QLatin1String("No OK from the modem"))
            && timedOutAfter < 0)
            timedOutAfter = sinceCommand.isValid() ? sinceCommand.elapsed() : -1;
    };

    TestHome home;
    const Timings timings;
    QCOMPARE(timings.modemAnswer, std::chrono::milliseconds(30'000));
    PtyModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    modem.setReplies({PtyModem::Reply::silence()});
    connect(&modem, &PtyModem::commandReceived, this, [&sinceCommand] {
        if (!sinceCommand.isValid())
            sinceCommand.start();
    });

    ModemPager pager(timings);
    const PageOutcome outcome = pager.sendPage(QStringLiteral("ATDT5551234"), ModemPort{2, modem.devicePath()});

    QCOMPARE(modem.received(), QByteArray("AT\r"));
    QCOMPARE(outcome.result, PageOutcome::Result::NoAnswer);
    // Unattended: this box is shown all the same.
    RecordingMessageBoxes boxes;
    BoxReporter(boxes).report(*pageNotice(outcome), false);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().text,
             QStringLiteral("Modem failed to respond. Please check Modem Setting in your Window Control Panel."));
    const qint64 after = timedOutAfter;
    QVERIFY2(after >= 29'500 && after <= 30'500, qPrintable(QStringLiteral("timed out after %1 ms").arg(after)));
    QVERIFY(modem.isFree());
}

QTEST_MAIN(tst_ModemPagerSlow)
#include "tst_ModemPagerSlow.moc"
