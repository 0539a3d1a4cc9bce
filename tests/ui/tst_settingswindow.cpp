// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The settings window as its user meets it: the field check, the key
// filters, OK and Cancel with the check timer, Check My Mailbox Now against a
// scripted mail server and Test through a modem on a pseudo-terminal, all
// through the program as it runs.

#include "CheckTimer.h"
#include "MailCheck.h"
#include "ProgramWorld.h"
#include "PtyModem.h"
#include "ScreenPointer.h"
#include "ScriptedPop3Server.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>


using namespace std::chrono_literals;
using Reply = ScriptedPop3Server::Reply;

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
constexpr int kComPort = 4;

// The program with complete settings stored, started as at login; open()
// shows its window in front, as after a double-click on the icon.
struct World : ProgramWorld
{
    ScriptedPop3Server server;
    PtyModem modem;
    frmKorvelle *window = nullptr;
    Ui::frmKorvelle *ui = nullptr;

    World()
    {
        ProgramSettingRecord stored = completeSettings();
        stored.COMPort = QString::number(kComPort);
        start({.stored = stored, .modem = &modem, .mailPort = server.port()});
        window = &program->mainWindow();
        ui = &window->controls();
    }

    QLineEdit *field(const QString &name) const { return window->findChild<QLineEdit *>(name); }
    QString focused() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }
};

} // namespace

class tst_SettingsWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldCheck_data();
    void fieldCheck();
    void blanksPassAndAreSavedAsTheyStand();
    void keyFilters_data();
    void keyFilters();
    void selectionOnFocus();
    void securityChoice_data();
    void securityChoice();
    void pipeliningChoice_data();
    void pipeliningChoice();
    void alarmSettings_data();
    void alarmSettings();
    void pageAttempts_data();
    void pageAttempts();
    void sequenceTheModemCannotTake_data();
    void sequenceTheModemCannotTake();
    void okAndCancelKeepTheMinuteCount();
    void checkNowKeepsTheWindowDisabledWhileItRuns();
    void testNeedsBothModemFields_data();
    void testNeedsBothModemFields();
    void testPage_data();
    void testPage();
    void sampleSequence();
    void everyControlIsNamedAndReachable();
    void closeIsIgnoredWhileTheWindowWaits_data();
    void closeIsIgnoredWhileTheWindowWaits();
    void labelsMoveToTheirFields_data();
    void labelsMoveToTheirFields();
    void mnemonicsAreUniqueOnEachTab();
};

void tst_SettingsWindow::fieldCheck_data()
{
    QTest::addColumn<bool>("checkNow"); // Check My Mailbox Now rather than OK
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QString>("text");
    QTest::addColumn<BoxIcon>("icon");
    QTest::addColumn<int>("tab");        // in front after the check; it starts at General
    QTest::addColumn<QString>("focusAtBox");

    const int email = frmKorvelle::EmailAccountTab;
    const int modem = frmKorvelle::ModemTab;
    const int general = frmKorvelle::GeneralTab;
    for (const bool checkNow : {false, true}) {
        const char *button = checkNow ? "Check My Mailbox Now" : "OK";
        QTest::addRow("%s, no mail server", button) << checkNow << QStringList{"txtEmailHost"}
                                                    << "POP3 Mail Server cannot be blank." << BoxIcon::Exclamation
                                                    << email << "txtEmailHost";
        QTest::addRow("%s, no user", button) << checkNow << QStringList{"txtEmailUserId"}
                                             << "Email User ID cannot be blank." << BoxIcon::Exclamation << email
                                             << "txtEmailUserId";
        QTest::addRow("%s, no password", button) << checkNow << QStringList{"txtEmailPassword"}
                                                 << "Email Password cannot be blank." << BoxIcon::Exclamation
                                                 << email << "txtEmailPassword";
        // The focus moves only once the box is closed; OK leaves the tab alone.
        QTest::addRow("%s, no port", button) << checkNow << QStringList{"txtCOMPort"}
                                             << "Modem COM Port cannot be blank." << BoxIcon::Information
                                             << (checkNow ? modem : general) << "cmdOK";
        QTest::addRow("%s, no paging sequence", button) << checkNow << QStringList{"txtPageSequence"}
                                                        << "Paging Sequence cannot be blank."
                                                        << BoxIcon::Exclamation << modem << "txtPageSequence";
        QTest::addRow("%s, no mail server and no port: the server is told", button)
            << checkNow << QStringList{"txtCOMPort", "txtEmailHost"} << "POP3 Mail Server cannot be blank."
            << BoxIcon::Exclamation << email << "txtEmailHost";
    }
}

// The first empty field ends the handler: its tab, its focus, its box, and
// nothing saved, checked or hidden.
void tst_SettingsWindow::fieldCheck()
{
    QFETCH(bool, checkNow);
    QFETCH(QStringList, emptied);
    QFETCH(QString, text);
    QFETCH(BoxIcon, icon);
    QFETCH(int, tab);
    QFETCH(QString, focusAtBox);
    World w;
    QVERIFY(w.open());
    const QByteArray before = w.storedFile();
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::GeneralTab);
    for (const QString &name : emptied)
        w.field(name)->clear();
    w.ui->cmdOK->setFocus(); // where the focus is when a button is clicked by keyboard
    QString focusWhenShown;
    w.boxes.onShow = [&](const RecordingMessageBoxes::Box &) { focusWhenShown = w.focused(); };

    (checkNow ? w.ui->cmdCheckNewMail : w.ui->cmdOK)->click();

    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, text);
    QCOMPARE(w.boxes.boxes[0].icon, icon);
    QCOMPARE(w.boxes.boxes[0].title, kTitle);
    QCOMPARE(w.ui->tabSetting->currentIndex(), tab);
    QCOMPARE(focusWhenShown, focusAtBox);
    QCOMPARE(w.focused(), emptied.last());
    QCOMPARE(w.storedFile(), before);
    QVERIFY(w.window->isVisible());
    QVERIFY(!w.program->timer().isOn());
    QCOMPARE(w.server.connectionsBeforeProbe(), 0);
}

void tst_SettingsWindow::blanksPassAndAreSavedAsTheyStand()
{
    World w;
    QVERIFY(w.open());
    w.ui->txtEmailHost->setText(QStringLiteral("  "));
    w.ui->txtInterval->clear();

    w.ui->cmdOK->click();

    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(w.stored(QStringLiteral("EmailHost")), QStringLiteral("  "));
    QCOMPARE(w.stored(QStringLiteral("Interval")), QString());
    QVERIFY(!w.window->isVisible());
    QVERIFY(w.program->timer().isOn());
}

void tst_SettingsWindow::keyFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("result");

    QTest::newRow("port: digits 1 to 9 only, one of them")
        << "txtCOMPort" << "a0b19" << QString() << QString() << "1";
    QTest::newRow("port: 0 enters nothing") << "txtCOMPort" << "0" << QString() << QString() << "";
    QTest::newRow("port: pasted text keeps its allowed digit") << "txtCOMPort" << "" << "x7y" << QString() << "7";
    QTest::newRow("port: a paste that does not fit is refused") << "txtCOMPort" << "" << "12" << QString() << "";
    QTest::newRow("port: dropped text is filtered too") << "txtCOMPort" << "" << QString() << "COM3" << "3";
    QTest::newRow("interval: digits 0 to 9, four of them")
        << "txtInterval" << "12x34 5" << QString() << QString() << "1234";
    QTest::newRow("interval: pasted") << "txtInterval" << "" << "1a0b3" << QString() << "103";
    QTest::newRow("interval: dropped") << "txtInterval" << "" << QString() << "9 z 9" << "99";
    QTest::newRow("sequence: typed letters become capitals")
        << "txtPageSequence" << "atdt5\u00df,*" << QString() << QString() << "ATDT5\u00df,*";
    QTest::newRow("sequence: pasted text is taken as it is")
        << "txtPageSequence" << "" << "atdt1" << QString() << "atdt1";
    QTest::newRow("failed checks before the alarm: digits, two of them")
        << "txtAlarmAfter" << "1x2 3" << QString() << QString() << "12";
    QTest::newRow("attempts at a page: digits, three of them")
        << "txtPageAttempts" << "1x23 4" << QString() << QString() << "123";
    QTest::newRow("alarm sequence: typed letters become capitals")
        << "txtAlarmSequence" << "atdt9,*9" << QString() << QString() << "ATDT9,*9";
}

void tst_SettingsWindow::keyFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, dropped);
    QFETCH(QString, result);
    World w;
    QVERIFY(w.open());
    QLineEdit *edit = w.field(field);
    w.ui->tabSetting->setCurrentWidget(edit->parentWidget());
    edit->clear();
    edit->setFocus();

    QTest::keyClicks(edit, typed);
    if (!pasted.isNull()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    if (!dropped.isNull()) {
        QMimeData data;
        data.setText(dropped);
        // A drag enters before it drops.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &drop);
    }

    QCOMPARE(edit->text(), result);
    // Backspace always passes.
    edit->setCursorPosition(int(edit->text().size()));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), result.left(result.size() - 1));
}

void tst_SettingsWindow::securityChoice_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("warned");
    QTest::newRow("None to SSL/TLS") << "None" << "SSL/TLS" << false;
    QTest::newRow("None to STARTTLS") << "None" << "STARTTLS" << false;
    QTest::newRow("STARTTLS to None") << "STARTTLS" << "None" << true;
    QTest::newRow("SSL/TLS kept") << "SSL/TLS" << "SSL/TLS" << false;
}

void tst_SettingsWindow::securityChoice()
{
    QFETCH(const QString, shown);
    QFETCH(const QString, chosen);
    QFETCH(const bool, warned);
    World w;
    storeValues({{QStringLiteral("Security"), shown}});
    w.program->LoadSetting();
    QVERIFY(w.open());
    QCOMPARE(w.ui->cboSecurity->currentText(), shown);
    QCOMPARE(w.ui->lblSecurityWarning->isVisible(), shown == QLatin1String("None"));

    w.ui->cboSecurity->setCurrentText(chosen);
    QCOMPARE(w.ui->lblSecurityWarning->isVisible(), warned);
    w.ui->cmdOK->click();
    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(w.stored(QStringLiteral("Security")), chosen);
}

void tst_SettingsWindow::pipeliningChoice_data()
{
    QTest::addColumn<QString>("stored"); // null: no value in the file
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("saved");
    QTest::newRow("a file without it shows it on; switched off") << QString() << true << false << "0";
    QTest::newRow("off, switched on") << "0" << false << true << "1";
    QTest::newRow("on, kept") << "1" << true << true << "1";
}

void tst_SettingsWindow::pipeliningChoice()
{
    QFETCH(const QString, stored);
    QFETCH(const bool, shown);
    QFETCH(const bool, chosen);
    QFETCH(const QString, saved);
    World w;
    if (stored.isNull())
        storeValues({{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")}});
    else
        storeValues({{QStringLiteral("Pipelining"), stored}});
    w.program->LoadSetting();
    QVERIFY(w.open());
    QCOMPARE(w.ui->chkPipelining->isChecked(), shown);

    w.ui->chkPipelining->setChecked(chosen);
    w.ui->cmdOK->click();
    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(w.stored(QStringLiteral("Pipelining")), saved);
}

void tst_SettingsWindow::alarmSettings_data()
{
    QTest::addColumn<QString>("storedAfter");    // null: a file from before the alarm
    QTest::addColumn<QString>("storedSequence");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("enteredAfter");
    QTest::addColumn<QString>("enteredSequence");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("told");             // the box about a bad count, nothing saved
    QTest::addColumn<QString>("savedAfter");
    QTest::addColumn<QString>("savedSequence");
    const QString seq = QStringLiteral("ATDT555,,,,*999**,");
    QTest::newRow("a file from before: 3 and no sequence; both entered")
        << QString() << QString() << "3" << "5" << seq << false << false << "5" << seq;
    QTest::newRow("0 switches it off") << "3" << seq << "3" << "0" << seq << false << false << "0" << seq;
    QTest::newRow("sequence emptied") << "3" << seq << "3" << "3" << "" << false << false << "3" << "";
    QTest::newRow("Cancel discards") << "3" << seq << "3" << "7" << "ATDT1" << true << false << "3" << seq;
    QTest::newRow("count emptied: told") << "3" << seq << "3" << "" << seq << false << true << "3" << seq;
    QTest::newRow("hand-edited count shown as it stands: told") << "x2" << seq << "x2" << "x2" << seq << false << true
                                                                << "x2" << seq;
}

void tst_SettingsWindow::alarmSettings()
{
    QFETCH(const QString, storedAfter);
    QFETCH(const QString, storedSequence);
    QFETCH(const QString, shownAfter);
    QFETCH(const QString, enteredAfter);
    QFETCH(const QString, enteredSequence);
    QFETCH(const bool, cancel);
    QFETCH(const bool, told);
    QFETCH(const QString, savedAfter);
    QFETCH(const QString, savedSequence);
    World w;
    if (storedAfter.isNull()) {
        QSettings file(SettingsStore::filePath(), QSettings::IniFormat);
        file.remove(QStringLiteral("AlarmAfter"));
        file.remove(QStringLiteral("AlarmSequence"));
    } else {
        storeValues({{QStringLiteral("AlarmAfter"), storedAfter}, {QStringLiteral("AlarmSequence"), storedSequence}});
    }
    w.program->LoadSetting();
    QVERIFY(w.open());
    QCOMPARE(w.ui->txtAlarmAfter->text(), shownAfter);
    QCOMPARE(w.ui->txtAlarmSequence->text(), storedSequence);
    const QByteArray before = w.storedFile();

    w.ui->tabSetting->setCurrentIndex(frmKorvelle::EmailAccountTab);
    w.ui->txtAlarmAfter->setText(enteredAfter);
    w.ui->txtAlarmSequence->setText(enteredSequence);
    (cancel ? w.ui->cmdCancel : w.ui->cmdOK)->click();

    if (told) {
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes[0].text,
                 QStringLiteral("The number of failed checks before the alarm page must be a whole number from 0 "
                                "to 99.\r\n0 turns the alarm page off."));
        QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Exclamation);
        QCOMPARE(w.boxes.boxes[0].title, kTitle);
        QCOMPARE(w.ui->tabSetting->currentIndex(), int(frmKorvelle::GeneralTab));
        QCOMPARE(w.focused(), QStringLiteral("txtAlarmAfter"));
        QVERIFY(w.window->isVisible());
        QCOMPARE(w.storedFile(), before);
    } else {
        QVERIFY(w.boxes.boxes.isEmpty());
        QVERIFY(!w.window->isVisible());
    }
    QCOMPARE(w.stored(QStringLiteral("AlarmAfter")), savedAfter);
    QCOMPARE(w.stored(QStringLiteral("AlarmSequence")), savedSequence);
    if (cancel) {
        QCOMPARE(w.ui->txtAlarmAfter->text(), savedAfter);
        QCOMPARE(w.program->settings().AlarmSequence, savedSequence);
    }
}

void tst_SettingsWindow::pageAttempts_data()
{
    QTest::addColumn<QString>("stored"); // null: a file from before the value
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("told"); // the box about a bad count, nothing saved
    QTest::addColumn<QString>("saved");
    QTest::newRow("a file from before: 10; 25 entered") << QString() << "10" << "25" << false << false << "25";
    QTest::newRow("0: until it goes out") << "10" << "10" << "0" << false << false << "0";
    QTest::newRow("999, the most") << "10" << "10" << "999" << false << false << "999";
    QTest::newRow("Cancel discards") << "4" << "4" << "7" << true << false << "4";
    QTest::newRow("emptied: told") << "4" << "4" << "" << false << true << "4";
    QTest::newRow("hand-edited count shown as it stands: told") << "-1" << "-1" << "-1" << false << true << "-1";
    QTest::newRow("hand-edited count beyond the field: told") << "1000" << "1000" << "1000" << false << true << "1000";
}

void tst_SettingsWindow::pageAttempts()
{
    QFETCH(const QString, stored);
    QFETCH(const QString, shown);
    QFETCH(const QString, entered);
    QFETCH(const bool, cancel);
    QFETCH(const bool, told);
    QFETCH(const QString, saved);
    World w;
    if (stored.isNull()) {
        QSettings file(SettingsStore::filePath(), QSettings::IniFormat);
        file.remove(QStringLiteral("PageAttempts"));
    } else {
        storeValues({{QStringLiteral("PageAttempts"), stored}});
    }
    w.program->LoadSetting();
    QVERIFY(w.open());
    QCOMPARE(w.ui->txtPageAttempts->text(), shown);
    const QByteArray before = w.storedFile();

    w.ui->tabSetting->setCurrentIndex(frmKorvelle::EmailAccountTab);
    w.ui->txtPageAttempts->setText(entered);
    (cancel ? w.ui->cmdCancel : w.ui->cmdOK)->click();

    if (told) {
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes[0].text,
                 QStringLiteral("The number of attempts before a page is given up must be a whole number from 0 to "
                                "999.\r\n0 tries a page until it goes out."));
        QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Exclamation);
        QCOMPARE(w.boxes.boxes[0].title, kTitle);
        QCOMPARE(w.ui->tabSetting->currentIndex(), int(frmKorvelle::GeneralTab));
        QCOMPARE(w.focused(), QStringLiteral("txtPageAttempts"));
        QVERIFY(w.window->isVisible());
        QCOMPARE(w.storedFile(), before);
    } else {
        QVERIFY(w.boxes.boxes.isEmpty());
        QVERIFY(!w.window->isVisible());
        QCOMPARE(w.stored(QStringLiteral("PageAttempts")), saved);
        QCOMPARE(w.program->settings().PageAttempts, saved);
        QCOMPARE(w.ui->txtPageAttempts->text(), saved);
    }
}

void tst_SettingsWindow::sequenceTheModemCannotTake_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<BoxIcon>("icon");
    QTest::addColumn<int>("tab"); // in front after the check; it starts at Email Account, or Modem for Test
    const QString lineBreak = QStringLiteral("Paging Sequence cannot be sent to the modem: it holds a line break.");
    const QString accent = QStringLiteral("Alarm Paging Sequence cannot be sent to the modem: it holds the "
                                          "character U+00C9, which the modem cannot take.");
    const int modem = frmKorvelle::ModemTab;
    const int general = frmKorvelle::GeneralTab;
    QTest::newRow("OK, CR in the paging sequence")
        << "cmdOK" << "txtPageSequence" << "ATDT555\r1234" << lineBreak << kTitle << BoxIcon::Exclamation << modem;
    QTest::newRow("Check My Mailbox Now, LF at the end of the paging sequence")
        << "cmdCheckNewMail" << "txtPageSequence" << "ATDT5551234\n" << lineBreak << kTitle << BoxIcon::Exclamation
        << modem;
    QTest::newRow("OK, a capital with an accent in the alarm sequence")
        << "cmdOK" << "txtAlarmSequence" << "ATDT555,*\u00c9" << accent << kTitle << BoxIcon::Exclamation << general;
    // Test sends the sequence as it stands in the field, on its own tab.
    QTest::newRow("Test, CR in the paging sequence")
        << "cmdTest" << "txtPageSequence" << "ATDT555\r1234" << lineBreak << "Quen Korvelle" << BoxIcon::None
        << modem;
}

// Refused like an empty field: told, the focus in the field, nothing saved,
// checked or sent to the modem.
void tst_SettingsWindow::sequenceTheModemCannotTake()
{
    QFETCH(const QString, button);
    QFETCH(const QString, field);
    QFETCH(const QString, entered);
    QFETCH(const QString, text);
    QFETCH(const QString, title);
    QFETCH(const BoxIcon, icon);
    QFETCH(const int, tab);
    World w;
    QVERIFY(w.open());
    const QByteArray before = w.storedFile();
    w.ui->tabSetting->setCurrentIndex(button == QLatin1String("cmdTest") ? frmKorvelle::ModemTab
                                                                        : frmKorvelle::EmailAccountTab);
    w.field(field)->setText(entered);

    w.window->findChild<QPushButton *>(button)->click();

    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, text);
    QCOMPARE(w.boxes.boxes[0].title, title);
    QCOMPARE(w.boxes.boxes[0].icon, icon);
    QCOMPARE(w.ui->tabSetting->currentIndex(), tab);
    QCOMPARE(w.focused(), field);
    QCOMPARE(w.storedFile(), before);
    QVERIFY(w.window->isVisible());
    QVERIFY(w.window->isEnabled());
    QCOMPARE(w.server.connectionsBeforeProbe(), 0);
    QVERIFY(w.modem.sync());
    QCOMPARE(w.modem.received(), QByteArray());
}

void tst_SettingsWindow::selectionOnFocus()
{
    World w;
    QVERIFY(w.open());
    // By Tab and by mouse, the five fields select their whole text.
    w.ui->txtEmailHost->setFocus();
    QTest::keyClick(w.ui->txtEmailHost, Qt::Key_Tab);
    QCOMPARE(w.focused(), QStringLiteral("cboSecurity"));
    QTest::keyClick(w.ui->cboSecurity, Qt::Key_Tab);
    QCOMPARE(w.focused(), QStringLiteral("txtEmailUserId"));
    QTRY_COMPARE(w.ui->txtEmailUserId->selectedText(), QStringLiteral("joe"));
    QTest::mouseClick(w.ui->txtEmailHost, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(w.ui->txtEmailHost->selectedText(), QStringLiteral("127.0.0.1"));

    // The connection and the paging sequence do not, not even by Tab.
    w.ui->cboConnection->setEditText(QStringLiteral("Office"));
    w.ui->txtEmailPassword->setFocus();
    QTest::keyClick(w.ui->txtEmailPassword, Qt::Key_Tab);
    QCOMPARE(w.focused(), QStringLiteral("cboConnection"));
    QCoreApplication::processEvents();
    QVERIFY(!w.ui->cboConnection->lineEdit()->hasSelectedText());

    w.ui->tabSetting->setCurrentIndex(frmKorvelle::ModemTab);
    w.ui->txtCOMPort->setFocus();
    QTest::keyClick(w.ui->txtCOMPort, Qt::Key_Tab);
    QCOMPARE(w.focused(), QStringLiteral("txtPageSequence"));
    QCoreApplication::processEvents();
    QVERIFY(!w.ui->txtPageSequence->hasSelectedText());
    QVERIFY(w.ui->txtPageSequence->hasFocus());
}

// OK and Cancel start the timer again from the minute count it had; Cancel
// brings back what was stored, filter clicks included.
void tst_SettingsWindow::okAndCancelKeepTheMinuteCount()
{
    World w;
    QVERIFY(w.program->timer().isOn());
    w.program->timer().Timer_Timer();
    w.program->timer().Timer_Timer();
    QVERIFY(w.open());
    QVERIFY(!w.program->timer().isOn());

    w.ui->tabSetting->setCurrentIndex(frmKorvelle::FiltersTab);
    w.ui->optSenderFilter2->click();
    QCOMPARE(w.program->settings().SenderFilter, QStringLiteral("2"));
    w.ui->txtEmailHost->setText(QStringLiteral("changed.example.org"));
    w.ui->cmdCancel->click();

    QCOMPARE(w.program->settings().SenderFilter, QStringLiteral("1"));
    QVERIFY(w.ui->optSenderFilter1->isChecked());
    QCOMPARE(w.ui->txtEmailHost->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(!w.window->isVisible());
    QVERIFY(w.program->timer().isOn());
    QCOMPARE(w.program->timer().minuteCount(), qint16(2));

    QVERIFY(w.open());
    w.ui->txtEmailHost->setText(QStringLiteral("pop.example.org"));
    w.ui->cmdOK->click();

    QCOMPARE(w.stored(QStringLiteral("EmailHost")), QStringLiteral("pop.example.org"));
    QCOMPARE(w.program->settings().EmailHost, QStringLiteral("pop.example.org"));
    QVERIFY(!w.window->isVisible());
    QVERIFY(w.program->timer().isOn());
    QCOMPARE(w.program->timer().minuteCount(), qint16(2));
    QVERIFY(w.boxes.boxes.isEmpty());
}

void tst_SettingsWindow::checkNowKeepsTheWindowDisabledWhileItRuns()
{
    World w;
    w.server.setMessages({"From: a@x\r\nSubject: one\r\n", "From: b@x\r\nSubject: two\r\n"});
    w.server.script("STAT", Reply::text("+OK 2 200\r\n").after(400ms));
    w.modem.setReplies({PtyModem::Reply::ok(), PtyModem::Reply::ok()});
    w.program->timer().Timer_Timer();
    QVERIFY(w.open());
    w.ui->txtEmailUserId->setText(QStringLiteral("joe")); // saved before the check
    bool enabledDuringCheck = true;
    PointerShape pointerDuringCheck = PointerShape::Default;
    QTimer::singleShot(100ms, [&] {
        enabledDuringCheck = w.window->isEnabled();
        pointerDuringCheck = screenPointer();
    });

    w.ui->cmdCheckNewMail->click();

    QVERIFY(!enabledDuringCheck);
    QCOMPARE(pointerDuringCheck, PointerShape::Hourglass);
    QVERIFY(w.window->isEnabled());
    QCOMPARE(screenPointer(), PointerShape::Default);
    QVERIFY(w.window->isVisible());
    QVERIFY(!w.program->timer().isOn());
    QCOMPARE(w.program->timer().minuteCount(), qint16(1));
    QCOMPARE(w.window->windowTitle(), kTitle + QStringLiteral(" - Your Mailbox has 2 mails"));
    QCOMPARE(w.server.commands().first(3), (QList<QByteArray>{"USER joe", "PASS secret", "STAT"}));
    QVERIFY(w.modem.sync());
    QVERIFY(w.modem.received().endsWith("ATH\r"));
    QVERIFY(w.boxes.boxes.isEmpty());
}

void tst_SettingsWindow::testNeedsBothModemFields_data()
{
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<QString>("text");
    QTest::newRow("no port") << "txtCOMPort" << "Modem COM Port cannot be blank.";
    QTest::newRow("no paging sequence") << "txtPageSequence" << "Paging Sequence cannot be blank.";
}

void tst_SettingsWindow::testNeedsBothModemFields()
{
    QFETCH(QString, emptied);
    QFETCH(QString, text);
    World w;
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::ModemTab);
    w.field(emptied)->clear();
    // The mail fields are none of Test's business.
    w.ui->txtEmailHost->clear();

    w.ui->cmdTest->click();

    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, text);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Quen Korvelle"));
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::None);
    QCOMPARE(w.focused(), emptied);
    QVERIFY(w.modem.sync());
    QCOMPARE(w.modem.received(), QByteArray());
    QVERIFY(w.window->isEnabled());
}

void tst_SettingsWindow::testPage_data()
{
    QTest::addColumn<QList<PtyModem::Reply>>("replies");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("boxes");
    const QByteArray dial = "AT\rATDT5550123,,,*9*;\r";
    QTest::newRow("the modem answers: the completion box")
        << QList<PtyModem::Reply>{PtyModem::Reply::ok(), PtyModem::Reply::ok()} << QByteArray(dial + "ATH\r")
        << QStringList{"Testing of the Modem and Paging Sequence has completed.\r\n"
                       "If your Pager does not display the correct message, click\r\nHelp for assistance."};
    QTest::newRow("a silent modem: its box, no completion box")
        << QList<PtyModem::Reply>{PtyModem::Reply::silence()} << QByteArray("AT\r")
        << QStringList{"Modem failed to respond. Please check Modem Setting in your Window Control Panel."};
    // A Test page is not owed: its box promises no other try.
    QTest::newRow("a busy paging service: its box, no completion box")
        << QList<PtyModem::Reply>{PtyModem::Reply::ok(), PtyModem::Reply::answer("\r\nBUSY\r\n")}
        << QByteArray(dial + "\rATH\r")
        << QStringList{"The paging service was busy (BUSY), so the page did not go out."};
}

// Test pages with the window's modem fields, unsaved, with the window taking
// no input until the page has ended.
void tst_SettingsWindow::testPage()
{
    QFETCH(QList<PtyModem::Reply>, replies);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, boxes);
    World w;
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(frmKorvelle::ModemTab);
    const QByteArray before = w.storedFile();
    w.ui->txtPageSequence->setText(QStringLiteral("ATDT5550123,,,*9*"));
    w.modem.setReplies(replies);
    QList<bool> enabledAtCommand;
    connect(&w.modem, &PtyModem::commandReceived, this, [&] { enabledAtCommand.append(w.window->isEnabled()); });
    bool enabledAtBox = true;
    w.boxes.onShow = [&](const RecordingMessageBoxes::Box &) { enabledAtBox = w.window->isEnabled(); };

    if (wire == "AT\r") // the probe went unanswered
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No OK from the modem")));
    QElapsedTimer clock;
    clock.start();
    w.ui->cmdTest->click();

    QVERIFY(w.modem.sync());
    QCOMPARE(w.modem.received(), wire);
    QStringList shown;
    for (const auto &box : std::as_const(w.boxes.boxes))
        shown.append(box.text);
    QCOMPARE(shown, boxes);
    QCOMPARE(w.boxes.boxes[0].title, kTitle);
    QCOMPARE(enabledAtCommand.first(), false);
    QCOMPARE(enabledAtBox, false);
    QVERIFY(w.window->isEnabled());
    QCOMPARE(w.ui->tabSetting->currentIndex(), int(frmKorvelle::ModemTab));
    // In force, not saved; Cancel brings back what was stored.
    QCOMPARE(w.program->settings().PageSequence, QStringLiteral("ATDT5550123,,,*9*"));
    QCOMPARE(w.storedFile(), before);
    w.ui->cmdCancel->click();
    QCOMPARE(w.program->settings().PageSequence, completeSettings().PageSequence);
}

void tst_SettingsWindow::sampleSequence()
{
    World w;
    QVERIFY(w.open());
    w.ui->cmdDefault->click();
    QCOMPARE(w.ui->txtPageSequence->text(), QStringLiteral("ATM2X4DT1234567,,,,*777**,"));
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Replace 1234567 with your own Pager Number\r\n"
                                                   "and 777 with your prefered Alert Message.\r\n"
                                                   "Click the Help Button for more detail."));
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Information);
    QCOMPARE(w.boxes.boxes[0].title, kTitle);
}

// A screen reader names every control; Tab reaches each in the order of the
// tabs; Ctrl+Tab turns the tabs from anywhere in the window.
void tst_SettingsWindow::everyControlIsNamedAndReachable()
{
    World w;
    QVERIFY(w.open());
    // Typing goes into the first field at once.
    QCOMPARE(w.focused(), QStringLiteral("txtEmailHost"));
    const QStringList order{"txtEmailHost", "txtEmailUserId", "txtEmailPassword", "cboConnection",
                            "optSenderFilter1", "optSenderFilter2", "optSenderFilter3", "cmdSenderList",
                            "optSubjectFilter1", "optSubjectFilter2", "optSubjectFilter3", "cmdSubjectList",
                            "txtCOMPort", "txtPageSequence", "cmdDefault", "cmdTest", "chkLaunchWithWindow",
                            "chkNoMessages", "chkPipelining", "txtInterval", "txtPageAttempts", "txtAlarmAfter",
                            "txtAlarmSequence", "cmdCheckNewMail", "cmdOK", "cmdCancel", "cmdHelp"};
    const QHash<QString, QString> labelled{{"txtEmailHost", "POP3 Mail Server"},
                                           {"txtEmailUserId", "Email User ID"},
                                           {"txtEmailPassword", "Email Password"},
                                           {"cboConnection", "Use Dialup Connection"},
                                           {"txtCOMPort", "Modem COM Port"},
                                           {"txtPageSequence", "Paging Sequence"},
                                           {"txtInterval", "Check my Mailbox once every"},
                                           {"txtPageAttempts", "Give up a page after this many attempts"},
                                           {"txtAlarmAfter", "Page me after this many failed checks in a row"},
                                           {"txtAlarmSequence", "Alarm Paging Sequence"}};
    QStringList chain;
    for (QWidget *widget = w.ui->txtEmailHost; chain.size() < 200; widget = widget->nextInFocusChain()) {
        if (order.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain.append(widget->objectName());
        if (widget->nextInFocusChain() == w.ui->txtEmailHost)
            break;
    }
    QCOMPARE(chain, order);
    for (const QString &name : order) {
        QWidget *widget = w.window->findChild<QWidget *>(name);
        QVERIFY2(widget && widget->focusPolicy() & Qt::TabFocus, qPrintable(name));
    }
    // Every control the keyboard can reach, those inside others included
    // (the text field of the dial-up box).
    for (QWidget *widget : w.window->findChildren<QWidget *>()) {
        // A container that hands its focus on to a part of its own (the tab
        // control to its tab bar) is spoken for by that part; a popup's list
        // lives in a window of its own.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->window() != w.window
            || (widget->focusProxy() && widget->isAncestorOf(widget->focusProxy())))
            continue;
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(face, qPrintable(name));
        const QString spoken = face->text(QAccessible::Name);
        QVERIFY2(!spoken.isEmpty(), qPrintable(name));
        if (labelled.contains(name))
            QCOMPARE(spoken, labelled.value(name));
    }

    w.ui->cmdOK->setFocus();
    QCOMPARE(w.ui->tabSetting->currentIndex(), 0);
    QTest::keyClick(w.window, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w.ui->tabSetting->currentIndex(), 1);
    QTest::keyClick(w.window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.ui->tabSetting->currentIndex(), 0);
    QTest::keyClick(w.window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.ui->tabSetting->currentIndex(), int(frmKorvelle::GeneralTab));
}

// The window manager's close box reaches a disabled window too; while the
// window waits for a check or a test page, the program must not end under it.
void tst_SettingsWindow::closeIsIgnoredWhileTheWindowWaits_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Check My Mailbox Now") << "cmdCheckNewMail";
    QTest::newRow("Test") << "cmdTest";
}

void tst_SettingsWindow::closeIsIgnoredWhileTheWindowWaits()
{
    QFETCH(QString, button);
    World w;
    w.server.script("STAT", Reply::text("+OK 0 0\r\n").after(200ms));
    w.modem.setReplies({PtyModem::Reply::ok(200ms), PtyModem::Reply::ok()});
    QVERIFY(w.open());
    QSignalSpy unloaded(w.window, &frmKorvelle::unloaded);
    int closesWhileBusy = 0;
    bool enabledAtClose = true;
    connect(&w.program->mailCheck(), &MailCheck::busyChanged, this, [&](bool busy) {
        if (!busy)
            return;
        QMetaObject::invokeMethod(
            this,
            [&] {
                enabledAtClose = w.window->isEnabled();
                // What the window manager's close comes as.
                QCloseEvent close;
                QCoreApplication::sendEvent(w.window->windowHandle(), &close);
                ++closesWhileBusy;
            },
            Qt::QueuedConnection);
    });

    w.window->findChild<QPushButton *>(button)->click();

    QCOMPARE(closesWhileBusy, 1);
    QVERIFY(!enabledAtClose);
    QVERIFY(w.window->isVisible());
    QVERIFY(!w.window->isUnloaded());
    QCOMPARE(unloaded.count(), 0);
    // Once the window takes input again, its close box ends the program as before.
    QVERIFY(w.window->isEnabled());
    QCloseEvent close;
    QCoreApplication::sendEvent(w.window->windowHandle(), &close);
    QVERIFY(w.window->isUnloaded());
    QCOMPARE(unloaded.count(), 1);
}

void tst_SettingsWindow::labelsMoveToTheirFields_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::newRow("Alt+P: POP3 Mail Server") << 0 << int(Qt::Key_P) << "txtEmailHost";
    QTest::newRow("Alt+C: Connection Security") << 0 << int(Qt::Key_C) << "cboSecurity";
    QTest::newRow("Alt+U: Email User ID") << 0 << int(Qt::Key_U) << "txtEmailUserId";
    QTest::newRow("Alt+W: Email Password") << 0 << int(Qt::Key_W) << "txtEmailPassword";
    QTest::newRow("Alt+D: Use Dialup Connection") << 0 << int(Qt::Key_D) << "cboConnection";
    QTest::newRow("Alt+C: Modem COM Port") << 2 << int(Qt::Key_C) << "txtCOMPort";
    QTest::newRow("Alt+P: Paging Sequence") << 2 << int(Qt::Key_P) << "txtPageSequence";
    QTest::newRow("Alt+E: Escalate to") << 3 << int(Qt::Key_E) << "txtEscalateTo";
    QTest::newRow("Alt+Q: Quiet hours") << 3 << int(Qt::Key_Q) << "txtQuietHours";
    QTest::newRow("Alt+C: Check my Mailbox once every") << 4 << int(Qt::Key_C) << "txtInterval";
    QTest::newRow("Alt+G: Give up a page after") << 4 << int(Qt::Key_G) << "txtPageAttempts";
    QTest::newRow("Alt+A: Page me after") << 4 << int(Qt::Key_A) << "txtAlarmAfter";
    QTest::newRow("Alt+S: Alarm Paging Sequence") << 4 << int(Qt::Key_S) << "txtAlarmSequence";
}

// Alt and a label's underlined letter put the focus in the label's field.
void tst_SettingsWindow::labelsMoveToTheirFields()
{
    QFETCH(int, tab);
    QFETCH(int, key);
    QFETCH(QString, field);
    World w;
    QVERIFY(w.open());
    w.ui->tabSetting->setCurrentIndex(tab);
    w.ui->cmdOK->setFocus();
    QCOMPARE(w.focused(), QStringLiteral("cmdOK"));
    QTest::keyClick(w.window, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(w.focused(), field);
    QCOMPARE(w.ui->tabSetting->currentIndex(), tab);
}

// On each tab a letter leads to one field only, and none takes a letter of
// the menu bar; a label with a letter has a field to lead to.
void tst_SettingsWindow::mnemonicsAreUniqueOnEachTab()
{
    World w;
    QVERIFY(w.open());
    QSet<QChar> window;
    for (QAction *menu : w.window->menuBar()->actions()) {
        const QKeySequence letter = QKeySequence::mnemonic(menu->text());
        QVERIFY2(!letter.isEmpty(), qPrintable(menu->text()));
        window.insert(QChar(letter[0].key()));
    }
    int labelled = 0;
    for (int tab = 0; tab < w.ui->tabSetting->count(); ++tab) {
        QSet<QChar> used = window;
        for (QLabel *label : w.ui->tabSetting->widget(tab)->findChildren<QLabel *>()) {
            const QKeySequence letter = QKeySequence::mnemonic(label->text());
            if (letter.isEmpty())
                continue;
            ++labelled;
            QVERIFY2(label->buddy(), qPrintable(label->objectName()));
            QVERIFY2(w.ui->tabSetting->widget(tab)->isAncestorOf(label->buddy()), qPrintable(label->objectName()));
            const QChar key(letter[0].key());
            QVERIFY2(!used.contains(key), qPrintable(label->objectName() + QLatin1String(": ") + key));
            used.insert(key);
        }
    }
    QCOMPARE(labelled, 28);
}

QTEST_MAIN(tst_SettingsWindow)
#include "tst_settingswindow.moc"
