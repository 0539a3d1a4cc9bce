// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Which failed pages wait for the settings, and when they are let go: the
// check over the real channels and their stand-ins (a GSM modem and a TAP
// terminal on ptys, ModemManager on a private bus), and the real program
// ended and started again over a settings file edited in between.

#include "ChannelPager.h"
#include "CheckWorld.h"
#include "ModemManagerMock.h"
#include "OwedPages.h"
#include "ProgramProcess.h"
#include "ProgramWorld.h"
#include "PtyGsmModem.h"
#include "PtyTapTerminal.h"
#include "StandInLimits.h"
#include "TestMessage.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

const QString kNumber = QStringLiteral("+4917012345678");
const QString kImei = QStringLiteral("861234560000017");
const QString kPagerId = QStringLiteral("5551234");

QByteArray mail(const QString &from, const QString &subject)
{
    return TestMessage().from(from).subject(subject).headers();
}

// The mailbox after the n-th mail came: each check finds one more.
QList<QByteArray> mailbox(int messages)
{
    const QList<QByteArray> all{mail(QStringLiteral("The Boss <boss@example.org>"), QStringLiteral("Server down")),
                                mail(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("Lunch")),
                                mail(QStringLiteral("Carl <carl@example.org>"), QStringLiteral("Disk full")),
                                mail(QStringLiteral("Dora <dora@example.org>"), QStringLiteral("Backup"))};
    return all.mid(0, messages);
}

// A check that pages through the real channels, whose modem is a stand-in:
// the GSM modem, ModemManager's modem or the TAP terminal, as the settings
// say. `calls()` counts what reached any of them; `texts()` the pages they took.
struct HeldWorld : ScriptedCheckWorld
{
    explicit HeldWorld(ModemManagerMock &mm) : mm(mm), channel(timings, mm.bus(), standInChannelLimits())
    {
        pager.through = &channel;
        terminal.setEscapeGuard(20ms);
        useSms();
    }
    void useSms()
    {
        settings.PageChannel = QStringLiteral("SMS");
        settings.PageSequence.clear();
        settings.SmsNumber = kNumber;
        settings.SmsModem.clear();
    }
    void useModemManager(int state = 8)
    {
        useSms();
        settings.SmsModem = kImei;
        modemPath = mm.addModem({{QStringLiteral("EquipmentIdentifier"), kImei}, {QStringLiteral("State"), state}});
    }
    // The modem ModemManager had is gone, and back ready (or in `state`).
    void replugModem(int state = 8)
    {
        QVERIFY(mm.removeModem(modemPath));
        modemPath = mm.addModem({{QStringLiteral("EquipmentIdentifier"), kImei}, {QStringLiteral("State"), state}});
    }
    void useTap()
    {
        settings.PageChannel = QStringLiteral("TAP");
        settings.PageSequence = QStringLiteral("ATDT5551234");
        settings.PagerId = kPagerId;
    }
    ModemPort port() const
    {
        return {4, settings.pageChannel() == PageChannel::Tap ? terminal.devicePath() : modem.devicePath()};
    }
    // One check over the mailbox after the n-th mail.
    CheckResult runWith(int messages)
    {
        server.setMessages(mailbox(messages));
        const CheckResult result = check.checkMailbox(settings, port());
        modem.sync();
        terminal.sync();
        return result;
    }
    qsizetype calls()
    {
        modem.sync();
        terminal.sync();
        return modem.received().size() + terminal.received().size() + mm.history().size();
    }
    // The GSM modem answers every message with `result`, or takes it and
    // every command again.
    void failMessages(const QByteArray &result)
    {
        modem.failMessage(result);
        m_messagesFrom = -1;
    }
    void healModem()
    {
        modem.clearFailures();
        modem.setRegistration({1});
        if (m_messagesFrom < 0)
            m_messagesFrom = modem.messages().size();
    }
    // ModemManager's next texts fail with the D-Bus error `name`, or go out.
    void failSends(const QString &name)
    {
        QVERIFY(mm.scriptSend(ModemManagerMock::Send::Fail, name));
        m_sendsFrom = -1;
    }
    void takeSends()
    {
        QVERIFY(mm.scriptSend(ModemManagerMock::Send::Sent));
        m_sendsFrom = mm.history().size();
    }
    qsizetype texts() const
    {
        const QStringList history = mm.history();
        const qsizetype sent =
            m_sendsFrom < 0 ? 0 : history.mid(m_sendsFrom).filter(QStringLiteral("Send ")).size();
        const qsizetype taken = m_messagesFrom < 0 ? 0 : modem.messages().size() - m_messagesFrom;
        return taken + terminal.pages().size() + sent;
    }
    std::optional<OwedPage> owed() { return check.owedPages().owed(); }
    QString told(const CheckResult &result) const
    {
        return result.record ? result.record->deliveries.join(u'\n') : QString();
    }

    ModemManagerMock &mm;
    ChannelPager channel;
    PtyGsmModem modem;
    PtyTapTerminal terminal;
    QString modemPath;

private:
    // The GSM modem's messages and ModemManager's Send calls from here on went out; -1: none does.
    qsizetype m_messagesFrom = 0;
    qsizetype m_sendsFrom = 0;
};

using Change = std::function<void(HeldWorld &)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_HeldPages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
        PtyGsmModem probe;
        QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
    }
    void init() { QVERIFY(m_mm.reset()); }

    void glitchThenHealthyModemPages_data();
    void glitchThenHealthyModemPages();
    void heldUntilItsSettingChanges_data();
    void heldUntilItsSettingChanges();
    void letGoOnceTheModemTakesIt_data();
    void letGoOnceTheModemTakesIt();
    void holdOfAnEarlierVersion_data();
    void holdOfAnEarlierVersion();
    void pagerIdCorrectedWhileStopped_data();
    void pagerIdCorrectedWhileStopped();
    void savingOtherSettingsKeepsThePinsHold();

private:
    ModemManagerMock m_mm;
};

void tst_HeldPages::glitchThenHealthyModemPages_data()
{
    QTest::addColumn<Change>("glitch");
    QTest::addColumn<Change>("heal");

    const Change healed = [](HeldWorld &w) { w.healModem(); };
    const auto failing = [](const QByteArray &command, const QByteArray &result) {
        return Change([command, result](HeldWorld &w) { w.modem.failCommand(command, result); });
    };
    QTest::newRow("registration: not searching")
        << Change([](HeldWorld &w) { w.modem.setRegistration({0}); }) << healed;
    QTest::newRow("registration: unknown") << Change([](HeldWorld &w) { w.modem.setRegistration({4}); }) << healed;
    QTest::newRow("registration: emergency only")
        << Change([](HeldWorld &w) { w.modem.setRegistration({8}); }) << healed;
    QTest::newRow("ERROR to PDU mode") << failing("AT+CMGF=0", "ERROR") << healed;
    QTest::newRow("ERROR to the registration") << failing("AT+CREG?", "ERROR") << healed;
    QTest::newRow("an unknown +CME code") << failing("AT+CPIN?", "+CME ERROR: 262") << healed;
    QTest::newRow("an unknown +CMS code")
        << Change([](HeldWorld &w) { w.failMessages("+CMS ERROR: 97"); }) << healed;
    QTest::newRow("+CME 3, operation not allowed") << failing("AT+CMGF=0", "+CME ERROR: 3") << healed;
    QTest::newRow("+CME 13, SIM failure") << failing("AT+CPIN?", "+CME ERROR: 13") << healed;
    QTest::newRow("ModemManager: the modem locked")
        << Change([](HeldWorld &w) { w.useModemManager(2); }) << Change([](HeldWorld &w) { w.replugModem(); });
    QTest::newRow("ModemManager: the modem failed")
        << Change([](HeldWorld &w) { w.useModemManager(-1); }) << Change([](HeldWorld &w) { w.replugModem(); });
    QTest::newRow("ModemManager: SIM failure on sending")
        << Change([](HeldWorld &w) {
               w.useModemManager();
               w.failSends(QStringLiteral("org.freedesktop.ModemManager1.Error.MobileEquipment.SimFailure"));
           })
        << Change([](HeldWorld &w) { w.takeSends(); });
    QTest::newRow("TAP: the logon refused once")
        << Change([](HeldWorld &w) {
               w.useTap();
               PtyTapTerminal::Script script;
               script.password = "not yet";
               w.terminal.setScript(script);
           })
        << Change([](HeldWorld &w) { w.terminal.setScript({}); });
}

// One brief answer a modem gives just after it started owes the page, and
// the next check, to a modem that works, sends it; every mail after it pages.
void tst_HeldPages::glitchThenHealthyModemPages()
{
    QFETCH(Change, glitch);
    QFETCH(Change, heal);
    HeldWorld w(m_mm);
    glitch(w);

    w.runWith(1);
    QCOMPARE(w.texts(), 0);
    QVERIFY(w.owed());
    QVERIFY2(!w.owed()->held, qPrintable(owedPageText(*w.owed())));

    heal(w);
    w.runWith(2);
    QVERIFY(w.texts() >= 1);
    QVERIFY(!w.owed());

    const qsizetype before = w.texts();
    w.runWith(3);
    QCOMPARE(w.texts(), before + 1);
    QVERIFY(!w.owed());
}

void tst_HeldPages::heldUntilItsSettingChanges_data()
{
    QTest::addColumn<Change>("fault");
    QTest::addColumn<Change>("otherChange"); // of a setting that does not hold the page
    QTest::addColumn<Change>("fix");
    QTest::addColumn<QString>("waitsFor");

    QTest::newRow("a wrong PIN")
        << Change([](HeldWorld &w) {
               w.modem.setPin("2580");
               w.settings.SimPin = QStringLiteral("1111");
           })
        << Change([](HeldWorld &w) { w.settings.SmsNumber = QStringLiteral("+4917099999999"); })
        << Change([](HeldWorld &w) { w.settings.SimPin = QStringLiteral("2580"); }) << "the SIM PIN";
    QTest::newRow("the SIM asks for a PIN, none set")
        << Change([](HeldWorld &w) { w.modem.setPin("2580"); })
        << Change([](HeldWorld &w) { w.settings.SmsParts = QStringLiteral("1"); })
        << Change([](HeldWorld &w) { w.settings.SimPin = QStringLiteral("2580"); }) << "the SIM PIN";
    QTest::newRow("the SIM asks for its PUK")
        << Change([](HeldWorld &w) {
               w.modem.setSimState("SIM PUK");
               w.settings.SimPin = QStringLiteral("1111");
           })
        << Change([](HeldWorld &w) { w.settings.ServiceCentre = QStringLiteral("+31624000000"); })
        << Change([](HeldWorld &w) {
               // Unblocked in a phone, with a new PIN.
               w.modem.setSimState("READY");
               w.settings.SimPin = QStringLiteral("2580");
           })
        << "the SIM PIN";
    QTest::newRow("a number the network does not know")
        << Change([](HeldWorld &w) { w.failMessages("+CMS ERROR: 1"); })
        << Change([](HeldWorld &w) { w.settings.SimPin = QStringLiteral("1234"); })
        << Change([](HeldWorld &w) {
               w.healModem();
               w.settings.SmsNumber = QStringLiteral("+4917099999999");
           })
        << "the mobile number";
    QTest::newRow("a number that is no telephone number")
        << Change([](HeldWorld &w) { w.settings.SmsNumber = QStringLiteral("0170-CALL-ME"); })
        << Change([](HeldWorld &w) { w.settings.SimPin = QStringLiteral("1234"); })
        << Change([](HeldWorld &w) { w.settings.SmsNumber = kNumber; }) << "the mobile number";
    QTest::newRow("ModemManager: a number the modem does not take")
        << Change([](HeldWorld &w) {
               w.useModemManager();
               w.failSends(QStringLiteral("org.freedesktop.ModemManager1.Error.MobileEquipment.InvalidDialString"));
           })
        << Change([](HeldWorld &w) { w.settings.ServiceCentre = QStringLiteral("+31624000000"); })
        << Change([](HeldWorld &w) {
               w.takeSends();
               w.settings.SmsNumber = QStringLiteral("+4917099999999");
           })
        << "the mobile number";
    QTest::newRow("TAP: the pager ID refused")
        << Change([](HeldWorld &w) {
               w.useTap();
               PtyTapTerminal::Script script;
               script.unknownPagerIds = {kPagerId.toLatin1()};
               w.terminal.setScript(script);
           })
        << Change([](HeldWorld &w) { w.settings.TapSpeed = QStringLiteral("2400"); })
        << Change([](HeldWorld &w) { w.settings.PagerId = QStringLiteral("5559876"); }) << "the pager ID";
}

// What no retry heals holds the page, and later mail joins it without a
// call; another setting changed changes nothing; the one that holds it
// changed lets it go at the next check.
void tst_HeldPages::heldUntilItsSettingChanges()
{
    QFETCH(Change, fault);
    QFETCH(Change, otherChange);
    QFETCH(Change, fix);
    QFETCH(QString, waitsFor);
    HeldWorld w(m_mm);
    fault(w);

    w.runWith(1);
    QVERIFY(w.owed());
    QVERIFY2(w.owed()->held, qPrintable(owedPageText(*w.owed())));
    QCOMPARE(w.texts(), 0);
    const qsizetype calls = w.calls();

    CheckResult result = w.runWith(2);
    QVERIFY2(w.told(result).contains(QStringLiteral("waits for %1 to change").arg(waitsFor)),
             qPrintable(w.told(result)));
    otherChange(w);
    result = w.runWith(3);
    QCOMPARE(w.calls(), calls);
    QVERIFY(w.owed()->held);
    QCOMPARE(w.owed()->messages, qint64(3));

    fix(w);
    result = w.runWith(3);
    QCOMPARE(w.texts(), 1);
    QVERIFY2(!w.owed(), qPrintable(w.told(result)));
    QVERIFY2(w.told(result).contains(QStringLiteral("changed since the page was held")), qPrintable(w.told(result)));
    if (w.settings.pageChannel() == PageChannel::Tap)
        QCOMPARE(w.terminal.pages().constFirst().pagerId, QByteArray("5559876"));
    // The PIN the card refused went to it once.
    QVERIFY(w.modem.commands().count("AT+CPIN=\"1111\"") <= 1);
}

void tst_HeldPages::letGoOnceTheModemTakesIt_data()
{
    QTest::addColumn<Change>("fault");
    QTest::addColumn<Change>("heal"); // of the stand-in alone: the settings stay

    QTest::newRow("a number the network did not know")
        << Change([](HeldWorld &w) { w.failMessages("+CMS ERROR: 1"); })
        << Change([](HeldWorld &w) { w.healModem(); });
    QTest::newRow("the SIM asked for a PIN, and asks no more")
        << Change([](HeldWorld &w) { w.modem.setPin("2580"); })
        << Change([](HeldWorld &w) { w.modem.setSimState("READY"); });
    QTest::newRow("TAP: the pager ID refused, then taken")
        << Change([](HeldWorld &w) {
               w.useTap();
               PtyTapTerminal::Script script;
               script.unknownPagerIds = {kPagerId.toLatin1()};
               w.terminal.setScript(script);
           })
        // The service has the subscriber now.
        << Change([](HeldWorld &w) { w.terminal.setScript({}); });
}

// A page that goes out (here the settings window's Test) with the value
// that held a page shows that the fault has healed: the held page goes at
// the next check, the settings unchanged.
void tst_HeldPages::letGoOnceTheModemTakesIt()
{
    QFETCH(Change, fault);
    QFETCH(Change, heal);
    HeldWorld w(m_mm);
    fault(w);
    w.runWith(1);
    QVERIFY(w.owed() && w.owed()->held);

    heal(w);
    const PageOutcome test = w.check.sendPage(pageRequestFor(w.settings, w.port(), QStringLiteral("Test")), false);
    QVERIFY2(test.sent(), qPrintable(test.description));
    QVERIFY(!w.owed()->held);

    w.runWith(1);
    QCOMPARE(w.texts(), 2);
    QVERIFY(!w.owed());
}

void tst_HeldPages::holdOfAnEarlierVersion_data()
{
    QTest::addColumn<QString>("lastResult");
    QTest::addColumn<bool>("stillHeld");

    QTest::newRow("a glitch it held: tried again") << "+CME ERROR: 3 (operation not allowed)" << false;
    QTest::newRow("registration it held: tried again") << "not on a network (registration state 0, not searching)"
                                                       << false;
    QTest::newRow("a wrong PIN: held under the PIN as it is now") << "+CME ERROR: 16 (wrong PIN)" << true;
    QTest::newRow("the PUK asked for: held the same") << "SIM asks for its PUK" << true;
}

// A file of an earlier version says that a page is held, not what holds it.
// What held it then was mostly what heals by itself: the page is tried
// again, unless it was a PIN, which the SIM may not be given again.
void tst_HeldPages::holdOfAnEarlierVersion()
{
    QFETCH(QString, lastResult);
    QFETCH(bool, stillHeld);
    HeldWorld w(m_mm);
    w.modem.setPin("2580");
    w.settings.SimPin = QStringLiteral("1111");
    OwedPage earlier{OwedPage::Kind::Mail, QStringLiteral("joe@127.0.0.1"), QDateTime::currentDateTimeUtc(), 1,
                     lastResult};
    earlier.text = QStringLiteral("Mail from The Boss: Server down");
    earlier.held = true;
    const QByteArray text = OwedPages::toText(earlier);
    QVERIFY(!text.contains("heldby"));
    QDir().mkpath(QFileInfo(OwedPages::defaultPath()).absolutePath());
    QFile file(OwedPages::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    w.check.setLastMailCount(1);

    if (!stillHeld)
        w.settings.SimPin = QStringLiteral("2580");
    w.runWith(1);
    if (!stillHeld) {
        QCOMPARE(w.texts(), 1);
        QVERIFY(!w.owed());
        return;
    }
    // Nothing went to the SIM; what holds it is written down now.
    QVERIFY(!w.modem.commands().contains("AT+CPIN=\"1111\""));
    QCOMPARE(w.texts(), 0);
    QVERIFY(OwedPages().owed()->hold);
    QCOMPARE(OwedPages().owed()->hold->setting, HeldBy::SimPin);

    w.settings.SimPin = QStringLiteral("2580");
    w.runWith(1);
    QCOMPARE(w.texts(), 1);
    QVERIFY(!w.owed());
}

void tst_HeldPages::pagerIdCorrectedWhileStopped_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("corrected");
    QTest::newRow("SIGTERM, the ID corrected") << int(SIGTERM) << true;
    QTest::newRow("SIGKILL, the ID corrected") << int(SIGKILL) << true;
    QTest::newRow("SIGTERM, the ID as it was: still held") << int(SIGTERM) << false;
}

// The real program holds a page for a pager ID the paging service refused;
// it is ended, the settings file is corrected by hand, and the next run
// sends the page with the new ID at its first check.
void tst_HeldPages::pagerIdCorrectedWhileStopped()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, corrected);
    TestHome home;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    PtyTapTerminal terminal;
    QVERIFY2(terminal.isValid(), qPrintable(terminal.errorString()));
    PtyTapTerminal::Script refusing;
    refusing.unknownPagerIds = {kPagerId.toLatin1()};
    terminal.setScript(refusing);

    ProgramSettingRecord settings = completeSettings();
    settings.COMPort = QStringLiteral("4");
    settings.PageChannel = QStringLiteral("TAP");
    settings.PageSequence = QStringLiteral("ATDT5551234");
    settings.PagerId = kPagerId;
    settings.Interval = QStringLiteral("1");
    settings.NoMessages = QStringLiteral("1");
    // No alarm after the checks that fail while the page is held: nothing but
    // the page may call the terminal.
    settings.AlarmAfter = QStringLiteral("0");
    storeValues(storedForm(settings));
    storeValues({{QStringLiteral("Ports/COM4"), terminal.devicePath()}});

    ScriptedPop3Server server;
    server.setMessages(mailbox(1));
    server.setUniqueIds({"m1"});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("KORVELLE_POP3_PORT"), QString::number(server.port()));
    environment.insert(QStringLiteral("KORVELLE_CHECK_TICK_MS"), QStringLiteral("200"));
    const QString held = QStringLiteral("waits for the pager ID to change");
    {
        ProgramProcess program(QStringLiteral(PROGRAM_FILE), environment);
        QTRY_VERIFY_WITH_TIMEOUT(OwedPages().owed() && OwedPages().owed()->held, 30'000);
        // Later mail joins it without a call.
        terminal.sync();
        const QByteArray called = terminal.received();
        server.setMessages(mailbox(2));
        server.setUniqueIds({"m1", "m2"});
        QTRY_VERIFY_WITH_TIMEOUT(OwedPages().owed()->messages == 2, 20'000);
        QVERIFY(program.waitFor(held, 20'000));
        terminal.sync();
        QCOMPARE(terminal.received(), called);
        QCOMPARE(::kill(pid_t(program.process().processId()), signalNumber), 0);
        QVERIFY(program.process().waitForFinished(10'000));
    }
    QVERIFY(terminal.pages().isEmpty());
    if (corrected)
        storeValues({{QStringLiteral("PagerId"), QStringLiteral("5559876")}});

    ProgramProcess again(QStringLiteral(PROGRAM_FILE), environment);
    if (!corrected) {
        // Checks go by and call nobody.
        QVERIFY(again.waitFor(held, 20'000));
        QTRY_VERIFY_WITH_TIMEOUT(again.output().count(held) >= 3, 20'000);
        terminal.sync();
        QVERIFY(terminal.pages().isEmpty());
        QVERIFY(OwedPages().owed()->held);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(terminal.pages().size(), 1, 30'000);
    QCOMPARE(terminal.pages().constFirst().pagerId, QByteArray("5559876"));
    QVERIFY2(terminal.pages().constFirst().text.startsWith("Mail from The Boss: Server down (+1 more)"),
             terminal.pages().constFirst().text.constData());
    QTRY_VERIFY_WITH_TIMEOUT(!OwedPages().owed(), 10'000);
    QVERIFY(again.output().contains(QStringLiteral("The pager ID changed since the page was held")));
}

// The settings window saves what the user changed: another setting than the
// PIN lets no page held by the PIN go (that would give the SIM the PIN it
// refused once more); the PIN corrected does, and the next check pages.
void tst_HeldPages::savingOtherSettingsKeepsThePinsHold()
{
    ScriptedPop3Server server;
    server.setMessages(mailbox(1));
    PtyGsmModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    modem.setPin("2580");
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QStringLiteral("4");
    stored.PageChannel = QStringLiteral("SMS");
    stored.PageSequence.clear();
    stored.SmsNumber = kNumber;
    stored.SimPin = QStringLiteral("1111");
    stored.Interval = QStringLiteral("60"); // the test's own checks only
    ProgramWorld w;
    storeValues({{QStringLiteral("Ports/COM4"), modem.devicePath()}});
    Program &program = w.start({.stored = stored, .mailPort = server.port()});
    Ui::frmKorvelle &ui = program.mainWindow().controls();
    const auto check = [&] {
        program.CheckMailbox();
        QTRY_VERIFY_WITH_TIMEOUT(!program.mailCheck().isBusy(), 20'000);
        QVERIFY(modem.sync());
    };
    const auto save = [&](QLineEdit *field, const QString &text) {
        QVERIFY(w.open());
        field->setText(text);
        ui.cmdOK->click();
        QVERIFY(!program.mainWindow().isVisible());
    };

    check();
    QVERIFY(program.mailCheck().owedPages().owed()->held);
    save(ui.txtSmsParts, QStringLiteral("1"));
    server.setMessages(mailbox(2));
    check();
    QCOMPARE(modem.commands().count("AT+CPIN=\"1111\""), 1);
    QVERIFY(program.mailCheck().owedPages().owed()->held);

    save(ui.txtSimPin, QStringLiteral("2580"));
    check();
    QCOMPARE(modem.messages().size(), 1);
    QVERIFY(!program.mailCheck().owedPages().owed());
    QCOMPARE(modem.commands().count("AT+CPIN=\"1111\""), 1);
}

QTEST_MAIN(tst_HeldPages)
#include "tst_HeldPages.moc"
