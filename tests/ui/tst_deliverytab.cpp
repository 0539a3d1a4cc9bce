// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The Delivery tab through the program as it runs: what it shows of the
// settings and hands back, the fields its choices let in, what OK refuses,
// its letters, and the VIP list's editor writing VIP.dat.

#include "HelpWindow.h"
#include "ListFile.h"
#include "ProgramWorld.h"
#include "WatchedList.h"
#include "frmKorvelle.h"
#include "frmList.h"
#include "ui_frmKorvelle.h"
#include "ui_frmList.h"

#include <QApplication>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
const QString kWeek = QStringLiteral("Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00");

// Every choice of the tab on: texts paged, answered and repeated, a second
// recipient, quiet hours and one page for many messages.
ProgramSettingRecord everythingOn()
{
    ProgramSettingRecord record = completeSettings();
    record.PageChannel = pageChannelText(PageChannel::Sms);
    record.SmsNumber = QStringLiteral("+4917012345678");
    record.AckRepeat = QStringLiteral("1");
    record.AckMinutes = QStringLiteral("15");
    record.Repeats = QStringLiteral("5");
    record.EscalateTo = QStringLiteral("+4917099999999");
    record.EscalateChannel = pageChannelText(PageChannel::Sms);
    record.EscalateAfterFailures = QStringLiteral("4");
    record.QuietHours = kWeek;
    record.QuietSummary = QStringLiteral("0");
    record.FloodControl = QStringLiteral("1");
    record.FloodMinutes = QStringLiteral("5");
    record.PagesPerHour = QStringLiteral("20");
    return record;
}

QString *fieldOf(ProgramSettingRecord &record, const QString &name)
{
    const auto rules = ProgramSettingRecord::rules();
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const SettingRule &r) { return QLatin1String(r.name) == name; });
    return rule == rules.end() ? nullptr : &(record.*rule->field);
}

using World = SettingsWindowWorld;

} // namespace

Q_DECLARE_METATYPE(ProgramSettingRecord)

class tst_DeliveryTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void aFileFromBeforeShowsEverythingOff();
    void choicesLetInTheirFields();
    void fieldCheck_data();
    void fieldCheck();
    void keyFilters_data();
    void keyFilters();
    void lettersLeadToTheirFields_data();
    void lettersLeadToTheirFields();
    void vipListIsEditedAndSaved();
};

void tst_DeliveryTab::roundTrip_data()
{
    QTest::addColumn<ProgramSettingRecord>("record");
    QTest::addColumn<bool>("asShown"); // every value is one the window's boxes show as it stands
    QTest::addColumn<bool>("ack");     // the repeat box checked
    QTest::addColumn<QString>("escalateBy");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<bool>("flood");

    const QString sms = pageChannelName(PageChannel::Sms);
    QTest::newRow("everything off") << completeSettings() << true << false << sms << true << false;
    QTest::newRow("everything on") << everythingOn() << true << true << sms << false << true;

    ProgramSettingRecord numeric = everythingOn();
    numeric.EscalateChannel = pageChannelText(PageChannel::Numeric);
    numeric.EscalateTo = QStringLiteral("ATDT555,,,,*911**,");
    QTest::newRow("escalation by numeric page")
        << numeric << true << true << pageChannelName(PageChannel::Numeric) << false << true;
    ProgramSettingRecord tap = everythingOn();
    tap.EscalateChannel = pageChannelText(PageChannel::Tap);
    tap.EscalateTo = QStringLiteral("4711");
    QTest::newRow("escalation to an alphanumeric pager")
        << tap << true << true << pageChannelName(PageChannel::Tap) << false << true;

    // What the boxes show is what the values mean; the values stay as they were.
    ProgramSettingRecord edited = completeSettings();
    edited.AckRepeat = QStringLiteral("yes");
    edited.AckMinutes = QStringLiteral("ten");
    edited.Repeats = QStringLiteral("-1");
    edited.EscalateChannel = QStringLiteral("sms");
    edited.EscalateAfterFailures = QStringLiteral(" 3");
    edited.QuietSummary = QStringLiteral("no");
    edited.FloodControl = QStringLiteral("2");
    edited.PagesPerHour = QStringLiteral("1e3");
    QTest::newRow("hand-edited values")
        << edited << false << false << pageChannelName(PageChannel::Numeric) << true << false;
}

// What the window shows of a record comes back from it as it was.
void tst_DeliveryTab::roundTrip()
{
    QFETCH(const ProgramSettingRecord, record);
    QFETCH(const bool, asShown);
    QFETCH(const bool, ack);
    QFETCH(const QString, escalateBy);
    QFETCH(const bool, summary);
    QFETCH(const bool, flood);
    World w(completeSettings());

    w.window->showSettings(record, false);

    QCOMPARE(w.window->edited(record), record);
    QCOMPARE(w.ui->chkAckRepeat->isChecked(), ack);
    QCOMPARE(w.ui->chkAckRepeat->isEnabled(), record.pageChannel() == PageChannel::Sms);
    QCOMPARE(w.ui->cboEscalateChannel->currentText(), escalateBy);
    QCOMPARE(w.ui->chkQuietSummary->isChecked(), summary);
    QCOMPARE(w.ui->chkFloodControl->isChecked(), flood);
    QCOMPARE(w.ui->txtAckMinutes->text(), record.AckMinutes);
    QCOMPARE(w.ui->txtQuietHours->text(), record.QuietHours);
    QCOMPARE(w.ui->txtPagesPerHour->text(), record.PagesPerHour);
    if (asShown) {
        // Carried by the window itself, not by the record it was given.
        ProgramSettingRecord other = ProgramSettingRecord::defaults();
        other.SenderFilter = record.SenderFilter; // the option buttons report these as they are chosen
        other.SubjectFilter = record.SubjectFilter;
        QCOMPARE(w.window->edited(other), record);
    }
}

// A settings file from before the tab: nothing answers, escalates, keeps
// quiet or joins pages, in the window and in what it saves.
void tst_DeliveryTab::aFileFromBeforeShowsEverythingOff()
{
    World w(completeSettings());
    {
        QSettings file(SettingsStore::filePath(), QSettings::IniFormat);
        for (const char *name : {"AckRepeat", "AckMinutes", "Repeats", "EscalateTo", "EscalateChannel",
                                 "EscalateAfterFailures", "QuietHours", "QuietSummary", "FloodControl",
                                 "FloodMinutes", "PagesPerHour"})
            file.remove(QLatin1String(name));
    }
    QVERIFY(!w.storedFile().contains("AckRepeat"));
    w.restartProgram();
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::DeliveryTab);

    QVERIFY(!w.ui->chkAckRepeat->isChecked());
    QVERIFY(!w.ui->chkAckRepeat->isEnabled());
    QVERIFY(!w.ui->txtAckMinutes->isEnabled());
    QCOMPARE(w.ui->txtEscalateTo->text(), QString());
    QVERIFY(!w.ui->cboEscalateChannel->isEnabled());
    QVERIFY(!w.ui->txtEscalateAfterFailures->isEnabled());
    QCOMPARE(w.ui->txtQuietHours->text(), QString());
    QVERIFY(!w.ui->chkQuietSummary->isEnabled());
    QVERIFY(!w.ui->chkFloodControl->isChecked());
    QVERIFY(!w.ui->txtFloodMinutes->isEnabled());
    QVERIFY(!w.ui->txtPagesPerHour->isEnabled());

    w.ui->cmdOK->click();

    QCOMPARE(w.boxes.boxes.size(), 0);
    QVERIFY(!w.window->isVisible());
    const ProgramSettingRecord saved = w.program->settings();
    QVERIFY(!saved.acknowledgement());
    QVERIFY(!saved.escalationChannel());
    QCOMPARE(saved.escalateAfterFailures(), qint64(0));
    QCOMPARE(saved.QuietHours, QString());
    QVERIFY(!saved.floodControl());
    QCOMPARE(saved.pageChannel(), PageChannel::Numeric);
}

// The repeat box follows the Page Channel as it is chosen; each choice lets
// in the fields it uses, and its note says why.
void tst_DeliveryTab::choicesLetInTheirFields()
{
    World w(completeSettings());
    QVERIFY(w.open());
    const QString onlyTexts = QStringLiteral("Only a text message can be answered: choose Text message (SMS) as "
                                             "the Page Channel on the Modem tab.");
    QCOMPARE(w.ui->lblAckNote->text(), onlyTexts);
    w.ui->chkAckRepeat->setChecked(true); // asked for, on a channel nobody can answer
    QVERIFY(!w.ui->chkAckRepeat->isEnabled());
    QVERIFY(!w.ui->txtAckMinutes->isEnabled());

    w.ui->cboPageChannel->setCurrentIndex(w.ui->cboPageChannel->findData(int(PageChannel::Sms)));
    QVERIFY(w.ui->chkAckRepeat->isEnabled());
    QVERIFY(w.ui->txtAckMinutes->isEnabled());
    QVERIFY(w.ui->txtRepeats->isEnabled());
    QCOMPARE(w.ui->lblAckNote->text(),
             QStringLiteral("The page asks the Mobile Number for a reply; the reply stops the repeats."));
    w.ui->chkAckRepeat->setChecked(false);
    QVERIFY(!w.ui->txtRepeats->isEnabled());
    w.ui->cboPageChannel->setCurrentIndex(w.ui->cboPageChannel->findData(int(PageChannel::Tap)));
    QVERIFY(!w.ui->chkAckRepeat->isEnabled());
    QCOMPARE(w.ui->lblAckNote->text(), onlyTexts);

    w.ui->txtEscalateTo->setText(QStringLiteral("  "));
    QVERIFY(!w.ui->cboEscalateChannel->isEnabled());
    w.ui->txtEscalateTo->setText(QStringLiteral("+4917099999999"));
    QVERIFY(w.ui->cboEscalateChannel->isEnabled());
    QVERIFY(w.ui->txtEscalateAfterFailures->isEnabled());

    w.ui->txtQuietHours->setText(kWeek);
    QVERIFY(w.ui->chkQuietSummary->isEnabled());
    QVERIFY(w.ui->cmdVipList->isEnabled());

    w.ui->chkFloodControl->setChecked(true);
    QVERIFY(w.ui->txtFloodMinutes->isEnabled());
    QVERIFY(w.ui->txtPagesPerHour->isEnabled());
}

void tst_DeliveryTab::fieldCheck_data()
{
    QTest::addColumn<QStringList>("stored"); // Name=value over everythingOn()
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text"); // empty: OK saves
    QTest::addColumn<int>("tab");

    const int delivery = frmKorvelle::DeliveryTab;
    const QString minutes = QStringLiteral("The minutes to wait for an answer before a page is repeated must be a "
                                           "whole number from 1 to 1440.");
    const QString repeats =
        QStringLiteral("The number of repeats of a page nobody answers must be a whole number from 0 to 99.");
    const QString number = QStringLiteral("Escalate To must be a mobile number for a text message: 3 to 20 digits, "
                                          "or + and 3 to 15 digits for an international number.");
    const QString pagerId =
        QStringLiteral("Escalate To must be a pager ID for an alphanumeric pager: letters and digits, 16 at most.");
    const QString failures = QStringLiteral("The number of failed attempts before the second recipient is paged "
                                            "must be a whole number from 0 to 999.\r\n0 pages the second recipient "
                                            "only when nobody answers.");
    const QString flood =
        QStringLiteral("The minutes in which new messages join one page must be a whole number from 1 to 1440.");
    const QString pages =
        QStringLiteral("The most pages in an hour must be a whole number from 0 to 999.\r\n0 sets no limit.");
    const auto quiet = [](const QString &problem) {
        return QStringLiteral("The quiet hours cannot be read: ") + problem
            + QStringLiteral(".\r\nWrite days and hours as in Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00, or leave it "
                             "empty for none.");
    };
    const QString example = QStringLiteral(" is not days and hours such as \"Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00\"");

    QTest::newRow("no minutes before a repeat") << QStringList{"AckMinutes="} << "txtAckMinutes" << minutes << delivery;
    QTest::newRow("0 minutes before a repeat") << QStringList{"AckMinutes=0"} << "txtAckMinutes" << minutes << delivery;
    QTest::newRow("1441 minutes before a repeat")
        << QStringList{"AckMinutes=1441"} << "txtAckMinutes" << minutes << delivery;
    QTest::newRow("1440 minutes pass") << QStringList{"AckMinutes=1440"} << "txtAckMinutes" << "" << delivery;
    QTest::newRow("no repeats given") << QStringList{"Repeats="} << "txtRepeats" << repeats << delivery;
    QTest::newRow("100 repeats") << QStringList{"Repeats=100"} << "txtRepeats" << repeats << delivery;
    QTest::newRow("0 repeats pass") << QStringList{"Repeats=0"} << "txtRepeats" << "" << delivery;
    QTest::newRow("repeats not asked for: kept as they stand")
        << QStringList{"AckRepeat=0", "Repeats=100", "AckMinutes=0"} << "txtRepeats" << "" << delivery;
    QTest::newRow("repeats asked for on a numeric page: not checked")
        << QStringList{"PageChannel=Numeric", "AckMinutes=x"} << "txtAckMinutes" << "" << delivery;

    QTest::newRow("escalation by SMS to two digits") << QStringList{"EscalateTo=12"} << "txtEscalateTo" << number
                                                     << delivery;
    QTest::newRow("escalation by SMS to a name")
        << QStringList{"EscalateTo=boss"} << "txtEscalateTo" << number << delivery;
    QTest::newRow("escalation by numeric page to a sequence with a line break")
        << QStringList{"EscalateChannel=Numeric", "EscalateTo=ATDT555\r1"} << "txtEscalateTo"
        << "Escalate To cannot be sent to the modem: it holds a line break." << delivery;
    QTest::newRow("escalation by numeric page passes")
        << QStringList{"EscalateChannel=Numeric", "EscalateTo=ATDT555,,*9"} << "txtEscalateTo" << "" << delivery;
    QTest::newRow("escalation to a pager ID with a dash")
        << QStringList{"EscalateChannel=TAP", "EscalateTo=ID-1"} << "txtEscalateTo" << pagerId << delivery;
    QTest::newRow("escalation to a pager ID passes")
        << QStringList{"EscalateChannel=TAP", "EscalateTo=ABC123"} << "txtEscalateTo" << "" << delivery;
    QTest::newRow("nobody to escalate to passes") << QStringList{"EscalateTo="} << "txtEscalateTo" << "" << delivery;
    QTest::newRow("1000 failed attempts")
        << QStringList{"EscalateAfterFailures=1000"} << "txtEscalateAfterFailures" << failures << delivery;
    QTest::newRow("no failed attempts given")
        << QStringList{"EscalateAfterFailures="} << "txtEscalateAfterFailures" << failures << delivery;
    QTest::newRow("failed attempts with nobody to escalate to: not checked")
        << QStringList{"EscalateTo=", "EscalateAfterFailures=x"} << "txtEscalateAfterFailures" << "" << delivery;

    QTest::newRow("quiet hours of a day that is none")
        << QStringList{"QuietHours=Mo-Fr 22:00-07:00"} << "txtQuietHours"
        << quiet(QStringLiteral("\"Mo\" is no day of the week (Mon, Tue, Wed, Thu, Fri, Sat, Sun)")) << delivery;
    QTest::newRow("quiet hours without an end")
        << QStringList{"QuietHours=Mon-Fri 22:00"} << "txtQuietHours"
        << quiet(QStringLiteral("\"Mon-Fri 22:00\"") + example) << delivery;
    QTest::newRow("quiet hours without hours")
        << QStringList{"QuietHours=Sat-Sun"} << "txtQuietHours"
        << quiet(QStringLiteral("\"Sat-Sun\"") + example) << delivery;
    QTest::newRow("quiet hours at 25 o'clock")
        << QStringList{"QuietHours=Mon 22:00-25:00"} << "txtQuietHours"
        << quiet(QStringLiteral("\"Mon 22:00-25:00\" has a time that is no time of day (00:00 to 24:00)")) << delivery;
    QTest::newRow("quiet hours from 24:00")
        << QStringList{"QuietHours=Mon 24:00-06:00"} << "txtQuietHours"
        << quiet(QStringLiteral("\"Mon 24:00-06:00\" has a time that is no time of day (00:00 to 24:00)")) << delivery;
    QTest::newRow("quiet hours that end when they start")
        << QStringList{"QuietHours=Sun 08:00-08:00"} << "txtQuietHours"
        << quiet(QStringLiteral("\"Sun 08:00-08:00\" ends when it starts")) << delivery;
    QTest::newRow("quiet hours with a comma at the end")
        << QStringList{"QuietHours=Mon-Fri 22:00-07:00,"} << "txtQuietHours"
        << quiet(QStringLiteral("one of the parts between the commas is empty")) << delivery;
    QTest::newRow("quiet hours of the whole week and small letters pass")
        << QStringList{"QuietHours=mon-fri 22:00-07:00,  Sat-Sun 0:00-24:00"} << "txtQuietHours" << "" << delivery;
    QTest::newRow("no quiet hours pass") << QStringList{"QuietHours="} << "txtQuietHours" << "" << delivery;

    QTest::newRow("0 minutes of a flood") << QStringList{"FloodMinutes=0"} << "txtFloodMinutes" << flood << delivery;
    QTest::newRow("1000 pages an hour") << QStringList{"PagesPerHour=1000"} << "txtPagesPerHour" << pages << delivery;
    QTest::newRow("no limit on pages passes") << QStringList{"PagesPerHour=0"} << "txtPagesPerHour" << "" << delivery;
    QTest::newRow("flood control off: its fields kept as they stand")
        << QStringList{"FloodControl=0", "FloodMinutes=0", "PagesPerHour=1000"} << "txtPagesPerHour" << "" << delivery;

    // In the order of the tabs: the Modem tab before, the General tab after.
    QTest::newRow("a Modem tab field first")
        << QStringList{"SmsNumber=12", "Repeats=100"} << "txtSmsNumber"
        << "Mobile Number must be a telephone number: 3 to 20 digits, or + and 3 to 15 digits for an international "
           "number."
        << int(frmKorvelle::ModemTab);
    QTest::newRow("before a General tab field")
        << QStringList{"AlarmAfter=x", "Repeats=100"} << "txtRepeats" << repeats << delivery;
}

// A value the tab's choices use and the policy cannot stops OK: its box, the
// tab in front with the focus in the field, nothing saved. One that passes
// is saved as it stands.
void tst_DeliveryTab::fieldCheck()
{
    QFETCH(const QStringList, stored);
    QFETCH(const QString, field);
    QFETCH(const QString, text);
    QFETCH(const int, tab);
    ProgramSettingRecord record = everythingOn();
    for (const QString &value : stored) {
        QString *const setting = fieldOf(record, value.section(QLatin1Char('='), 0, 0));
        QVERIFY2(setting, qPrintable(value));
        *setting = value.section(QLatin1Char('='), 1);
    }
    World w(record);
    QVERIFY(w.open());
    QCOMPARE(w.boxes.boxes.size(), 0);
    const QByteArray before = w.storedFile();
    // A stored empty number reads as its default: an empty field is the user's.
    for (const QString &value : stored) {
        if (value.endsWith(QLatin1Char('=')))
            w.window->findChild<QLineEdit *>(QStringLiteral("txt") + value.chopped(1))->clear();
    }
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::GeneralTab);

    w.ui->cmdOK->click();

    if (text.isEmpty()) {
        QCOMPARE(w.boxes.boxes.size(), 0);
        QVERIFY(!w.window->isVisible());
        // Saved as it stands.
        ProgramSettingRecord saved = w.program->settings();
        for (const QString &value : stored)
            QCOMPARE(*fieldOf(saved, value.section(QLatin1Char('='), 0, 0)), value.section(QLatin1Char('='), 1));
        return;
    }
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, text);
    QCOMPARE(w.boxes.boxes[0].title, kTitle);
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Exclamation);
    QCOMPARE(w.ui->tabSetting->currentIndex(), tab);
    QCOMPARE(w.focused(), field);
    QCOMPARE(w.storedFile(), before);
    QVERIFY(w.window->isVisible());
}

void tst_DeliveryTab::keyFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("minutes before a repeat: digits, four of them") << "txtAckMinutes" << "1x2 345" << "1234";
    QTest::newRow("repeats: digits, two of them") << "txtRepeats" << "1a23" << "12";
    QTest::newRow("failed attempts: digits, three of them") << "txtEscalateAfterFailures" << "9-99 9" << "999";
    QTest::newRow("minutes of a flood: digits, four of them") << "txtFloodMinutes" << "12345" << "1234";
    QTest::newRow("pages an hour: digits, three of them") << "txtPagesPerHour" << "1e000" << "100";
    QTest::newRow("second recipient: any text") << "txtEscalateTo" << "ATDT5,*9" << "ATDT5,*9";
}

void tst_DeliveryTab::keyFilters()
{
    QFETCH(const QString, field);
    QFETCH(const QString, typed);
    QFETCH(const QString, result);
    World w(everythingOn());
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::DeliveryTab);
    QLineEdit *const edit = w.window->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->clear();
    edit->setFocus();

    QTest::keyClicks(edit, typed);

    QCOMPARE(edit->text(), result);
}

void tst_DeliveryTab::lettersLeadToTheirFields_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::newRow("Alt+X: Repeat a text page until it is answered") << int(Qt::Key_X) << "chkAckRepeat";
    QTest::newRow("Alt+V: Repeat every") << int(Qt::Key_V) << "txtAckMinutes";
    QTest::newRow("Alt+M: minutes, at most") << int(Qt::Key_M) << "txtRepeats";
    QTest::newRow("Alt+E: Escalate to") << int(Qt::Key_E) << "txtEscalateTo";
    QTest::newRow("Alt+Y: by") << int(Qt::Key_Y) << "cboEscalateChannel";
    QTest::newRow("Alt+A: or after") << int(Qt::Key_A) << "txtEscalateAfterFailures";
    QTest::newRow("Alt+Q: Quiet hours") << int(Qt::Key_Q) << "txtQuietHours";
    QTest::newRow("Alt+S: Page a summary when they end") << int(Qt::Key_S) << "chkQuietSummary";
    QTest::newRow("Alt+O: One page for messages within") << int(Qt::Key_O) << "chkFloodControl";
    QTest::newRow("Alt+T: At most") << int(Qt::Key_T) << "txtPagesPerHour";
}

// With every choice on, each letter of the tab leads to its own field, and
// no two controls of the tab share one; every control says in its tool tip
// what it is for.
void tst_DeliveryTab::lettersLeadToTheirFields()
{
    QFETCH(const int, key);
    QFETCH(const QString, field);
    World w(everythingOn());
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::DeliveryTab);
    QWidget *const tab = w.ui->tabDelivery;
    QSet<QChar> used{QLatin1Char('F'), QLatin1Char('H')}; // the menu bar's
    for (QWidget *control : tab->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(control))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            text = button->text();
        const QKeySequence letter = QKeySequence::mnemonic(text);
        if (!letter.isEmpty()) {
            const QChar c(letter[0].key());
            QVERIFY2(!used.contains(c), qPrintable(control->objectName() + QLatin1String(": ") + c));
            used.insert(c);
        }
        // The combo box's own popup has no name of the window's.
        if ((control->focusPolicy() & Qt::TabFocus) && !control->objectName().isEmpty())
            QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
    }
    w.ui->cmdOK->setFocus();

    QTest::keyClick(w.window, Qt::Key(key), Qt::AltModifier);

    QCOMPARE(w.focused(), field);
    QCOMPARE(w.ui->tabSetting->currentIndex(), int(frmKorvelle::DeliveryTab));
}

// Edit VIP List opens the list editor on VIP.dat, over the settings window;
// what is saved there is the list the checks read, and its Help is the list
// editors' topic.
void tst_DeliveryTab::vipListIsEditedAndSaved()
{
    World w(completeSettings());
    QVERIFY(writeListFile(ListFile::vipList(), "boss@example.com\r\n"));
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::DeliveryTab);

    QString title;
    QStringList entries;
    bool overSettings = false;
    QString help;
    QTimer::singleShot(0, this, [&] {
        auto *editor = qobject_cast<frmList *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        title = editor->windowTitle();
        entries = editor->entries();
        overSettings = editor->parentWidget() == w.window && editor->isModal();
        editor->controls().cmdHelp->click();
        if (HelpWindow *window = w.program->helpWindow())
            help = QFileInfo(window->browser().source().toLocalFile()).fileName();
        editor->controls().txtItem->setText(QStringLiteral("oncall@example.org"));
        QTest::keyClick(editor->controls().txtItem, Qt::Key_Return);
        editor->controls().cmdSave->click();
    });

    w.ui->cmdVipList->click();

    QCOMPARE(title, QStringLiteral("VIP Senders"));
    QCOMPARE(entries, QStringList{QStringLiteral("boss@example.com")});
    QVERIFY(overSettings);
    QCOMPARE(help, QStringLiteral("filters.html"));
    QCOMPARE(w.boxes.boxes.size(), 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QFile file(ListFile::listPath(ListFile::vipList()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("boss@example.com\r\noncall@example.org\r\n"));
    // The sender lists' own matcher reads it.
    WatchedList vip(ListFile::vipList());
    vip.refresh();
    QCOMPARE(vip.entryCount(), qsizetype(2));
    QVERIFY(vip.matcher().matches(u"On Call <ONCALL@example.org>"));
    QVERIFY(!vip.matcher().matches(u"news@example.org"));
}

QTEST_MAIN(tst_DeliveryTab)
#include "tst_deliverytab.moc"
