#include "ModemPager.h"
#include "PtyModem.h"
#include "RecordingMessageBoxes.h"
#include "SharedValues.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Notes when each box comes up, measured from the moment the modem got its
// first command.
class TimedBoxes final : public MessageBoxes
{
public:
    BoxAnswer show(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons) override
    {
        shownAfter.append(sinceCommand.isValid() ? sinceCommand.elapsed() : -1);
        return recorded.show(text, title, icon, buttons);
    }

    QElapsedTimer sinceCommand;
    QList<qint64> shownAfter;
    RecordingMessageBoxes recorded;
};

} // namespace

// The modem's real time limit, which the other tests shorten.
class tst_ModemPagerSlow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void silentModemTimesOutAfterThirtySeconds();
};

void tst_ModemPagerSlow::silentModemTimesOutAfterThirtySeconds()
{
    TestHome home;
    SharedValues shared;
    QCOMPARE(shared.timings.modemAnswer, std::chrono::milliseconds(30'000));
    shared.ProgramSetting.COMPort = QStringLiteral("2");
    shared.ProgramSetting.PageSequence = QStringLiteral("ATDT5551234");
    shared.ProgramSetting.NoMessages = QStringLiteral("1");
    TimedBoxes boxes;
    PtyModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    modem.assignPort(2);
    modem.setReplies({PtyModem::Reply::silence()});
    connect(&modem, &PtyModem::commandReceived, this, [&] {
        if (!boxes.sinceCommand.isValid())
            boxes.sinceCommand.start();
    });

    ModemPager pager(shared, boxes);
    pager.SendPage();

    QCOMPARE(modem.received(), QByteArray("AT\r"));
    QCOMPARE(shared.ModemFailed, 1);
    QCOMPARE(boxes.recorded.boxes.size(), 1);
    QCOMPARE(boxes.recorded.boxes.first().text,
             QStringLiteral("Modem failed to respond. Please check Modem Setting in your Window Control Panel."));
    const qint64 after = boxes.shownAfter.first();
    QVERIFY2(after >= 29'500 && after <= 30'500, qPrintable(QStringLiteral("timed out after %1 ms").arg(after)));
    QCOMPARE(shared.CheckBusy, false);
    QVERIFY(modem.isFree());
}

QTEST_MAIN(tst_ModemPagerSlow)
#include "tst_ModemPagerSlow.moc"
