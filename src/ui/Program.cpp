#include "Program.h"

#include "Application.h"
#include "CheckTimer.h"
#include "MailCheck.h"
#include "ModemPager.h"
#include "NetworkManagerDialUp.h"
#include "Notice.h"
#include "NotificationArea.h"
#include "QtMessageBoxes.h"
#include "ScreenPointer.h"
#include "SettingsStore.h"
#include "TrayIcon.h"
#include "frmKorvelle.h"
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
          window(boxes)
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
};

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
        p.reporter.report({Notice::Kind::SettingsIncomplete, {}}, m_settings.messagesAllowed());
        p.window.show();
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
    setSettings(p.window.edited(m_settings));
    if (const std::optional<Failure> failure = p.store.save(m_settings, p.window.launchAtLogin(), m_programPath))
        p.reporter.report({Notice::Kind::SettingsNotSaved, failure->boxText()}, m_settings.messagesAllowed());
}

void Program::CheckMailbox()
{
    // A copy: the settings in force may change while the check waits.
    const ProgramSettingRecord settings = m_settings;
    m_parts->check.CheckMailbox(settings, m_ports.port(settings.portNumber()), CertificateTrust{m_pins, false});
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
    const ProgramSettingRecord settings = m_settings;
    const ModemPort modem = m_ports.port(settings.portNumber());
    const CheckResult result = p.check.CheckMailbox(settings, modem, CertificateTrust{m_pins, true});
    p.window.setEnabled(true);
    setScreenPointer(PointerShape::Default);
    if (!result.certificateOffer || !trustCertificate(*result.certificateOffer))
        return;
    // Once more, now trusting it; a second refusal is reported, not asked.
    setScreenPointer(PointerShape::Hourglass);
    p.window.setEnabled(false);
    p.check.CheckMailbox(settings, modem, CertificateTrust{m_pins, false});
    p.window.setEnabled(true);
    setScreenPointer(PointerShape::Default);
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
    Parts &p = *m_parts;
    if (p.check.isBusy()) {
        qCInfo(lcProgram) << "A check or a page is under way; the settings window waits";
        p.reporter.report({Notice::Kind::SystemBusy, {}}, m_settings.messagesAllowed());
        return;
    }
    qCInfo(lcProgram) << "Showing the settings window";
    p.timer.setOn(false);
    p.window.show();
    p.window.raise();
    p.window.activateWindow();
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

void Program::unload()
{
    Parts &p = *m_parts;
    delete m_helpWindow;
    p.tray.ShellTrayDelete();
    p.tray.UnhookWindow();
    p.timer.setOn(false);
}
