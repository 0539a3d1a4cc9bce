// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Checks that keep failing page the alarm, through the program as it runs:
// the settings from the file, the check against a scripted mail server (or a
// refused connection, or a keyring that cannot give the password), the alarm
// page through a modem on a pseudo-terminal named in [Ports] on each channel:
// the alarm sequence dialled by a Hayes modem, a text through a GSM modem or
// ModemManager, a TAP page to a paging terminal.

#include "GammuPdus.h"
#include "LogLines.h"
#include "MailCheck.h"
#include "ModemManagerMock.h"
#include "ProgramWorld.h"
#include "PtyGsmModem.h"
#include "PtyModem.h"
#include "PtyTapTerminal.h"
#include "Scrambler.h"
#include "ScriptedPop3Server.h"
#include "ScriptedServerBoxes.h"
#include "TestMessage.h"

#include <QtTest>

using namespace std::chrono_literals;
using ModemReply = PtyModem::Reply;

namespace {

using namespace ScriptedServerBoxes;

const QString kSequence = QStringLiteral("ATDT5551234,,,,*777**,");
const QString kAlarmSequence = QStringLiteral("ATDT5551234,,,,*999**,");
const QByteArray kAlarmPage = "AT\r" + kAlarmSequence.toLatin1() + ";\rATH\r";
constexpr int kComPort = 4;

enum class Fault { LogonRefused, ConnectionRefused, KeyringUnreadable };

// The program over stored settings with the alarm after `alarmAfter` failed
// checks, unattended unless told otherwise.
struct World : ProgramWorld
{
    ScriptedPop3Server server;
    PtyModem modem;
    Fault fault = Fault::LogonRefused;

    World(Fault fault, const QString &noMessages, const QString &alarmAfter) : fault(fault)
    {
        ProgramSettingRecord stored = completeSettings();
        stored.COMPort = QString::number(kComPort);
        stored.PageSequence = kSequence;
        stored.NoMessages = noMessages;
        stored.AlarmAfter = alarmAfter;
        stored.AlarmSequence = kAlarmSequence;
        start({.stored = stored, .modem = &modem, .mailPort = server.port()});
    }

    // From the next check on, the mailbox cannot be read (or can again).
    void setFailing(bool failing)
    {
        switch (fault) {
        case Fault::LogonRefused:
            if (failing)
                server.script("PASS", ScriptedPop3Server::Reply::error("-ERR [AUTH] failed"));
            else
                server.clearScripts();
            return;
        case Fault::ConnectionRefused:
            storeValues({{QStringLiteral("EmailHost"),
                          failing ? QStringLiteral("127.0.0.1:") + QString::number(ScriptedPop3Server::closedPort())
                                  : QStringLiteral("127.0.0.1")}});
            break;
        case Fault::KeyringUnreadable:
            // No keyring answers here: the tests' session bus goes nowhere.
            storeValues({{QStringLiteral("EmailPassword"), failing ? QString() : scrambleText(QStringLiteral("secret"))},
                         {QStringLiteral("PasswordInKeyring"), failing ? QStringLiteral("1") : QStringLiteral("0")}});
            break;
        }
        program->LoadSetting();
    }

    // One check as the timer's tick runs it; what the modem has heard since the start.
    QByteArray check()
    {
        program->CheckMailbox();
        return modem.sync() ? modem.received() : QByteArray("(modem out of reach)");
    }
};

// Where the alarm goes: the peer on the far side of the program's channel.
enum class Peer { HayesModem, GsmModem, ModemManager, TapTerminal };

const QString kMobile = QStringLiteral("+447700900123");
const QString kPagerId = QStringLiteral("5551234");
const QString kTapService = QStringLiteral("ATDT5550100");
const QString kImei = QStringLiteral("861234560000017");

// The program over stored settings whose pages go to `peer`, the alarm after
// two failed checks, unattended.
struct ChannelWorld : ProgramWorld
{
    ScriptedPop3Server server;
    PtyModem hayes;
    PtyGsmModem gsm;
    PtyTapTerminal tap;

    ChannelWorld(Peer peer, const QString &alarmSequence)
    {
        ProgramSettingRecord stored = completeSettings();
        stored.COMPort = QString::number(kComPort);
        stored.NoMessages = QStringLiteral("1");
        stored.AlarmAfter = QStringLiteral("2");
        stored.AlarmSequence = alarmSequence;
        QString device;
        switch (peer) {
        case Peer::HayesModem:
            stored.PageSequence = kSequence;
            break;
        case Peer::GsmModem:
        case Peer::ModemManager:
            stored.PageChannel = QStringLiteral("SMS");
            stored.PageSequence.clear();
            stored.SmsNumber = kMobile;
            if (peer == Peer::ModemManager) {
                stored.COMPort.clear();
                stored.SmsModem = kImei;
            } else {
                device = gsm.devicePath();
            }
            break;
        case Peer::TapTerminal:
            stored.PageChannel = QStringLiteral("TAP");
            stored.PageSequence = kTapService;
            stored.PagerId = kPagerId;
            device = tap.devicePath();
            break;
        }
        if (!device.isEmpty())
            storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), device}});
        start({.stored = stored, .modem = peer == Peer::HayesModem ? &hayes : nullptr, .mailPort = server.port()});
    }

    void check()
    {
        program->CheckMailbox();
        QTRY_VERIFY(!program->mailCheck().isBusy());
    }
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Peer)

class tst_HeartbeatAlarm final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // ModemManager on a system bus of the test's own, before any program asks for that bus.
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_mm.busAddress().toLocal8Bit());
    }
    void init() { QVERIFY(m_mm.reset()); }

    void alarmOnTheChannel_data();
    void alarmOnTheChannel();
    void alarmOncePerRunOfFailures_data();
    void alarmOncePerRunOfFailures();
    void alarmPageThatFails_data();
    void alarmPageThatFails();
    void failedAlarmIsDueAgain();
    void failedPageCountsTowardsTheAlarm();

private:
    ModemManagerMock m_mm;
};

void tst_HeartbeatAlarm::alarmOnTheChannel_data()
{
    QTest::addColumn<Peer>("peer");
    // A sequence left from numeric pages must not make a GSM modem call.
    QTest::addColumn<QString>("alarmSequence");
    // The page for a mail is held first: refused for good by the network or
    // the paging service, then let through again.
    QTest::addColumn<bool>("held");
    QTest::newRow("numeric pager: the alarm sequence") << Peer::HayesModem << kAlarmSequence << false;
    QTest::newRow("SMS through a GSM modem, no alarm sequence") << Peer::GsmModem << QString() << false;
    QTest::newRow("SMS through a GSM modem, an alarm sequence left over, a page held")
        << Peer::GsmModem << kAlarmSequence << true;
    QTest::newRow("SMS through ModemManager, no alarm sequence") << Peer::ModemManager << QString() << false;
    QTest::newRow("TAP page, no alarm sequence") << Peer::TapTerminal << QString() << false;
    QTest::newRow("TAP page, a page held") << Peer::TapTerminal << QString() << true;
}

// Two failed checks page the alarm once, on the channel pages go out on,
// saying what failed and that mail is not being watched; a page held or
// owed does not keep it back, and the alarm leaves that page as it was.
void tst_HeartbeatAlarm::alarmOnTheChannel()
{
    QFETCH(const Peer, peer);
    QFETCH(const QString, alarmSequence);
    QFETCH(const bool, held);
    const QString modemPath =
        peer == Peer::ModemManager ? m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), kImei}}) : QString();
    ChannelWorld w(peer, alarmSequence);
    QVERIFY2(w.gsm.isValid() && w.tap.isValid(), "no pseudo-terminal");
    LogLines log("korvelle");

    std::optional<OwedPage> owed;
    if (held) {
        w.server.setMessages({TestMessage().from(QStringLiteral("boss@example.org")).subject(QStringLiteral("Down")).headers()});
        if (peer == Peer::GsmModem) {
            w.gsm.failMessage("+CMS ERROR: 1"); // number not in use
        } else {
            PtyTapTerminal::Script refusing;
            refusing.refuseBlock = 1; // "511 Invalid pager ID"
            w.tap.setScript(refusing);
        }
        w.check();
        owed = w.program->mailCheck().owedPages().owed();
        QVERIFY(owed);
        QVERIFY2(owed->held, qPrintable(owed->lastResult));
        // The network or the service would take a page now.
        w.gsm.failMessage({});
        w.tap.setScript({});
    }
    const qsizetype textsBefore = w.gsm.messages().size();
    const qsizetype tapPagesBefore = w.tap.pages().size();
    w.server.script("PASS", ScriptedPop3Server::Reply::error("-ERR [AUTH] failed"));
    if (!held)
        w.check();
    w.hayes.setReplies({ModemReply::ok(), ModemReply::ok()});
    w.check();

    const QString said =
        QStringLiteral("Quen Korvelle: 2 checks in a row failed; mail is not being watched (logon refused)");
    switch (peer) {
    case Peer::HayesModem:
        QVERIFY(w.hayes.sync());
        QCOMPARE(w.hayes.received(), kAlarmPage);
        break;
    case Peer::GsmModem: {
        QCOMPARE(w.gsm.messages().size(), textsBefore + 1);
        const QJsonObject text = gammuSubmitFields(QStringLiteral(DECODE_SMS_PDU), w.gsm.messages().constLast());
        QCOMPARE(text.value(QLatin1String("number")).toString(), kMobile);
        QCOMPARE(text.value(QLatin1String("text")).toString(), said);
        // A dial on a GSM modem is a voice call.
        for (const QByteArray &command : w.gsm.commands())
            QVERIFY2(!command.toUpper().startsWith("ATD"), command.constData());
        QVERIFY(w.gsm.isFree());
        break;
    }
    case Peer::ModemManager: {
        const QStringList creates = m_mm.history().filter(QStringLiteral("Create "));
        QCOMPARE(creates.size(), 1);
        QVERIFY2(creates.constFirst().startsWith(QStringLiteral("Create ") + modemPath)
                     && creates.constFirst().contains(QStringLiteral("'%1'").arg(kMobile))
                     && creates.constFirst().contains(QStringLiteral("'%1'").arg(said)),
                 qPrintable(creates.constFirst()));
        QCOMPARE(m_mm.history().filter(QStringLiteral("Send ")).size(), 1);
        break;
    }
    case Peer::TapTerminal:
        QCOMPARE(w.tap.pages().size(), tapPagesBefore + 1);
        QCOMPARE(w.tap.pages().constLast(), (PtyTapTerminal::Page{kPagerId.toLatin1(), said.toLatin1()}));
        QVERIFY(w.tap.commands().contains(kTapService.toLatin1()));
        break;
    }
    QVERIFY2(log.lines.contains(QStringLiteral("2 checks in a row failed, the last: logon refused; paging the alarm")),
             qPrintable(log.lines.join(u'\n')));
    QCOMPARE(log.lines.filter(QStringLiteral("alarm page")), QStringList());
    QCOMPARE(w.boxes.boxes.size(), 0);
    QVERIFY(!w.program->mailCheck().isBusy());

    // The alarm is a page of its own: the page held is still owed, as it was.
    const std::optional<OwedPage> after = w.program->mailCheck().owedPages().owed();
    QCOMPARE(after.has_value(), held);
    if (held) {
        QCOMPARE(after->attempts, owed->attempts);
        QCOMPARE(after->messages, owed->messages);
        QCOMPARE(after->text, owed->text);
        QVERIFY(!after->text.contains(QLatin1String("not being watched")));
    }
}

void tst_HeartbeatAlarm::alarmOncePerRunOfFailures_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("logon refused") << Fault::LogonRefused << "logon refused";
    QTest::newRow("connection refused") << Fault::ConnectionRefused << "cannot connect: ";
    QTest::newRow("keyring cannot give the password")
        << Fault::KeyringUnreadable << "the password for joe@127.0.0.1 could not be read from the keyring: ";
}

// Three failed checks page the alarm once; a fourth does not; a check that
// reads the mailbox ends the run, and three more failures page it again.
void tst_HeartbeatAlarm::alarmOncePerRunOfFailures()
{
    QFETCH(const Fault, fault);
    QFETCH(const QString, reason);
    World w(fault, QStringLiteral("1"), QStringLiteral("3"));
    LogLines log("korvelle");
    w.setFailing(true);

    QCOMPARE(w.check(), QByteArray());
    QCOMPARE(w.check(), QByteArray());
    w.modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    QCOMPARE(w.check(), kAlarmPage);
    QCOMPARE(w.check(), kAlarmPage);

    w.setFailing(false);
    QCOMPARE(w.check(), kAlarmPage); // an empty mailbox: nothing to page
    QCOMPARE(w.server.commands().mid(w.server.commands().size() - 4),
             (QList<QByteArray>{"USER joe", "PASS secret", "STAT", "QUIT"}));

    w.setFailing(true);
    QCOMPARE(w.check(), kAlarmPage);
    QCOMPARE(w.check(), kAlarmPage);
    w.modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    QCOMPARE(w.check(), kAlarmPage + kAlarmPage);

    // Unattended: the failures and the alarm show no box.
    QCOMPARE(w.boxes.boxes.size(), 0);
    QVERIFY(!w.program->mailCheck().isBusy());
    QVERIFY2(w.modem.isFree(), "the port was left open");
    const QString alarmLine =
        QStringLiteral("3 checks in a row failed, the last: ") + reason;
    QStringList heartbeat;
    for (const QString &line : std::as_const(log.lines)) {
        if (line.contains(QLatin1String("in a row")))
            heartbeat.append(line);
    }
    QCOMPARE(heartbeat.size(), 3);
    QVERIFY2(heartbeat[0].startsWith(alarmLine), qPrintable(heartbeat[0]));
    QCOMPARE(heartbeat[1], QStringLiteral("The mailbox was read again after 4 failed checks in a row"));
    QVERIFY2(heartbeat[2].startsWith(alarmLine), qPrintable(heartbeat[2]));
    for (const QString &line : std::as_const(log.everything))
        QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
}

void tst_HeartbeatAlarm::alarmPageThatFails_data()
{
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<bool>("boxed");
    QTest::newRow("unattended: logged only") << "1" << false;
    QTest::newRow("messages on: boxed as a page's failure is") << "0" << true;
}

// The alarm goes to a modem whose device has gone: its failure is logged, and
// shown only where messages are allowed.
void tst_HeartbeatAlarm::alarmPageThatFails()
{
    QFETCH(const QString, noMessages);
    QFETCH(const bool, boxed);
    World w(Fault::LogonRefused, noMessages, QStringLiteral("1"));
    const QString gone = w.home.path() + QStringLiteral("/no-modem");
    storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), gone}});
    w.program->LoadSetting();
    LogLines log("korvelle.program");
    w.setFailing(true);

    QCOMPARE(w.check(), QByteArray());

    QStringList boxes;
    for (const auto &box : std::as_const(w.boxes.boxes))
        boxes.append(box.text);
    if (boxed) {
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0], kLoginBox);
        QVERIFY2(boxes[1].contains(gone), qPrintable(boxes[1]));
    } else {
        QCOMPARE(boxes, QStringList());
    }
    const QStringList alarmLines = log.lines.filter(QStringLiteral("alarm page"));
    QCOMPARE(alarmLines.size(), 1);
    QVERIFY2(alarmLines[0].startsWith(QLatin1String("The alarm page after 1 failed check did not go out: "))
                 && alarmLines[0].contains(gone),
             qPrintable(alarmLines[0]));
    QVERIFY(!w.program->mailCheck().isBusy());
}

// An alarm page that did not go out is due again at the next failed check,
// until one goes out; then no more of it in that run.
void tst_HeartbeatAlarm::failedAlarmIsDueAgain()
{
    World w(Fault::LogonRefused, QStringLiteral("1"), QStringLiteral("1"));
    LogLines log("korvelle.program");
    w.setFailing(true);

    // The modem takes the probe and never finishes the dial.
    w.modem.setReplies({ModemReply::ok(), ModemReply::silence()});
    QVERIFY(w.check().contains(kAlarmSequence.toLatin1()));
    QCOMPARE(log.lines.filter(QStringLiteral("The alarm page after 1 failed check did not go out")).size(), 1);

    w.modem.clearRecord();
    w.modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    QCOMPARE(w.check(), kAlarmPage);

    w.modem.clearRecord();
    QCOMPARE(w.check(), QByteArray());
    QVERIFY(!w.program->mailCheck().isBusy());
}

// A check that read the mailbox but whose page did not go out counts as a
// failed check: a user who hears nothing is told by the alarm.
void tst_HeartbeatAlarm::failedPageCountsTowardsTheAlarm()
{
    World w(Fault::LogonRefused, QStringLiteral("1"), QStringLiteral("2"));
    LogLines log("korvelle.heartbeat");
    w.server.setMessages({"From: boss@example.org\r\nSubject: Down\r\n"});
    // No modem on the port: every page fails at once.
    storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), w.home.path() + QStringLiteral("/no-modem")}});
    w.program->LoadSetting();

    w.check();
    QCOMPARE(log.lines, QStringList());
    w.check(); // the page owed fails again
    QCOMPARE(log.lines.size(), 1);
    QVERIFY2(log.lines[0].startsWith(QLatin1String("2 checks in a row failed, the last: the page did not go out: ")),
             qPrintable(log.lines[0]));
    QVERIFY(w.program->mailCheck().owedPages().owed().has_value());
}

QTEST_MAIN(tst_HeartbeatAlarm)
#include "tst_HeartbeatAlarm.moc"
