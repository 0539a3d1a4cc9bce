// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HelpWindow.h"
#include "ModemManagerModems.h"
#include "Settings.h"

#include <QMainWindow>

#include <memory>

class MessageBoxes;
class QLineEdit;

namespace Ui {
class frmKorvelle;
}

// The settings window, which is also the program's main window: it is loaded
// hidden at start-up and lives until the program ends. It shows a settings
// record, checks what the user typed and hands it back; keeping, saving and
// using the settings is the program's business, asked for by its signals.
class frmKorvelle final : public QMainWindow
{
    Q_OBJECT
public:
    enum class FilterGroup { Sender, Subject };
    // The lists the window edits: the two filter lists and the VIP senders.
    enum class FilterList { Sender, Subject, Vip };
    enum Tab { EmailAccountTab = 0, FiltersTab = 1, ModemTab = 2, DeliveryTab = 3, GeneralTab = 4 };

    // `boxes` shows the window's own boxes: the field check, Test and "...".
    explicit frmKorvelle(MessageBoxes &boxes, QWidget *parent = nullptr);
    ~frmKorvelle() override;

    // The dial-up entries the connection box offers.
    void setConnectionEntries(const QStringList &entries);
    // The modems ModemManager runs, for "Send Through": each by its name,
    // kept by its IMEI. The modem chosen stays selectable when it is not
    // among them.
    void setModemManagerModems(const QList<ModemManagerModem> &modems);
    // Puts the record into the fields and the start-at-login switch into its
    // check box, as they are. A filter mode other than "1", "2" or "3" leaves
    // its option buttons as they were.
    void showSettings(const ProgramSettingRecord &record, bool launchAtLogin);
    // Puts a password read from the keyring into its field.
    void showPassword(const QString &password);
    // The same for the SIM PIN and the TAP service's password.
    void showSimPin(const QString &pin);
    // Whether the user typed into SIM PIN since it was last shown or asked,
    // even the same digits again; asking ends the question.
    bool takeSimPinEntered();
    void showTapPassword(const QString &password);
    // `base` with the fields' texts and the unattended switch taken from the
    // window, exactly as they stand. The filter modes are not read here: the
    // option buttons report them the moment they are chosen.
    ProgramSettingRecord edited(const ProgramSettingRecord &base) const;
    // `base` with the Modem tab's values taken from the window, as edited() does.
    ProgramSettingRecord withModemTab(const ProgramSettingRecord &base) const;
    bool launchAtLogin() const;

    void setCaption(const QString &caption);

    // The test page has ended: the completion box when it went out, then the
    // window takes input again.
    void testFinished(bool sent);

    void Form_Unload();
    bool isUnloaded() const { return m_unloaded; }

    Ui::frmKorvelle &controls() { return *m_ui; }

Q_SIGNALS:
    // An option button of a filter group was chosen: mode "1", "2" or "3".
    void filterChosen(frmKorvelle::FilterGroup group, const QString &mode);
    // OK and Check My Mailbox Now, once the fields have passed their check.
    void okClicked();
    void checkNowClicked();
    void cancelClicked();
    // Test, once the fields the chosen channel needs hold something the
    // page can carry; withModemTab() gives their values.
    void testClicked();
    // The window wants the list of ModemManager's modems: it has been shown
    // or switched to the SMS channel, or Refresh was clicked.
    // setModemManagerModems() answers.
    void modemManagerModemsWanted();
    void editListClicked(frmKorvelle::FilterList list);
    // Help asked for at a topic: the Help button and "Help Content".
    void helpRequested(HelpTopic topic);
    // Help > Last Checks.
    void lastChecksRequested();
    // The window has been unloaded; nothing of the program is left to run.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class CheckFor { OK, CheckNow };
    // A field that cannot be used as it stands, and what the user is told.
    struct Refusal
    {
        QWidget *field;
        int tab;
        QString text; // empty: the field is fine
    };

    bool fieldCheck(CheckFor purpose);
    // What the fields of the chosen channel hold that its page cannot carry,
    // in the order of the tab.
    QList<Refusal> channelRefusals() const;
    PageChannel chosenChannel() const;
    // Shows the chosen channel's fields and lets in only those it uses.
    void showChannel();
    // The "Send Through" entries: the modem on the port, the modems listed,
    // and `chosen` (an IMEI) selected, named as not found when it is not listed.
    void fillSmsModems(const QString &chosen);
    void askForModems();
    // Asks once events run again, where texts go out as SMS.
    void askForModemsSoon();
    // The warning that the password crosses the network readable shows with "None" only.
    void showSecurityWarning();
    // The Delivery tab, in frmKorvelleDelivery.cpp.
    void setUpDeliveryTab();
    void showDeliveryTab(const ProgramSettingRecord &record);
    ProgramSettingRecord withDeliveryTab(const ProgramSettingRecord &base) const;
    // What its fields in use hold that the policy cannot use, in the order of the tab.
    QList<Refusal> deliveryRefusals() const;
    // Lets in only the fields that the choices above them use.
    void showDeliveryChoices();
    PageChannel escalationChoice() const;
    // Sets a field's text as it is, past the field's key filter: a stored value
    // is shown as stored, even one no key would let in.
    static void setUnfiltered(QLineEdit *field, const QString &text);
    void cmdTest_Click();
    // The chosen channel sends through the modem on the COM port.
    bool usesPort() const;
    void cmdDefault_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();
    void showTab(int tab);

    std::unique_ptr<Ui::frmKorvelle> m_ui;
    MessageBoxes &m_boxes;
    QList<ModemManagerModem> m_modems;
    bool m_askingForModems = false;
    bool m_unloaded = false;
};
