// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Program.h"

#include "Application.h"
#include "CheckHistory.h"
#include "CheckTimer.h"
#include "DesktopWindow.h"
#include "MailCheck.h"
#include "ModemPager.h"
#include "NetworkManagerDialUp.h"
#include "Notice.h"
#include "NotificationArea.h"
#include "PasswordKeyring.h"
#include "QtMessageBoxes.h"
#include "ScreenPointer.h"
#include "SettingsStore.h"
#include "TrayIcon.h"
#include "frmKorvelle.h"
#include "frmLastChecks.h"
#include "frmList.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProgram, "korvelle.program")

struct Program::Parts
{
    explicit Parts(const ProgramSeams &seams)
        : timings(seams.timings),
          boxes(seams.boxes ? *seams.boxes : qtBoxes),
          reporter(boxes),
          ownDialUp(seams.dialUp ? nullptr : std::make_unique<NetworkManagerDialUp>(timings)),
          dialUp(seams.dialUp ? *seams.dialUp : *ownDialUp),
          pager(timings),
          ownTray(seams.tray ? nullptr : std::make_unique<TrayIcon>()),
          tray(seams.tray ? *seams.tray : *ownTray),
          check(reporter, dialUp, pager, timings),
          timer(timings.checkTick),
          window(boxes),
          keyring(timings)
    {
        check.setPort(seams.mailPort);
        check.setTlsOptions(seams.tls);
    }

    const Timings timings;
    QtMessageBoxes qtBoxes;
    MessageBoxes &boxes;
    BoxReporter reporter;
    std::unique_ptr<NetworkManagerDialUp> ownDialUp;
    DialUp &dialUp;
    ModemPager pager;
    std::unique_ptr<TrayIcon> ownTray;
    NotificationArea &tray;
    SettingsStore store;
    CertificatePinStore pinStore;
    MailCheck check;
    CheckTimer timer;
    frmKorvelle window;
    PasswordKeyring keyring;
    CheckHistory history;
};

namespace {

// Marks a keyring operation under way for as long as it lives. Events run
// while it waits (the keyring's prompt may be up for minutes), so the settings
// window's buttons rest meanwhile.
class KeyringBusy final
{
public:
    KeyringBusy(bool &flag, QWidget &window) : m_flag(flag), m_window(window), m_wasEnabled(window.isEnabled())
    {
        m_flag = true;
        m_window.setEnabled(false);
    }
    ~KeyringBusy()
    {
        m_window.setEnabled(m_wasEnabled);
        m_flag = false;
    }
    KeyringBusy(const KeyringBusy &) = delete;
    KeyringBusy &operator=(const KeyringBusy &) = delete;

private:
    bool &m_flag;
    QWidget &m_window;
    const bool m_wasEnabled;
};

QString accountOf(const ProgramSettingRecord &record)
{
    return PasswordKeyring::account(record.EmailUserID, record.EmailHost);
}

} // namespace

Program::Program(MessageBoxes *boxes)
    : Program(ProgramSeams(boxes))
{
}

Program::Program(const ProgramSeams &seams)
    : m_parts(std::make_unique<Parts>(seams)), m_programPath(Application::programPath())
{
    Parts &p = *m_parts;
    connect(&p.timer, &CheckTimer::checkDue, this, &Program::CheckMailbox);
    connect(&p.check, &MailCheck::captionChanged, &p.window, &frmKorvelle::setCaption);
    connect(&p.check, &MailCheck::pagingChanged, this, [this](bool paging) {
        // The page may run inside Check My Mailbox Now, whose hourglass
        // comes back afterwards.
        if (paging) {
            m_pointerBeforePage = screenPointer();
            setScreenPointer(PointerShape::ArrowHourglass);
        } else {
            setScreenPointer(m_pointerBeforePage);
        }
    });
    connect(&p.window, &frmKorvelle::filterChosen, this, [this](frmKorvelle::FilterGroup group, const QString &mode) {
        ProgramSettingRecord record = m_settings;
        (group == frmKorvelle::FilterGroup::Sender ? record.SenderFilter : record.SubjectFilter) = mode;
        setSettings(record);
    });
    connect(&p.window, &frmKorvelle::unloaded, this, &Program::unload);
    connect(&p.tray, &NotificationArea::doubleClicked, this, &Program::ProcMsg);
    connect(&p.window, &frmKorvelle::okClicked, this, &Program::cmdOK_Click);
    connect(&p.window, &frmKorvelle::cancelClicked, this, &Program::cmdCancel_Click);
    connect(&p.window, &frmKorvelle::checkNowClicked, this, &Program::cmdCheckNewMail_Click);
    connect(&p.window, &frmKorvelle::testClicked, this, &Program::cmdTest_Click);
    connect(&p.window, &frmKorvelle::helpRequested, this, &Program::showHelpTopic);
    connect(&p.window, &frmKorvelle::lastChecksRequested, this, &Program::showLastChecks);
    connect(&p.window, &frmKorvelle::editListClicked, this, [this](frmKorvelle::FilterList list) {
        // Owned by the settings window, which it is centred on.
        frmList editor(list == frmKorvelle::FilterList::Sender ? frmList::List::Sender : frmList::List::Subject,
                       m_parts->boxes, &m_parts->window);
        connect(&editor, &frmList::helpClicked, this,
                [this](int topic) { showHelpTopic(static_cast<HelpTopic>(topic)); });
        editor.run();
    });
}

Program::~Program()
{
    delete m_helpWindow;
    delete m_lastChecksWindow;
}

frmKorvelle &Program::mainWindow()
{
    return m_parts->window;
}

NotificationArea &Program::notificationArea()
{
    return m_parts->tray;
}

CheckTimer &Program::timer()
{
    return m_parts->timer;
}

MailCheck &Program::mailCheck()
{
    return m_parts->check;
}

frmLastChecks *Program::lastChecksWindow() const
{
    return m_lastChecksWindow;
}

const CheckHistory &Program::checkHistory() const
{
    return m_parts->history;
}

void Program::setSettings(const ProgramSettingRecord &record)
{
    m_settings = record;
    m_parts->timer.setIntervalMinutes(m_settings.intervalMinutes());
}

void Program::Main()
{
    Form_Load();
    if (!m_parts->window.isVisible()) {
        m_parts->timer.setOn(true);
        qCInfo(lcProgram).noquote() << "Watching the mailbox; interval" << m_settings.Interval << "minutes";
    }
}

void Program::Form_Load()
{
    Parts &p = *m_parts;
    ProgramSettingRecord record = m_settings;
    record.NoMessages = QStringLiteral("0");
    setSettings(record);
    m_helpFile = helpTopicFile(HelpTopic::Contents);
    p.window.setCaption(Application::programCaption());
    p.check.setLastMailCount(0);

    // The entries go in before the settings are read, so that a stored name
    // shows as its entry.
    QStringList entries;
    m_lastApiResult = p.dialUp.EnumConnections(entries);
    if (m_lastApiResult == 0)
        p.window.setConnectionEntries(entries);

    p.tray.ShellTrayAdd();
    p.tray.HookWindow();
    LoadSetting();
    m_pins = p.pinStore.load();

    if (!m_settings.isComplete()) {
        qCInfo(lcProgram) << "The settings are incomplete; showing the settings window";
        // The box waits for no click, so it comes after the window, in front of it.
        p.window.show();
        p.reporter.report({Notice::Kind::SettingsIncomplete, {}}, m_settings.messagesAllowed());
        showKeyringPassword();
    }
}

void Program::LoadSetting()
{
    Parts &p = *m_parts;
    const LoadResult loaded = p.store.load(m_settings);
    // What was read before a failure stays in force.
    setSettings(loaded.settings.record);
    if (loaded.failure) {
        p.reporter.report({Notice::Kind::SettingsNotLoaded, loaded.failure->boxText()}, m_settings.messagesAllowed());
        return;
    }
    m_ports = loaded.settings.ports;
    p.window.showSettings(m_settings, loaded.settings.launchAtLogin);
}

void Program::SaveSetting()
{
    Parts &p = *m_parts;
    const ProgramSettingRecord before = m_settings;
    ProgramSettingRecord record = p.window.edited(m_settings);
    record.PasswordInKeyring = !record.EmailPassword.isEmpty() && keepInKeyring(before, record);
    if (record.PasswordInKeyring)
        record.EmailPassword.clear(); // read again when it is needed
    setSettings(record);
    if (const std::optional<Failure> failure = p.store.save(m_settings, p.window.launchAtLogin(), m_programPath))
        p.reporter.report({Notice::Kind::SettingsNotSaved, failure->boxText()}, m_settings.messagesAllowed());
}

bool Program::keepInKeyring(const ProgramSettingRecord &before, const ProgramSettingRecord &record)
{
    Parts &p = *m_parts;
    const QString account = accountOf(record);
    KeyringOutcome written;
    {
        const KeyringBusy busy(m_keyringBusy, p.window);
        // Saving is the user's own action: the keyring may ask to be unlocked.
        written = p.keyring.write(account, record.EmailPassword, KeyringAsking::Allowed);
    }
    if (!written.succeeded()) {
        if (written.result != KeyringOutcome::Result::NoKeyring) {
            qCWarning(lcProgram).noquote() << "The keyring did not take the password for" << account
                                           << "(" + written.summary() + ");"
                                           << "it is kept scrambled in the settings file";
        } else if (!m_noKeyringLogged) {
            m_noKeyringLogged = true;
            qCInfo(lcProgram).noquote() << "No keyring answers (" + written.error + ");"
                                        << "the mail password is kept scrambled in the settings file";
        }
        return false;
    }
    if (!before.PasswordInKeyring)
        qCInfo(lcProgram).noquote() << "The password for" << account
                                    << "is now kept in the keyring, no longer in the settings file";
    // A new user or host is a new entry; the old one goes.
    const QString oldAccount = accountOf(before);
    if (before.PasswordInKeyring && oldAccount != account) {
        const KeyringBusy busy(m_keyringBusy, p.window);
        const KeyringOutcome removed = p.keyring.remove(oldAccount, KeyringAsking::Allowed);
        if (removed.succeeded())
            qCInfo(lcProgram).noquote() << "The keyring's entry moved from" << oldAccount << "to" << account;
        else
            qCWarning(lcProgram).noquote() << "The keyring's old entry for" << oldAccount
                                           << "could not be removed (" + removed.summary() + ')';
    }
    return true;
}

std::optional<QString> Program::passwordFromKeyring(KeyringAsking asking, KeyringOutcome &failure)
{
    const KeyringBusy busy(m_keyringBusy, m_parts->window);
    const KeyringOutcome read = m_parts->keyring.read(accountOf(m_settings), asking);
    if (read.result == KeyringOutcome::Result::Found)
        return read.password;
    failure = read;
    return std::nullopt;
}

void Program::showKeyringPassword()
{
    Parts &p = *m_parts;
    if (!m_settings.passwordFromKeyring())
        return;
    KeyringOutcome failure;
    if (const std::optional<QString> password = passwordFromKeyring(KeyringAsking::Allowed, failure)) {
        p.window.showPassword(*password);
        return;
    }
    const QString account = accountOf(m_settings);
    qCWarning(lcProgram).noquote() << "The password for" << account << "could not be read from the keyring:"
                                   << failure.summary();
    // The user opened the window and finds the password field empty: say why.
    p.reporter.report({Notice::Kind::KeyringUnreadable, account, 0, failure.reason()}, true);
}

std::optional<ProgramSettingRecord> Program::settingsForCheck()
{
    Parts &p = *m_parts;
    // A copy: the settings in force may change while the check waits.
    ProgramSettingRecord settings = m_settings;
    if (settings.isComplete() && settings.passwordFromKeyring() && !p.check.isBusy()) {
        // Only with the settings window open (Check My Mailbox Now) may the
        // keyring ask to be unlocked; a timed check never brings up a prompt.
        const KeyringAsking asking = p.window.isVisible() ? KeyringAsking::Allowed : KeyringAsking::Never;
        KeyringOutcome failure;
        const std::optional<QString> password = passwordFromKeyring(asking, failure);
        if (!password) {
            const QString account = accountOf(settings);
            CheckResult ended;
            ended.reach = CheckResult::Reach::Failed;
            ended.failure = QStringLiteral("the password for %1 could not be read from the keyring: %2")
                                .arg(account, failure.summary());
            CheckRecord record;
            record.started = QDateTime::currentDateTime();
            record.host = settings.EmailHost;
            record.failed = true;
            record.outcome = QStringLiteral("Mail check of %1 failed: %2; no page").arg(settings.EmailHost, ended.failure);
            ended.record = record;
            qCInfo(lcProgram).noquote() << record.outcome;
            p.reporter.report({Notice::Kind::KeyringUnreadable, account, 0, failure.reason()},
                              settings.messagesAllowed());
            checkEnded(settings, ended, asking == KeyringAsking::Allowed);
            return std::nullopt;
        }
        settings.EmailPassword = *password;
    }
    return settings;
}

void Program::CheckMailbox()
{
    if (m_keyringBusy) {
        qCDebug(lcProgram) << "The keyring is being asked; no second check";
        return;
    }
    const std::optional<ProgramSettingRecord> settings = settingsForCheck();
    if (!settings)
        return;
    const CheckResult result =
        m_parts->check.CheckMailbox(*settings, m_ports.port(settings->portNumber()), CertificateTrust{m_pins, false});
    checkEnded(*settings, result, false);
}

void Program::recordCheck(CheckResult &result, bool byUser)
{
    if (!result.record)
        return;
    result.record->byUser = byUser;
    m_parts->history.add(*result.record);
}

void Program::checkEnded(const ProgramSettingRecord &settings, CheckResult result, bool byUser)
{
    recordCheck(result, byUser);
    if (result.reach == CheckResult::Reach::NotStarted)
        return;
    // A page that did not go out counts as a failure too: the user hears nothing either way.
    const std::optional<Heartbeat::Alarm> alarm =
        m_heartbeat.checkEnded(result.failure.isEmpty(), result.failure, settings.alarmAfter());
    if (!alarm)
        return;
    // The same way to the modem as any page: marked busy, its failure told
    // as a page's failure is. One that fails is due again at the next failure.
    const PageOutcome outcome = m_parts->check.SendPage(settings.AlarmSequence, m_ports.port(settings.portNumber()),
                                                        settings.messagesAllowed());
    if (outcome.sent()) {
        m_heartbeat.alarmSent();
        return;
    }
    qCWarning(lcProgram).noquote() << QStringLiteral("The alarm page after %1 failed %2 did not go out: %3")
                                          .arg(alarm->failures)
                                          .arg(alarm->failures == 1 ? QLatin1String("check") : QLatin1String("checks"))
                                          .arg(outcome.summary());
}

void Program::cmdOK_Click()
{
    Parts &p = *m_parts;
    SaveSetting();
    // The minute count goes on from where it was.
    p.timer.setOn(true);
    p.window.hide();
}

void Program::cmdCancel_Click()
{
    Parts &p = *m_parts;
    LoadSetting();
    p.timer.setOn(true);
    p.window.hide();
}

void Program::cmdCheckNewMail_Click()
{
    Parts &p = *m_parts;
    SaveSetting();
    setScreenPointer(PointerShape::Hourglass);
    p.window.setEnabled(false);
    // The user is at the window: a self-signed certificate comes back to be
    // asked about, after the check has ended (and hung up).
    const std::optional<ProgramSettingRecord> settings = m_keyringBusy ? std::nullopt : settingsForCheck();
    if (!settings) {
        p.window.setEnabled(true);
        setScreenPointer(PointerShape::Default);
        return;
    }
    const ModemPort modem = m_ports.port(settings->portNumber());
    CheckResult result = p.check.CheckMailbox(*settings, modem, CertificateTrust{m_pins, true});
    p.window.setEnabled(true);
    setScreenPointer(PointerShape::Default);
    // A certificate the user is asked about counts by the answer: not
    // trusted, the check has failed; trusted, the check again counts.
    if (!result.certificateOffer || !trustCertificate(*result.certificateOffer)) {
        checkEnded(*settings, result, true);
        return;
    }
    recordCheck(result, true);
    // Once more, now trusting it; a second refusal is reported, not asked.
    setScreenPointer(PointerShape::Hourglass);
    p.window.setEnabled(false);
    const CheckResult again = p.check.CheckMailbox(*settings, modem, CertificateTrust{m_pins, false});
    p.window.setEnabled(true);
    setScreenPointer(PointerShape::Default);
    checkEnded(*settings, again, true);
}

bool Program::trustCertificate(const CertificateOffer &offer)
{
    Parts &p = *m_parts;
    const NoticeBox question = trustQuestion(offer);
    // Asked whatever NoMessages holds: it answers the user's own button.
    const BoxAnswer answer = p.boxes.show(question.text, question.title, question.icon, BoxButtons::YesNo);
    const QString fingerprint = fingerprintText(offer.sha256);
    if (answer != BoxAnswer::Yes) {
        qCInfo(lcProgram).noquote() << "The certificate of" << offer.host << "port" << offer.port << "(SHA-256"
                                    << fingerprint + ") was not trusted";
        return false;
    }
    m_pins.trust(offer.host, offer.port, offer.sha256);
    qCInfo(lcProgram).noquote() << "Trusting the certificate of" << offer.host << "port" << offer.port
                                << "(SHA-256" << fingerprint + ")";
    if (const QString error = p.pinStore.save(m_pins); !error.isEmpty())
        p.reporter.report({Notice::Kind::CertificateNotStored, offer.host, 0, error}, m_settings.messagesAllowed());
    return true;
}

void Program::cmdTest_Click(const QString &comPort, const QString &pageSequence)
{
    Parts &p = *m_parts;
    // Into the settings in force only; Cancel brings back the stored ones.
    ProgramSettingRecord record = m_settings;
    record.COMPort = comPort;
    record.PageSequence = pageSequence;
    setSettings(record);
    const PageOutcome outcome =
        p.check.SendPage(pageSequence, m_ports.port(m_settings.portNumber()), m_settings.messagesAllowed());
    p.window.testFinished(outcome.sent());
}

void Program::ProcMsg()
{
    showSettingsWindow({});
}

void Program::anotherStart(const QByteArray &activationToken)
{
    showSettingsWindow(activationToken);
}

void Program::showSettingsWindow(const QByteArray &activationToken)
{
    Parts &p = *m_parts;
    if (p.check.isBusy() || m_keyringBusy) {
        qCInfo(lcProgram) << "A check or a page is under way; the settings window waits";
        p.reporter.report({Notice::Kind::SystemBusy, {}}, m_settings.messagesAllowed());
        return;
    }
    p.timer.setOn(false);
    // A window already open holds what the user is typing: it only comes to the front.
    if (p.window.isVisible()) {
        qCInfo(lcProgram) << "Bringing the settings window to the front";
        bringToFront(p.window, activationToken);
        return;
    }
    qCInfo(lcProgram) << "Showing the settings window";
    p.window.show();
    bringToFront(p.window, activationToken);
    // Read only now, when the user wants to see it: at an automatic login
    // the keyring may be locked until the user unlocks it here.
    showKeyringPassword();
}

void Program::showHelpTopic(HelpTopic topic)
{
    // A modal window blocks every window but its own; the help joins the
    // modal one so that it can be read and used beside it.
    QWidget *const modal = QApplication::activeModalWidget();
    if (!m_helpWindow) {
        m_helpWindow = new HelpWindow(modal);
    } else if (m_helpWindow->parentWidget() != modal) {
        const QRect place = m_helpWindow->geometry();
        m_helpWindow->setParent(modal, Qt::Window);
        m_helpWindow->setGeometry(place);
    }
    qCInfo(lcProgram) << "Showing help topic" << int(topic);
    m_helpWindow->showTopic(topic);
}

void Program::showLastChecks()
{
    // A window of its own: it stays open beside the settings window, or
    // after it has been hidden.
    if (!m_lastChecksWindow)
        m_lastChecksWindow = new frmLastChecks(m_parts->history);
    qCInfo(lcProgram) << "Showing the last checks";
    m_lastChecksWindow->showWindow();
}

void Program::unload()
{
    Parts &p = *m_parts;
    delete m_helpWindow;
    delete m_lastChecksWindow;
    p.tray.ShellTrayDelete();
    p.tray.UnhookWindow();
    p.timer.setOn(false);
}
