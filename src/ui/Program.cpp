// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Program.h"

#include "Application.h"
#include "CheckHistory.h"
#include "CheckRun.h"
#include "ChannelPager.h"
#include "CheckTimer.h"
#include "DeliveryPolicy.h"
#include "DesktopNotices.h"
#include "DesktopWindow.h"
#include "KeyringBusy.h"
#include "KeyringPasswords.h"
#include "MailCheck.h"
#include "ModemManagerModems.h"
#include "NetworkManagerDialUp.h"
#include "Notice.h"
#include "NotificationArea.h"
#include "PasswordKeyring.h"
#include "QtMessageBoxes.h"
#include "ResumeWatch.h"
#include "ScreenPointer.h"
#include "SettingsStore.h"
#include "TrayIcon.h"
#include "Wait.h"
#include "frmKorvelle.h"
#include "frmLastChecks.h"
#include "frmList.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QTimer>

#include <chrono>

Q_LOGGING_CATEGORY(lcProgram, "korvelle.program")

struct Program::Parts
{
    explicit Parts(const ProgramSeams &seams)
        : timings(seams.timings),
          boxes(seams.boxes ? *seams.boxes : qtBoxes),
          reporter(boxes),
          ownDialUp(seams.dialUp ? nullptr : std::make_unique<NetworkManagerDialUp>(timings)),
          dialUp(seams.dialUp ? *seams.dialUp : *ownDialUp),
          pager(timings, QDBusConnection::systemBus(), ChannelLimits(), &QDateTime::currentDateTimeUtc,
                SimPinGuard::defaultPath()),
          ownTray(seams.tray ? nullptr : std::make_unique<TrayIcon>()),
          tray(seams.tray ? *seams.tray : *ownTray),
          check(reporter, dialUp, seams.pager ? *seams.pager : pager, timings),
          timer(timings.checkTick),
          window(boxes),
          keyring(timings),
          passwords(keyring, keyringBusy, window),
          run(check, passwords, boxes, reporter, pinStore, history),
          notices(seams.noticeBus ? *seams.noticeBus : QDBusConnection::sessionBus()),
          clock(seams.clock ? *seams.clock : systemClock),
          policy(clock),
          resume(QDBusConnection::systemBus())
    {
        check.setPolicy(&policy);
        dueTimer.setSingleShot(true);
        check.setPort(seams.mailPort);
        check.setTlsOptions(seams.tls);
    }

    const Timings timings;
    QtMessageBoxes qtBoxes;
    MessageBoxes &boxes;
    BoxReporter reporter;
    std::unique_ptr<NetworkManagerDialUp> ownDialUp;
    DialUp &dialUp;
    ChannelPager pager;
    std::unique_ptr<TrayIcon> ownTray;
    NotificationArea &tray;
    SettingsStore store;
    CertificatePinStore pinStore;
    MailCheck check;
    CheckTimer timer;
    frmKorvelle window;
    PasswordKeyring keyring;
    bool keyringBusy = false; // a keyring operation is under way
    KeyringPasswords passwords;
    CheckHistory history;
    CheckRun run;
    DesktopNotices notices;
    SystemClock systemClock;
    const Clock &clock;
    DeliveryPolicy policy;
    // Set to the policy's next order: a repeat, an escalation, a summary.
    QTimer dueTimer;
    ResumeWatch resume;
};

namespace {

using namespace std::chrono_literals;

// What a Test page says where the channel carries text.
const QString kTestPageText = QStringLiteral("Quen Korvelle test page");
// The settings window waits this long at most for ModemManager's list.
constexpr auto kModemListingLimit = 3s;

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
    connect(&p.run, &CheckRun::userCheckRunning, this, [&p](bool running) {
        // Check My Mailbox Now: the hourglass, and the window's buttons rest.
        setScreenPointer(running ? PointerShape::Hourglass : PointerShape::Default);
        p.window.setEnabled(!running);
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
    connect(&p.window, &frmKorvelle::modemManagerModemsWanted, this, &Program::showModemManagerModems);
    connect(&p.window, &frmKorvelle::helpRequested, this, &Program::showHelpTopic);
    connect(&p.window, &frmKorvelle::lastChecksRequested, this, &Program::showLastChecks);
    connect(&p.check, &MailCheck::pageEnded, &p.notices, &DesktopNotices::show);
    connect(&p.dueTimer, &QTimer::timeout, this, &Program::sendDuePages);
    // The due timer stood still while the machine slept: what fell due meanwhile is due now.
    connect(&p.resume, &ResumeWatch::resumed, this, &Program::armDueTimer);
    // A reply through ModemManager is read the moment it is there.
    connect(&p.pager.modemManagerInbox(), &ModemManagerInbox::textAdded, this, &Program::sendDuePages);
    // Whatever ends, the policy may have something due at another time now.
    connect(&p.check, &MailCheck::busyChanged, this, [this](bool busy) {
        if (!busy)
            armDueTimer();
    });
    connect(&p.notices, &DesktopNotices::lastChecksRequested, this, &Program::showLastChecks);
    connect(&p.window, &frmKorvelle::editListClicked, this, [this](frmKorvelle::FilterList list) {
        // Owned by the settings window, which it is centred on.
        const frmList::List which = list == frmKorvelle::FilterList::Sender ? frmList::List::Sender
            : list == frmKorvelle::FilterList::Subject                      ? frmList::List::Subject
                                                                            : frmList::List::Vip;
        frmList editor(which, m_parts->boxes, &m_parts->window);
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

DeliveryPolicy &Program::deliveryPolicy()
{
    return m_parts->policy;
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

const CertificatePins &Program::certificatePins() const
{
    return m_parts->run.pins();
}

void Program::setSettings(const ProgramSettingRecord &record)
{
    m_settings = record;
    m_parts->timer.setIntervalMinutes(m_settings.intervalMinutes());
    m_parts->notices.setEnabled(m_settings.notices());
    m_parts->policy.setSettings(policySettingsOf(m_settings));
    armDueTimer();
    followReplies();
}

void Program::followReplies()
{
    ModemManagerInbox &inbox = m_parts->pager.modemManagerInbox();
    const QString modem = m_settings.acknowledgement() ? m_settings.SmsModem.trimmed() : QString();
    if (modem == m_followedModem && (modem.isEmpty() || !inbox.followedModem().isEmpty()))
        return;
    m_followedModem = modem;
    if (modem.isEmpty()) {
        inbox.stopFollowing();
        return;
    }
    // Replies are read at every check as well, so a modem not there now costs nothing.
    if (!inbox.follow(modem))
        qCInfo(lcProgram).noquote() << "ModemManager does not know the modem" << modem
                                    << "now; its replies are read at the checks";
}

void Program::armDueTimer()
{
    Parts &p = *m_parts;
    const QDateTime due = p.policy.nextDue();
    if (!due.isValid()) {
        p.dueTimer.stop();
        return;
    }
    // At least a second on, so that a due time in the past cannot spin; a
    // day at most, as QTimer takes an int of milliseconds.
    const qint64 wait = std::clamp<qint64>(p.clock.now().msecsTo(due), 1000, 24LL * 3600 * 1000);
    p.dueTimer.start(std::chrono::milliseconds(wait));
}

void Program::sendDuePages()
{
    Parts &p = *m_parts;
    if (!m_settings.isComplete())
        return;
    // A check under way sends what is due itself; its end sets the timer again.
    if (p.check.isBusy())
        return;
    if (p.keyringBusy) {
        // Nothing ends it that sets the timer again: try once more shortly.
        armDueTimer();
        return;
    }
    p.run.duePages(m_settings, m_ports.port(m_settings.portNumber()), passwordAsking());
}

void Program::Main()
{
    Form_Load();
    if (!m_parts->window.isVisible() && !waitsEnded()) {
        m_parts->timer.setOn(true);
        qCInfo(lcProgram).noquote() << "Watching the mailbox; interval" << m_settings.Interval << "minutes";
    }
}

void Program::Form_Load()
{
    Parts &p = *m_parts;
    // Messages are on until the stored settings say otherwise. The parts are
    // given the settings once they are read: the delivery policy would judge
    // what the last run left against defaults.
    m_settings.NoMessages = QStringLiteral("0");
    m_helpFile = helpTopicFile(HelpTopic::Contents);
    p.window.setCaption(Application::programCaption());
    p.check.setLastMailCount(0);

    // The entries go in before the settings are read, so that a stored name
    // shows as its entry.
    QStringList entries;
    m_lastApiResult = p.dialUp.enumConnections(entries);
    if (m_lastApiResult == 0)
        p.window.setConnectionEntries(entries);

    p.tray.ShellTrayAdd();
    p.tray.HookWindow();
    LoadSetting();
    p.run.loadPins();

    if (!m_settings.isComplete()) {
        qCInfo(lcProgram) << "The settings are incomplete; saying so, then showing the settings window";
        // The warning first, and the window after its OK. No check runs
        // until the settings are complete, so this box may wait for its click.
        p.reporter.reportAndWait({Notice::Kind::SettingsIncomplete, {}}, m_settings.messagesAllowed());
        if (waitsEnded())
            return; // ended while the box waited
        p.window.show();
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
    const bool pinEntered = p.window.takeSimPinEntered();
    record.PasswordInKeyring = !record.EmailPassword.isEmpty() && keepInKeyring(before, record);
    if (record.PasswordInKeyring)
        record.EmailPassword.clear(); // read again when it is needed
    keepPageSecret(simPinSecret(), before, record, m_simPinShown);
    keepPageSecret(tapPasswordSecret(), before, record, m_tapPasswordShown);
    if (pinEntered) {
        // The user's own PIN, even one a card refused before, is tried once:
        // the user may have put the right card back, or unblocked it. A page
        // held for the PIN gets its chance with it.
        p.pager.simPinEntered();
        p.check.owedPages().release();
    }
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
        const KeyringBusy busy(p.keyringBusy, p.window);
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
        const KeyringBusy busy(p.keyringBusy, p.window);
        const KeyringOutcome removed = p.keyring.remove(oldAccount, KeyringAsking::Allowed);
        if (removed.succeeded())
            qCInfo(lcProgram).noquote() << "The keyring's entry moved from" << oldAccount << "to" << account;
        else
            qCWarning(lcProgram).noquote() << "The keyring's old entry for" << oldAccount
                                           << "could not be removed (" + removed.summary() + ')';
    }
    return true;
}

void Program::keepPageSecret(const PageSecret &secret, const ProgramSettingRecord &before,
                             ProgramSettingRecord &record, QString &shown)
{
    Parts &p = *m_parts;
    // The secret as the window showed it: one kept in the keyring was read into it.
    const QString shownBefore = before.*secret.inKeyring ? shown : before.*secret.value;
    QString &value = record.*secret.value;
    // An empty one is none: nothing to keep; but one the keyring would not
    // give the window stays there untouched.
    bool inKeyring = value.isEmpty() && before.*secret.inKeyring && shownBefore.isEmpty();
    if (!value.isEmpty()) {
        KeyringOutcome written;
        {
            const KeyringBusy busy(p.keyringBusy, p.window);
            written = p.keyring.write(secret.account, value, KeyringAsking::Allowed);
        }
        inKeyring = written.succeeded();
        if (!inKeyring && written.result != KeyringOutcome::Result::NoKeyring)
            qCWarning(lcProgram).noquote() << "The keyring did not take the " + secret.words + " ("
                    + written.summary() + ");"
                                           << "it is kept scrambled in the settings file";
    }
    record.*secret.inKeyring = inKeyring;
    shown = value;
    if (inKeyring) {
        value.clear();
    } else if (before.*secret.inKeyring) {
        // Cleared, or in the file now: no copy stays behind.
        const KeyringBusy busy(p.keyringBusy, p.window);
        const KeyringOutcome removed = p.keyring.remove(secret.account, KeyringAsking::Allowed);
        if (!removed.succeeded())
            qCWarning(lcProgram).noquote() << "The " + secret.words + "'s old keyring entry could not be removed ("
                    + removed.summary() + ')';
    }
}

void Program::showKeyringPassword()
{
    Parts &p = *m_parts;
    showKeyringSecret(simPinSecret(), m_simPinShown, &frmKorvelle::showSimPin);
    showKeyringSecret(tapPasswordSecret(), m_tapPasswordShown, &frmKorvelle::showTapPassword);
    if (!m_settings.passwordFromKeyring())
        return;
    const QString account = accountOf(m_settings);
    const PasswordRead read = p.passwords.read(account, PasswordAsking::Allowed);
    if (read.password) {
        p.window.showPassword(*read.password);
        return;
    }
    qCWarning(lcProgram).noquote() << "The password for" << account << "could not be read from the keyring:"
                                   << read.summary;
    // The user opened the window and finds the password field empty: say why.
    p.reporter.report({Notice::Kind::KeyringUnreadable, account, 0, read.reason}, true);
}

void Program::showKeyringSecret(const PageSecret &secret, QString &shown,
                                void (frmKorvelle::*show)(const QString &))
{
    Parts &p = *m_parts;
    shown = m_settings.*secret.value;
    if (!secret.unread(m_settings))
        return;
    const PasswordRead read = p.passwords.read(secret.account, PasswordAsking::Allowed);
    if (read.password) {
        shown = *read.password;
        (p.window.*show)(*read.password);
        return;
    }
    // An empty field saved then clears it; the log says why it is empty.
    qCWarning(lcProgram).noquote() << "The " + secret.words + " could not be read from the keyring:" << read.summary;
}

PasswordAsking Program::passwordAsking() const
{
    // Only with the settings window open (Check My Mailbox Now) may the
    // keyring ask to be unlocked; a timed check never brings up a prompt.
    return m_parts->window.isVisible() ? PasswordAsking::Allowed : PasswordAsking::Never;
}

void Program::CheckMailbox()
{
    Parts &p = *m_parts;
    if (p.keyringBusy) {
        qCDebug(lcProgram) << "The keyring is being asked; no second check";
        return;
    }
    p.run.timedCheck(m_settings, m_ports.port(m_settings.portNumber()), passwordAsking());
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
    // The window rests while a keyring prompt may be up; nothing is checked meanwhile.
    if (p.keyringBusy)
        return;
    p.run.userCheck(m_settings, m_ports.port(m_settings.portNumber()), passwordAsking());
}

void Program::cmdTest_Click()
{
    Parts &p = *m_parts;
    // Into the settings in force only; Cancel brings back the stored ones.
    setSettings(p.window.withModemTab(m_settings));
    const PageOutcome outcome =
        p.check.sendPage(pageRequestFor(m_settings, m_ports.port(m_settings.portNumber()), kTestPageText),
                         m_settings.messagesAllowed());
    p.window.testFinished(outcome.sent());
}

void Program::showModemManagerModems()
{
    const ModemManagerListing listing = listModemManagerModems(QDBusConnection::systemBus(), kModemListingLimit);
    switch (listing.kind) {
    case ModemManagerListing::Kind::Listed:
        qCInfo(lcProgram) << "ModemManager runs" << listing.modems.size()
                          << (listing.modems.size() == 1 ? "modem" : "modems");
        break;
    case ModemManagerListing::Kind::NoModemManager:
        // Most computers have none; the modem on the COM port is what they page with.
        qCDebug(lcProgram).noquote() << "No modems of ModemManager to offer:" << listing.description;
        break;
    case ModemManagerListing::Kind::TimedOut:
    case ModemManagerListing::Kind::Failed:
        qCWarning(lcProgram).noquote() << "No modems of ModemManager to offer:" << listing.description;
        break;
    }
    m_parts->window.setModemManagerModems(listing.modems);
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
    if (p.check.isBusy() || p.keyringBusy) {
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
