// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckHistory.h"
#include "CheckTimer.h"
#include "GammuPdus.h"
#include "MailCheck.h"
#include "ModemManagerMock.h"
#include "NotificationDaemonMock.h"
#include "ProgramWorld.h"
#include "PtyGsmModem.h"
#include "ScriptedPop3Server.h"
#include "TestClock.h"
#include "TestMessage.h"
#include "frmLastChecks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr int kComPort = 4;
using ModemReply = PtyModem::Reply;

// Settings that text every page to the phone, checking every minute.
ProgramSettingRecord textingSettings()
{
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.PageChannel = QStringLiteral("SMS");
    stored.PageSequence.clear();
    stored.SmsNumber = QStringLiteral("+447700900123");
    stored.Interval = QStringLiteral("1");
    return stored;
}

// The text Gammu reads from a one-part PDU the modem got.
QString decodedText(const QByteArray &pdu)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(DECODE_SMS_PDU), QString::fromLatin1(pdu)});
    if (!process.waitForFinished(15'000) || process.exitCode() != 0)
        return QStringLiteral("(not decoded: %1)").arg(QString::fromLocal8Bit(process.readAllStandardError()));
    const QByteArray first = process.readAllStandardOutput().split('\n').value(0);
    return QJsonDocument::fromJson(first).object().value(QLatin1String("text")).toString();
}

// A text from `number` as a phone sends it: its SMS-DELIVER PDU.
QByteArray deliveredPdu(const QString &number, const QString &text, const QString &time)
{
    const QList<QByteArray> pdus = gammuDeliverPdus(
        QStringLiteral(ENCODE_SMS_DELIVER),
        {{QStringLiteral("number"), number}, {QStringLiteral("text"), text}, {QStringLiteral("time"), time}});
    return pdus.value(0);
}

} // namespace

// Text pages through the program as it runs: the timer's check reads the
// mailbox, the GSM modem texts what arrived, and the desktop is told.
class tst_TextPages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_daemon.startBus(), qPrintable(m_daemon.error()));
        QVERIFY2(m_daemon.startDaemon(), qPrintable(m_daemon.error()));
        // ModemManager on a system bus of the test's own, before any program asks for that bus.
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_mm.busAddress().toLocal8Bit());
    }
    void init()
    {
        QVERIFY(m_daemon.reset());
        QVERIFY(m_mm.reset());
    }

    void timedCheckTextsWhatArrived();
    void oldSettingsFilePagesNumerically();
    void answerStopsTheRepeats();
    void modemManagersAnswerIsHeardAtOnce();

private:
    NotificationDaemonMock m_daemon;
    ModemManagerMock m_mm;
};

void tst_TextPages::timedCheckTextsWhatArrived()
{
    ScriptedPop3Server server;
    server.setMessages({TestMessage()
                            .from(QStringLiteral("The Boss <boss@example.org>"))
                            .encodedSubject(QStringLiteral("Server \u00e9tat: down"))
                            .headers()});
    PtyGsmModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    modem.setPin("2580");

    ProgramSettingRecord stored = textingSettings();
    stored.SimPin = QStringLiteral("2580");
    ProgramWorld w;
    w.timings.checkTick = 50ms;
    storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), modem.devicePath()}});
    Program &program = w.start({.stored = stored, .mailPort = server.port(), .noticeBus = m_daemon.bus()});

    QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 1, 20'000);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    program.timer().setOn(false);
    QCOMPARE(decodedText(modem.messages().constFirst()), QStringLiteral("Mail from The Boss: Server \u00e9tat: down"));
    QVERIFY(modem.commands().contains("AT+CPIN=\"2580\""));
    QVERIFY(!program.mailCheck().owedPages().owed());
    QCOMPARE(w.boxes.boxes.size(), 0);

    // The desktop heard of it, and its action opens Last Checks.
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon.calls(QStringLiteral("Notify")).size(), 1, 5000);
    const QVariantList notify = m_daemon.calls(QStringLiteral("Notify")).constFirst();
    QVERIFY2(notify.at(4).toString().contains(QLatin1String("Text message (SMS)")), qPrintable(notify.at(4).toString()));
    QVERIFY(!notify.at(4).toString().contains(QLatin1String("2580")));
    QVERIFY(!program.lastChecksWindow() || !program.lastChecksWindow()->isVisible());
    QVERIFY(m_daemon.emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                {1u, QStringLiteral("last-checks")}));
    QTRY_VERIFY_WITH_TIMEOUT(program.lastChecksWindow() && program.lastChecksWindow()->isVisible(), 5000);
}

// A settings file from before the channels: the modem dials the sequence as
// it always did, and no text is asked for.
void tst_TextPages::oldSettingsFilePagesNumerically()
{
    ScriptedPop3Server server;
    server.setMessages({TestMessage().from(QStringLiteral("boss@example.org")).subject(QStringLiteral("Hi")).headers()});
    PtyModem modem;
    modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    ProgramWorld w;
    w.timings.checkTick = 50ms;
    w.timings.pauseSecond = 10ms;
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.Interval = QStringLiteral("1");
    QMap<QString, QString> values = storedForm(stored);
    for (const char *name : {"PageChannel", "PageTemplate", "SmsNumber", "SimPin", "ServiceCentre", "SmsParts",
                             "SmsModem", "TapSpeed", "PagerId", "TapPassword", "Notices"})
        values.remove(QString::fromLatin1(name));
    storeValues(values);
    modem.assignPort(kComPort);
    Program &program = w.start({.modem = &modem, .mailPort = server.port(), .noticeBus = m_daemon.bus()});

    QTRY_VERIFY_WITH_TIMEOUT(modem.received().endsWith("ATH\r"), 20'000);
    program.timer().setOn(false);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    QVERIFY(modem.sync());
    QCOMPARE(modem.received(), QByteArray("AT\rATDT555,,,,*777**,;\rATH\r"));
    // Only the headers the filters want are read: with no filter, none.
    QVERIFY(!server.commands().contains("TOP 1 0"));
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon.calls(QStringLiteral("Notify")).size(), 1, 5000);
    QVERIFY(m_daemon.calls(QStringLiteral("Notify")).constFirst().at(4).toString().contains(
        QLatin1String("Numeric page (dial sequence)")));
}

// A page that asks for a reply is repeated until the phone answers it: the
// answer is read from the GSM modem's store (and deleted there) at the next
// check, and the repeat due after it never goes out.
void tst_TextPages::answerStopsTheRepeats()
{
    ScriptedPop3Server server;
    server.setMessages({TestMessage().from(QStringLiteral("alert@example.org")).subject(QStringLiteral("Down")).headers()});
    PtyGsmModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    TestClock clock(QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));

    ProgramSettingRecord stored = textingSettings();
    stored.AckRepeat = QStringLiteral("1");
    ProgramWorld w;
    w.timings.checkTick = 50ms;
    storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), modem.devicePath()}});
    Program &program =
        w.start({.stored = stored, .mailPort = server.port(), .noticeBus = m_daemon.bus(), .clock = &clock});

    QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 1, 20'000);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    program.timer().setOn(false);
    const QString paged = decodedText(modem.messages().constFirst());
    const QString code = paged.section(u' ', 1, 1);
    QCOMPARE(code.size(), 4);
    QCOMPARE(paged, QStringLiteral("Reply %1 to stop repeats: Mail from alert@example.org: Down").arg(code));

    // Unanswered for ten minutes: the repeat, told in Last Checks under the check.
    clock.advanceMinutes(10);
    program.sendDuePages();
    QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 2, 20'000);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    const QStringList told = program.checkHistory().checks().front().deliveries;
    QVERIFY2(told.filter(QStringLiteral(": The repeat went out (Text message (SMS))")).size() == 1,
             qPrintable(told.join(u'\n')));

    // The phone answers; the next check reads the answer and deletes it.
    const QByteArray reply = deliveredPdu(QStringLiteral("+447700900123"), code,
                                          QStringLiteral("2027-01-04T09:12:00"));
    QVERIFY(!reply.isEmpty());
    modem.storeMessage(reply);
    clock.advanceMinutes(3);
    program.CheckMailbox();
    QTRY_VERIFY(!program.mailCheck().isBusy());
    QVERIFY(modem.storedIndexes().isEmpty());

    // The repeat that would have come at 09:20 does not.
    clock.advanceMinutes(30);
    program.sendDuePages();
    QTRY_VERIFY(!program.mailCheck().isBusy());
    QCOMPARE(modem.messages().size(), 2);
}

// Through ModemManager the answer is read when ModemManager says it came
// (Messaging.Added), not only at the next check.
void tst_TextPages::modemManagersAnswerIsHeardAtOnce()
{
    ScriptedPop3Server server;
    server.setMessages({TestMessage().from(QStringLiteral("alert@example.org")).subject(QStringLiteral("Down")).headers()});
    const QString imei = QStringLiteral("861234560000017");
    const QString modem = m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), imei}});
    QVERIFY(!modem.isEmpty());
    TestClock clock(QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));

    ProgramSettingRecord stored = textingSettings();
    stored.COMPort.clear();
    stored.SmsModem = imei;
    stored.AckRepeat = QStringLiteral("1");
    ProgramWorld w;
    w.timings.checkTick = 50ms;
    Program &program =
        w.start({.stored = stored, .mailPort = server.port(), .noticeBus = m_daemon.bus(), .clock = &clock});
    const auto creates = [this] { return m_mm.history().filter(QStringLiteral("Create ")).size(); };
    QTRY_COMPARE_WITH_TIMEOUT(creates(), 1, 20'000);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    program.timer().setOn(false);
    const QString created = m_mm.history().filter(QStringLiteral("Create ")).constFirst();
    static const QRegularExpression request(QStringLiteral("Reply ([0-9]{4}) to stop repeats: Mail from alert@example.org: Down"));
    const QString code = request.match(created).captured(1);
    QVERIFY2(!code.isEmpty(), qPrintable(m_mm.history().join(u'\n')));

    clock.advanceMinutes(2);
    const QString answer = m_mm.addIncomingText(modem, QStringLiteral("+447700900123"), code,
                                                QStringLiteral("2027-01-04T09:02:00Z"));
    QTRY_VERIFY_WITH_TIMEOUT(m_mm.history().contains(QStringLiteral("Delete %1 %2").arg(modem, answer)), 10'000);
    QTRY_VERIFY(!program.mailCheck().isBusy());

    clock.advanceMinutes(30);
    program.sendDuePages();
    QTRY_VERIFY(!program.mailCheck().isBusy());
    QCOMPARE(creates(), 1);
}

QTEST_MAIN(tst_TextPages)
#include "tst_TextPages.moc"
