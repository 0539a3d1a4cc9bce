// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The Modem tab on each page channel, through the program as it runs: what
// it shows of the settings and hands back, what it refuses, the Test page
// it asks the pager for, and the modems ModemManager (a python3-dbusmock
// stand-in on a bus of the test's own) offers to send texts through.

#include "ModemManagerMock.h"
#include "ProgramWorld.h"
#include "Scrambler.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
const QString kImei = QStringLiteral("861234560000017");
const QString kOtherImei = QStringLiteral("355555000000123");
const QString kPortModem = QStringLiteral("The modem on the COM port");

ProgramSettingRecord onChannel(PageChannel channel)
{
    ProgramSettingRecord record = completeSettings();
    record.PageChannel = pageChannelText(channel);
    if (channel == PageChannel::Sms)
        record.SmsNumber = QStringLiteral("+4917012345678");
    if (channel == PageChannel::Tap) {
        record.PageSequence = QStringLiteral("ATDT5551234");
        record.PagerId = QStringLiteral("1234567");
    }
    return record;
}

QVariantMap modem(const QString &manufacturer, const QString &model, const QString &port, const QString &imei)
{
    return {{QStringLiteral("Manufacturer"), manufacturer},
            {QStringLiteral("Model"), model},
            {QStringLiteral("PrimaryPort"), port},
            {QStringLiteral("EquipmentIdentifier"), imei}};
}

// A page as a line a table can state.
QString described(const PageRequest &request)
{
    switch (request.channel) {
    case PageChannel::Numeric:
        return QStringLiteral("numeric %1 on %2").arg(request.sequence, request.port.device);
    case PageChannel::Sms:
        return QStringLiteral("SMS to %1, PIN '%2', centre '%3', %4 parts, modem '%5', on '%6': %7")
            .arg(request.number, request.simPin, request.serviceCentre)
            .arg(request.parts)
            .arg(request.modemManagerModem, request.port.device, request.text);
    case PageChannel::Tap:
        return QStringLiteral("TAP to %1 at %2 baud, password '%3', dialling %4 on %5: %6")
            .arg(request.pagerId)
            .arg(request.speed)
            .arg(request.password, request.sequence, request.port.device, request.text);
    }
    return {};
}

// The settings window's world, with the modems Send Through offers.
struct World : SettingsWindowWorld
{
    using SettingsWindowWorld::SettingsWindowWorld;

    QStringList modemEntries() const
    {
        QStringList entries;
        for (int i = 0; i < ui->cboSmsModem->count(); ++i)
            entries.append(ui->cboSmsModem->itemText(i));
        return entries;
    }
};

} // namespace

Q_DECLARE_METATYPE(ProgramSettingRecord)

class tst_ModemTab final : public QObject
{
    Q_OBJECT

private:
    ModemManagerMock m_mm;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
        // Before the program first asks the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_mm.busAddress().toLocal8Bit());
    }
    void init() { QVERIFY2(m_mm.reset(), qPrintable(m_mm.error())); }

    void roundTrip_data();
    void roundTrip();
    void aFileFromBeforeChannelsPagesNumerically();
    void fieldCheck_data();
    void fieldCheck();
    void keyFilters_data();
    void keyFilters();
    void testPage_data();
    void testPage();
    void sendThroughOffersModemManagersModems();
    void modemManagerIsAskedOnlyForTexts();
};

void tst_ModemTab::roundTrip_data()
{
    QTest::addColumn<ProgramSettingRecord>("record");
    QTest::addColumn<bool>("asShown"); // every value is one the window's boxes show as it stands
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("modem");
    QTest::addColumn<QString>("speed");

    const QString numeric = pageChannelName(PageChannel::Numeric);
    QTest::newRow("numeric") << completeSettings() << true << numeric << kPortModem << "1200";

    ProgramSettingRecord sms = onChannel(PageChannel::Sms);
    sms.SimPin = QStringLiteral("1234");
    sms.ServiceCentre = QStringLiteral("+491722270333");
    sms.SmsParts = QStringLiteral("5");
    sms.PageTemplate = QStringLiteral("{count} new, last from {address}");
    sms.Notices = QStringLiteral("0");
    QTest::newRow("SMS through the modem on the port")
        << sms << true << pageChannelName(PageChannel::Sms) << kPortModem << "1200";
    sms.SmsModem = kImei;
    QTest::newRow("SMS through a ModemManager modem not found now")
        << sms << true << pageChannelName(PageChannel::Sms) << "Modem " + kImei + " (not found now)" << "1200";

    ProgramSettingRecord tap = onChannel(PageChannel::Tap);
    tap.TapSpeed = QStringLiteral("300");
    tap.TapPassword = QStringLiteral("pass word!");
    QTest::newRow("TAP at 300 baud with a password")
        << tap << true << pageChannelName(PageChannel::Tap) << kPortModem << "300";

    // What the boxes show is what the values mean; the values stay as they were.
    ProgramSettingRecord edited = completeSettings();
    edited.PageChannel = QStringLiteral("sms");
    edited.TapSpeed = QStringLiteral("9600");
    edited.SmsModem = QStringLiteral(" ") + kImei + QStringLiteral(" ");
    edited.SmsParts = QStringLiteral("x");
    edited.SmsNumber = QStringLiteral("0170 123");
    edited.Notices = QStringLiteral("yes");
    // The speed shows as tapSpeed() reads it.
    QTest::newRow("hand-edited values") << edited << false << numeric << "Modem " + kImei + " (not found now)"
                                        << QString();
}

// What the window shows of a record comes back from it as it was.
void tst_ModemTab::roundTrip()
{
    QFETCH(const ProgramSettingRecord, record);
    QFETCH(const bool, asShown);
    QFETCH(const QString, channel);
    QFETCH(const QString, modem);
    QFETCH(const QString, speed);
    World w(completeSettings());

    w.window->showSettings(record, false);

    QCOMPARE(w.window->edited(record), record);
    QCOMPARE(w.ui->cboPageChannel->currentText(), channel);
    QCOMPARE(w.ui->cboSmsModem->currentText(), modem);
    QCOMPARE(w.ui->cboTapSpeed->currentText(), speed.isEmpty() ? QString::number(record.tapSpeed()) : speed);
    QCOMPARE(w.ui->chkNotices->isChecked(), record.notices());
    QWidget *const page = record.pageChannel() == PageChannel::Sms ? w.ui->pageSms
        : record.pageChannel() == PageChannel::Tap                 ? w.ui->pageTap
                                                                   : w.ui->pageNumeric;
    QCOMPARE(w.ui->stkChannel->currentWidget(), page);
    QCOMPARE(w.ui->txtPageTemplate->isEnabled(), record.pageChannel() != PageChannel::Numeric);
    QCOMPARE(w.ui->txtPageSequence->isEnabled(), record.pageChannel() != PageChannel::Sms);
    if (asShown) {
        // Carried by the window itself, not by the record it was given.
        ProgramSettingRecord other = ProgramSettingRecord::defaults();
        for (const SettingRule &rule : ProgramSettingRecord::rules()) {
            if (QByteArray(rule.name) == "SenderFilter" || QByteArray(rule.name) == "SubjectFilter")
                other.*rule.field = record.*rule.field; // the option buttons report these as they are chosen
        }
        QCOMPARE(w.window->edited(other), record);
    }
}

void tst_ModemTab::aFileFromBeforeChannelsPagesNumerically()
{
    World w(completeSettings());
    {
        // What an earlier version saved: none of the channels' values.
        QSettings file(SettingsStore::filePath(), QSettings::IniFormat);
        for (const char *name : {"PageChannel", "PageTemplate", "SmsNumber", "SimPin", "SimPinInKeyring",
                                 "ServiceCentre", "SmsParts", "SmsModem", "TapSpeed", "PagerId", "TapPassword",
                                 "Notices"})
            file.remove(QLatin1String(name));
    }
    QVERIFY(!w.storedFile().contains("PageChannel"));
    w.restartProgram();
    QVERIFY(w.program->settings().isComplete());
    QVERIFY(w.open());

    QCOMPARE(w.ui->cboPageChannel->currentText(), QStringLiteral("Numeric page (dial sequence)"));
    QCOMPARE(w.ui->stkChannel->currentWidget(), w.ui->pageNumeric);
    QVERIFY(!w.ui->txtPageTemplate->isEnabled());
    w.ui->cmdTest->click();

    QCOMPARE(w.pager.sequences, QStringList{QStringLiteral("ATDT555,,,,*777**,")});
    QCOMPARE(w.pager.requests.size(), 1);
    QCOMPARE(w.pager.requests[0].channel, PageChannel::Numeric);
    QCOMPARE(w.program->settings().pageChannel(), PageChannel::Numeric);
}

void tst_ModemTab::fieldCheck_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("text"); // empty: OK saves

    const int numeric = int(PageChannel::Numeric);
    const int sms = int(PageChannel::Sms);
    const int tap = int(PageChannel::Tap);
    const QString number = QStringLiteral("Mobile Number must be a telephone number: 3 to 20 digits, or + and 3 to "
                                          "15 digits for an international number.");
    const QString pin = QStringLiteral("SIM PIN must be 4 to 8 digits, or empty when the SIM card asks for none.");
    const QString centre = QStringLiteral("Service Centre must be a telephone number: 3 to 20 digits, or + and 3 to "
                                          "15 digits for an international number.\r\nLeave it empty to use the one "
                                          "stored on the SIM card.");
    const QString parts =
        QStringLiteral("The number of parts a long text may be sent in must be a whole number from 1 to 10.");
    const QString pagerId = QStringLiteral("Pager ID must be letters and digits, 16 at most.");
    const QString password = QStringLiteral("Service Password must be at most 16 letters, digits or signs of plain "
                                            "ASCII, or empty when the paging service asks for none.");

    QTest::newRow("SMS: no number") << sms << "txtSmsNumber" << "" << "Mobile Number cannot be blank.";
    QTest::newRow("SMS: letters in the number") << sms << "txtSmsNumber" << "0170abc" << number;
    QTest::newRow("SMS: blanks inside the number") << sms << "txtSmsNumber" << "+49 170 1234567" << number;
    QTest::newRow("SMS: two digits") << sms << "txtSmsNumber" << "12" << number;
    QTest::newRow("SMS: 16 digits after +") << sms << "txtSmsNumber" << "+1234567890123456" << number;
    QTest::newRow("SMS: 21 digits") << sms << "txtSmsNumber" << "123456789012345678901" << number;
    QTest::newRow("SMS: blanks around the number pass") << sms << "txtSmsNumber" << " +4917012345678 " << "";
    QTest::newRow("SMS: a short code passes") << sms << "txtSmsNumber" << "112" << "";
    QTest::newRow("SMS: PIN of 3 digits") << sms << "txtSimPin" << "123" << pin;
    QTest::newRow("SMS: PIN of 9 digits") << sms << "txtSimPin" << "123456789" << pin;
    QTest::newRow("SMS: PIN with a letter") << sms << "txtSimPin" << "12a4" << pin;
    QTest::newRow("SMS: PIN of 8 digits passes") << sms << "txtSimPin" << "12345678" << "";
    QTest::newRow("SMS: service centre with letters") << sms << "txtServiceCentre" << "centre" << centre;
    QTest::newRow("SMS: service centre passes") << sms << "txtServiceCentre" << "+491722270333" << "";
    QTest::newRow("SMS: no parts") << sms << "txtSmsParts" << "" << parts;
    QTest::newRow("SMS: 0 parts") << sms << "txtSmsParts" << "0" << parts;
    QTest::newRow("SMS: 11 parts") << sms << "txtSmsParts" << "11" << parts;
    QTest::newRow("SMS: 10 parts pass") << sms << "txtSmsParts" << "10" << "";
    QTest::newRow("SMS: no page text") << sms << "txtPageTemplate" << "" << "Page Text cannot be blank.";
    QTest::newRow("SMS: no paging sequence needed") << sms << "txtPageSequence" << "" << "";
    QTest::newRow("SMS: a sequence the modem cannot take is not its business")
        << sms << "txtPageSequence" << "ATDT555\r1" << "";
    QTest::newRow("TAP: no pager ID") << tap << "txtPagerId" << "" << "Pager ID cannot be blank.";
    QTest::newRow("TAP: a blank in the pager ID") << tap << "txtPagerId" << "12 34" << pagerId;
    QTest::newRow("TAP: a dash in the pager ID") << tap << "txtPagerId" << "ID-1" << pagerId;
    QTest::newRow("TAP: 17 characters of pager ID") << tap << "txtPagerId" << "12345678901234567" << pagerId;
    QTest::newRow("TAP: letters and digits pass") << tap << "txtPagerId" << "ABC123" << "";
    QTest::newRow("TAP: no paging sequence")
        << tap << "txtPageSequence" << "" << "Paging Sequence cannot be blank.";
    QTest::newRow("TAP: a sequence the modem cannot take")
        << tap << "txtPageSequence" << "ATDT555\r1"
        << "Paging Sequence cannot be sent to the modem: it holds a line break.";
    QTest::newRow("TAP: no page text") << tap << "txtPageTemplate" << "" << "Page Text cannot be blank.";
    QTest::newRow("TAP: an accent in the password") << tap << "txtTapPassword" << "p\u00e4ss" << password;
    QTest::newRow("TAP: 17 characters of password") << tap << "txtTapPassword" << "12345678901234567" << password;
    QTest::newRow("TAP: signs in the password pass") << tap << "txtTapPassword" << "pass word!" << "";
    QTest::newRow("numeric: no page text needed") << numeric << "txtPageTemplate" << "" << "";
    QTest::newRow("numeric: the text channels' fields are not its business")
        << numeric << "txtSmsNumber" << "abc" << "";
}

// A field the channel cannot use stops OK: its box, the Modem tab in
// front with the focus in the field, nothing saved.
void tst_ModemTab::fieldCheck()
{
    QFETCH(const int, channel);
    QFETCH(const QString, field);
    QFETCH(const QString, entered);
    QFETCH(const QString, text);
    const QString setting = field.mid(3);
    const auto rules = ProgramSettingRecord::rules();
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const SettingRule &r) { return QLatin1String(r.name) == setting; });
    QVERIFY(rule != rules.end());
    World w(onChannel(PageChannel(channel)));
    QLineEdit *edit = w.window->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // What the key filter keeps out comes from a hand-edited file.
    const bool fromFile = edit->validator() && !entered.isEmpty();
    if (fromFile) {
        storeValues({{setting, rule->scrambled ? scrambleText(entered) : entered}});
        w.restartProgram();
        edit = w.window->findChild<QLineEdit *>(field);
    }
    QVERIFY(w.open());
    QCOMPARE(w.boxes.boxes.size(), 0);
    const QByteArray before = w.storedFile();
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::GeneralTab);
    if (!fromFile)
        edit->setText(entered);
    QCOMPARE(edit->text(), entered);

    w.ui->cmdOK->click();

    if (text.isEmpty()) {
        QCOMPARE(w.boxes.boxes.size(), 0);
        QVERIFY(!w.window->isVisible());
        // Saved as it stands.
        QCOMPARE(w.program->settings().*rule->field, entered);
        if (!rule->scrambled)
            QCOMPARE(w.stored(setting), entered);
        return;
    }
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, text);
    QCOMPARE(w.boxes.boxes[0].title, kTitle);
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Exclamation);
    QCOMPARE(w.ui->tabSetting->currentIndex(), int(frmKorvelle::ModemTab));
    QCOMPARE(w.focused(), field);
    QCOMPARE(w.storedFile(), before);
    QVERIFY(w.window->isVisible());
}

void tst_ModemTab::keyFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result");
    QTest::newRow("mobile number: the blanks of a pasted number drop out")
        << "txtSmsNumber" << "" << "+49 170 1234567" << "+491701234567";
    QTest::newRow("mobile number: letters drop out") << "txtSmsNumber" << "0170abc1" << QString() << "01701";
    QTest::newRow("service centre: as the number") << "txtServiceCentre" << "+49 172" << QString() << "+49172";
    QTest::newRow("SIM PIN: digits, eight of them") << "txtSimPin" << "12a345 6789" << QString() << "12345678";
    QTest::newRow("parts: digits, two of them") << "txtSmsParts" << "1x23" << QString() << "12";
    QTest::newRow("pager ID: letters and digits, sixteen of them")
        << "txtPagerId" << "ab-12 3CDEFGHIJKLMNOPQ" << QString() << "ab123CDEFGHIJKLM";
}

void tst_ModemTab::keyFilters()
{
    QFETCH(const QString, field);
    QFETCH(const QString, typed);
    QFETCH(const QString, pasted);
    QFETCH(const QString, result);
    World w(onChannel(field == QLatin1String("txtPagerId") ? PageChannel::Tap : PageChannel::Sms));
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::ModemTab);
    QLineEdit *const edit = w.window->findChild<QLineEdit *>(field);
    edit->clear();
    edit->setFocus();

    QTest::keyClicks(edit, typed);
    if (!pasted.isNull()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }

    QCOMPARE(edit->text(), result);
}

void tst_ModemTab::testPage_data()
{
    QTest::addColumn<ProgramSettingRecord>("stored");
    QTest::addColumn<bool>("fails");    // the pager answers with a failure
    QTest::addColumn<QString>("page");  // the page the pager was asked for; empty: none
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("focus"); // where a refusal leaves the focus

    const QString program = QStringLiteral("Quen Korvelle");
    const QString text = QStringLiteral("Quen Korvelle test page");
    QTest::newRow("numeric: the paging sequence")
        << completeSettings() << false << "numeric ATDT555,,,,*777**, on /dev/ttyS0"
        << "Testing of the Modem and Paging Sequence has completed.\r\nIf your Pager does not display the correct "
           "message, click\r\nHelp for assistance."
        << kTitle << QString();

    ProgramSettingRecord sms = onChannel(PageChannel::Sms);
    sms.SimPin = QStringLiteral("1234");
    sms.ServiceCentre = QStringLiteral(" +491722270333 ");
    sms.SmsParts = QStringLiteral("5");
    const QString smsSent = QStringLiteral("The test text message has gone out to the Mobile Number.\r\nIf it does "
                                           "not arrive within a few minutes, click\r\nHelp for assistance.");
    QTest::newRow("SMS through the modem on the port")
        << sms << false
        << "SMS to +4917012345678, PIN '1234', centre '+491722270333', 5 parts, modem '', on '/dev/ttyS0': " + text
        << smsSent << kTitle << QString();
    ProgramSettingRecord mm = sms;
    mm.SmsModem = kImei;
    mm.COMPort.clear();
    QTest::newRow("SMS through ModemManager needs no port")
        << mm << false
        << "SMS to +4917012345678, PIN '1234', centre '+491722270333', 5 parts, modem '" + kImei + "', on '': " + text
        << smsSent << kTitle << QString();
    QTest::newRow("SMS that does not go out: the pager's box, no completion")
        << sms << true
        << "SMS to +4917012345678, PIN '1234', centre '+491722270333', 5 parts, modem '', on '/dev/ttyS0': " + text
        << "The SIM card refused the PIN." << kTitle << QString();
    ProgramSettingRecord noNumber = sms;
    noNumber.SmsNumber.clear();
    noNumber.PageSequence.clear();
    QTest::newRow("SMS without a number") << noNumber << false << QString() << "Mobile Number cannot be blank."
                                          << program << "txtSmsNumber";
    ProgramSettingRecord noPort = sms;
    noPort.COMPort.clear();
    QTest::newRow("SMS on the port's modem without a port")
        << noPort << false << QString() << "Modem COM Port cannot be blank." << program << "txtCOMPort";
    ProgramSettingRecord shortPin = sms;
    shortPin.SimPin = QStringLiteral("12");
    QTest::newRow("SMS with a PIN the SIM cannot take")
        << shortPin << false << QString()
        << "SIM PIN must be 4 to 8 digits, or empty when the SIM card asks for none." << program << "txtSimPin";

    ProgramSettingRecord tap = onChannel(PageChannel::Tap);
    tap.TapSpeed = QStringLiteral("2400");
    tap.TapPassword = QStringLiteral("pw");
    QTest::newRow("TAP")
        << tap << false << "TAP to 1234567 at 2400 baud, password 'pw', dialling ATDT5551234 on /dev/ttyS0: " + text
        << "The paging service has taken the test page.\r\nIf your Pager does not display it, click\r\nHelp for "
           "assistance."
        << kTitle << QString();
    ProgramSettingRecord noId = tap;
    noId.PagerId.clear();
    QTest::newRow("TAP without a pager ID")
        << noId << false << QString() << "Pager ID cannot be blank." << program << "txtPagerId";
    ProgramSettingRecord noSequence = tap;
    noSequence.PageSequence.clear();
    QTest::newRow("TAP without the sequence that dials the service")
        << noSequence << false << QString() << "Paging Sequence cannot be blank." << program << "txtPageSequence";
}

// Test asks the pager for a page on the channel shown, with the tab's
// values as they stand, in force but not saved.
void tst_ModemTab::testPage()
{
    QFETCH(const ProgramSettingRecord, stored);
    QFETCH(const bool, fails);
    QFETCH(const QString, page);
    QFETCH(const QString, box);
    QFETCH(const QString, title);
    QFETCH(const QString, focus);
    World w(completeSettings());
    QVERIFY(w.open());
    // Shown unsaved, as the user would have typed them.
    w.window->showSettings(stored, false);
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::ModemTab);
    const QByteArray before = w.storedFile();
    if (fails) {
        w.pager.outcome = {PageOutcome::Result::TextFailed, 0, QStringLiteral("The SIM card refused the PIN.")};
        w.pager.outcome.failure = QStringLiteral("PIN refused");
        w.pager.outcome.transient = false;
    }
    bool enabledDuringPage = true;
    w.pager.duringPage = [&] { enabledDuringPage = w.window->isEnabled(); };

    w.ui->cmdTest->click();

    QStringList asked;
    for (const PageRequest &request : std::as_const(w.pager.requests))
        asked.append(described(request));
    QCOMPARE(asked, page.isEmpty() ? QStringList() : QStringList{page});
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, box);
    QCOMPARE(w.boxes.boxes[0].title, title);
    QVERIFY(w.window->isEnabled());
    QCOMPARE(w.storedFile(), before);
    if (page.isEmpty()) {
        QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::None);
        QCOMPARE(w.focused(), focus);
        return;
    }
    QVERIFY(!enabledDuringPage);
    QCOMPARE(w.program->settings().PageChannel, stored.PageChannel);
    QCOMPARE(w.program->settings().SimPin, stored.SimPin);
}

// "Send Through" offers the modems ModemManager runs when the window opens
// and on Refresh; the modem chosen stays, found or not, and nothing is
// said when ModemManager is gone.
void tst_ModemTab::sendThroughOffersModemManagersModems()
{
    QVERIFY(!m_mm.addModem(modem(QStringLiteral("Quectel"), QStringLiteral("EC25"), QStringLiteral("ttyUSB2"), kImei))
                 .isEmpty());
    ProgramSettingRecord stored = onChannel(PageChannel::Sms);
    stored.SmsModem = kOtherImei;
    World w(stored);
    QVERIFY(w.open());
    const QString quectel = QStringLiteral("Quectel EC25 (ttyUSB2)");
    const QString notFound = "Modem " + kOtherImei + " (not found now)";
    QTRY_COMPARE(w.modemEntries(), (QStringList{kPortModem, quectel, notFound}));
    QCOMPARE(w.ui->cboSmsModem->currentText(), notFound);

    // Plugged in now: Refresh finds it, the one stored among them.
    QVERIFY(!m_mm.addModem(modem(QStringLiteral("huawei"), QStringLiteral("huawei E3372"), QStringLiteral("ttyUSB0"),
                                 kOtherImei))
                 .isEmpty());
    w.ui->cmdRefreshModems->click();
    const QString huawei = QStringLiteral("huawei E3372 (ttyUSB0)");
    QCOMPARE(w.modemEntries(), (QStringList{kPortModem, quectel, huawei}));
    QCOMPARE(w.ui->cboSmsModem->currentText(), huawei);

    w.ui->cboSmsModem->setCurrentIndex(1);
    m_mm.stopModemManager();
    const auto restart = qScopeGuard([this] { QVERIFY(m_mm.startModemManager()); });
    w.ui->cmdRefreshModems->click();
    QCOMPARE(w.modemEntries(), (QStringList{kPortModem, "Modem " + kImei + " (not found now)"}));
    QVERIFY(w.ui->cmdRefreshModems->isEnabled());

    w.ui->cmdOK->click();
    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(w.stored(QStringLiteral("SmsModem")), kImei);
}

// Asking may start ModemManager, which then probes the serial ports: a
// numeric pager's modem is left alone until the SMS channel is chosen.
void tst_ModemTab::modemManagerIsAskedOnlyForTexts()
{
    QVERIFY(!m_mm.addModem(modem(QStringLiteral("Quectel"), QStringLiteral("EC25"), QStringLiteral("ttyUSB2"), kImei))
                 .isEmpty());
    World w(completeSettings());
    QVERIFY(w.open());
    QCoreApplication::processEvents();
    QCOMPARE(w.modemEntries(), QStringList{kPortModem});

    w.ui->cboPageChannel->setCurrentIndex(w.ui->cboPageChannel->findText(pageChannelName(PageChannel::Sms)));
    QTRY_COMPARE(w.modemEntries(), (QStringList{kPortModem, QStringLiteral("Quectel EC25 (ttyUSB2)")}));
    QVERIFY(w.boxes.boxes.isEmpty());
}

QTEST_MAIN(tst_ModemTab)
#include "tst_modemtab.moc"
