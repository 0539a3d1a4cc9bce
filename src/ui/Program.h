// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CertificatePins.h"
#include "HelpWindow.h"
#include "PasswordSource.h"
#include "ScreenPointer.h"
#include "Settings.h"
#include "Timings.h"
#include "TlsOptions.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class CheckHistory;
class CheckTimer;
class DialUp;
class Clock;
class DeliveryPolicy;
class MailCheck;
class MessageBoxes;
class NotificationArea;
class Pager;
struct PageSecret;
class frmKorvelle;
class frmLastChecks;

// What a test (or another front end) puts in place of the program's own
// parts; what is left empty is the real thing.
struct ProgramSeams
{
    explicit ProgramSeams(MessageBoxes *boxes = nullptr, DialUp *dialUp = nullptr, NotificationArea *tray = nullptr)
        : boxes(boxes), dialUp(dialUp), tray(tray)
    {
    }

    MessageBoxes *boxes = nullptr;     // null: QMessageBox windows
    DialUp *dialUp = nullptr;          // null: NetworkManager on the system bus
    NotificationArea *tray = nullptr;  // null: the icon in the desktop's tray
    Pager *pager = nullptr;            // null: the modem on the settings' port
    Timings timings;
    quint16 mailPort = 0;       // 0: the port the mail server field or the security gives
    TlsOptions tls;              // certificate authorities trusted besides the system's
    // Where the desktop's notification service is; none: the session bus.
    std::optional<QDBusConnection> noticeBus;
    // The time the delivery policy goes by (repeats, quiet hours, floods); null: the system's.
    const Clock *clock = nullptr;
};

// The running program: it owns the settings in force and every part (store,
// timer, check cycle, dial-up, pager, reporter, tray, windows) and wires them
// together. `main` builds one and calls Main().
class Program final : public QObject
{
    Q_OBJECT
public:
    // `boxes` replaces the program's own message boxes (tests record them).
    explicit Program(MessageBoxes *boxes = nullptr);
    explicit Program(const ProgramSeams &seams);
    ~Program() override;

    // Loads the main window hidden and, when the settings are complete,
    // switches the check timer on.
    void Main();
    // What loading the main window does: the settings read and shown, the
    // dial-up entries listed, the icon added; when the settings are
    // incomplete, the warning, and after its OK the window.
    void Form_Load();

    // Reads the settings file into the settings in force and the window.
    void LoadSetting();
    // Takes the window's fields into the settings in force and writes them.
    void SaveSetting();
    // One check with the settings in force (a tick that reaches the interval).
    void CheckMailbox();
    // A double-click on the icon: the busy box while a check or a page runs,
    // otherwise the timer stops and the settings window shows (one already
    // open only comes to the front, keeping what is typed in it).
    void ProcMsg();
    // Another start of the program asks for the settings window: as a
    // double-click, with the token that start was launched with, so that the
    // window may take the focus from the launcher.
    void anotherStart(const QByteArray &activationToken);
    // Shows the help window at a topic; the window that asked stays usable,
    // a modal one (a list editor) included. The list editors' Help buttons
    // call it with HelpTopic::Filters.
    void showHelpTopic(HelpTopic topic);
    // The help window once help has been asked for, else null.
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // Help > Last Checks: the window of the checks kept, brought to the front.
    void showLastChecks();
    // That window once it has been asked for, else null.
    frmLastChecks *lastChecksWindow() const;

    const ProgramSettingRecord &settings() const { return m_settings; }
    // The certificates the user trusted, read at start-up.
    const CertificatePins &certificatePins() const;
    const ModemPorts &ports() const { return m_ports; }
    const QString &programPath() const { return m_programPath; }
    // The help's contents page, found at start-up (see helpFolder()).
    const QString &helpFile() const { return m_helpFile; }
    // The result of listing the dial-up entries at start-up; nothing decides on it.
    qint32 lastApiResult() const { return m_lastApiResult; }

    frmKorvelle &mainWindow();
    NotificationArea &notificationArea();
    CheckTimer &timer();
    MailCheck &mailCheck();
    DeliveryPolicy &deliveryPolicy();
    // Sends what the delivery policy has due now (the timer set to its next order calls it).
    void sendDuePages();
    // The last checks, for Last Checks.
    const CheckHistory &checkHistory() const;

private:
    struct Parts;

    void setSettings(const ProgramSettingRecord &record);
    // Sets the timer to the delivery policy's next order.
    void armDueTimer();
    // Hears of the replies ModemManager's modem receives, where one is chosen and answers are asked for.
    void followReplies();
    // Writes the password of `record` to the keyring; false when it is to
    // stay (scrambled) in the settings file. `before` is what was saved before:
    // an entry under an account no longer in use is removed.
    bool keepInKeyring(const ProgramSettingRecord &before, const ProgramSettingRecord &record);
    // Puts the SIM PIN or the TAP service's password kept in the keyring
    // into its field with `show`; `shown` keeps what the window was given.
    void showKeyringSecret(const PageSecret &secret, QString &shown, void (frmKorvelle::*show)(const QString &));
    // Writes the secret of `record` to the keyring and leaves the settings
    // file without it, or leaves it (scrambled) there where no keyring takes
    // it; an entry no longer needed is removed. `shown` as above.
    void keepPageSecret(const PageSecret &secret, const ProgramSettingRecord &before, ProgramSettingRecord &record,
                        QString &shown);
    // Whether the keyring may ask to be unlocked for a check now.
    PasswordAsking passwordAsking() const;
    // ProcMsg and anotherStart: the window shown from hidden (its password
    // read from the keyring), or one already shown brought to the front.
    void showSettingsWindow(const QByteArray &activationToken);
    // Fills the settings window's password field from the keyring, or says why not.
    void showKeyringPassword();
    // The settings window's buttons, once their fields have passed its checks.
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdCheckNewMail_Click();
    // Test: a page on the channel the Modem tab shows, with its values.
    void cmdTest_Click();
    // The settings window asks which modems ModemManager runs.
    void showModemManagerModems();
    void unload();

    std::unique_ptr<Parts> m_parts;
    ProgramSettingRecord m_settings = ProgramSettingRecord::defaults();
    ModemPorts m_ports;
    QString m_programPath;
    QString m_helpFile;
    QPointer<HelpWindow> m_helpWindow;
    QPointer<frmLastChecks> m_lastChecksWindow;
    qint32 m_lastApiResult = 0;
    PointerShape m_pointerBeforePage = PointerShape::Default;
    bool m_noKeyringLogged = false; // the fall-back to the file has been logged
    // The SIM PIN the settings window was given, read from the keyring where it lives there.
    QString m_simPinShown;
    QString m_tapPasswordShown;
    // The ModemManager modem whose received texts are followed (its IMEI).
    QString m_followedModem;
};
