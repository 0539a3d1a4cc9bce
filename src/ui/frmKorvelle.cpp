#include "frmKorvelle.h"

#include "ui_frmKorvelle.h"

#include "Application.h"
#include "MessageBoxes.h"
#include "NotificationArea.h"
#include "SharedValues.h"

#include <QCloseEvent>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "korvelle.startup")

frmKorvelle::frmKorvelle(SharedValues &shared, MessageBoxes &boxes, MailChecker &checker, DialUp &dialUp,
                         NotificationArea &tray, QWidget *parent)
    : QMainWindow(parent),
      m_ui(std::make_unique<Ui::frmKorvelle>()),
      m_shared(shared),
      m_boxes(boxes),
      m_dialUp(dialUp),
      m_tray(tray),
      m_store(shared, *this, boxes),
      m_timer(shared, checker)
{
    m_ui->setupUi(this);
    // A fixed dialog frame with a close box only, and no taskbar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(sizeHint());

    const auto filterClick = [this](QRadioButton *button, QString ProgramSettingRecord::*field, int option) {
        connect(button, &QRadioButton::toggled, this, [this, field, option](bool selected) {
            if (selected)
                m_shared.ProgramSetting.*field = QString::number(option);
        });
    };
    filterClick(m_ui->optSenderFilter1, &ProgramSettingRecord::SenderFilter, 1);
    filterClick(m_ui->optSenderFilter2, &ProgramSettingRecord::SenderFilter, 2);
    filterClick(m_ui->optSenderFilter3, &ProgramSettingRecord::SenderFilter, 3);
    filterClick(m_ui->optSubjectFilter1, &ProgramSettingRecord::SubjectFilter, 1);
    filterClick(m_ui->optSubjectFilter2, &ProgramSettingRecord::SubjectFilter, 2);
    filterClick(m_ui->optSubjectFilter3, &ProgramSettingRecord::SubjectFilter, 3);

    connect(m_ui->mnuFileExit, &QAction::triggered, this, &frmKorvelle::mnuFileExit_Click);
}

frmKorvelle::~frmKorvelle() = default;

void frmKorvelle::Form_Load()
{
    m_shared.ProgramSetting.NoMessages = QStringLiteral("0");
    m_helpFile = Application::folder() + QLatin1String("/help/index.html");
    setWindowTitle(Application::programCaption());
    m_shared.ProgramPath = Application::folder() + QLatin1Char('/') + Application::fileName();
    m_shared.LastMailCount = 0;

    // The entries go in before the settings are read, so that a stored name
    // shows as its entry.
    QStringList entries;
    m_shared.LastApiResult = m_dialUp.EnumConnections(entries);
    if (m_shared.LastApiResult == 0)
        m_ui->cboConnection->addItems(entries);

    m_tray.ShellTrayAdd();
    m_tray.HookWindow();
    m_store.LoadSetting();

    if (!settingsComplete()) {
        qCInfo(lcStartup) << "The settings are incomplete; showing the settings window";
        m_boxes.show(QStringLiteral("The Program Setting is not complete. Please check."),
                     Application::programCaption(), BoxIcon::Exclamation);
        show();
    }
}

bool frmKorvelle::settingsComplete() const
{
    for (const Text field : {Text::EmailHost, Text::EmailUserId, Text::EmailPassword, Text::COMPort,
                             Text::PageSequence}) {
        if (fieldText(field).isEmpty())
            return false;
    }
    return true;
}

void frmKorvelle::Form_Unload()
{
    if (m_unloaded)
        return;
    m_tray.ShellTrayDelete();
    m_tray.UnhookWindow();
    m_timer.setOn(false);
    m_unloaded = true;
    hide();
    Q_EMIT unloaded();
}

void frmKorvelle::closeEvent(QCloseEvent *event)
{
    // The close box ends the program; nothing asks or cancels.
    Form_Unload();
    event->accept();
}

void frmKorvelle::mnuFileExit_Click()
{
    close();
}

QString frmKorvelle::fieldText(Text field) const
{
    switch (field) {
    case Text::EmailHost: return m_ui->txtEmailHost->text();
    case Text::EmailUserId: return m_ui->txtEmailUserId->text();
    case Text::EmailPassword: return m_ui->txtEmailPassword->text();
    case Text::Connection: return m_ui->cboConnection->currentText();
    case Text::COMPort: return m_ui->txtCOMPort->text();
    case Text::PageSequence: return m_ui->txtPageSequence->text();
    case Text::Interval: return m_ui->txtInterval->text();
    }
    return {};
}

void frmKorvelle::setFieldText(Text field, const QString &text)
{
    switch (field) {
    case Text::EmailHost: m_ui->txtEmailHost->setText(text); break;
    case Text::EmailUserId: m_ui->txtEmailUserId->setText(text); break;
    case Text::EmailPassword: m_ui->txtEmailPassword->setText(text); break;
    case Text::Connection: {
        // A name that is one of the listed entries shows as that entry.
        const int entry = m_ui->cboConnection->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (entry >= 0)
            m_ui->cboConnection->setCurrentIndex(entry);
        m_ui->cboConnection->setEditText(text);
        break;
    }
    case Text::COMPort: m_ui->txtCOMPort->setText(text); break;
    case Text::PageSequence: m_ui->txtPageSequence->setText(text); break;
    case Text::Interval: m_ui->txtInterval->setText(text); break;
    }
}

bool frmKorvelle::isChecked(Check box) const
{
    return (box == Check::LaunchWithWindow ? m_ui->chkLaunchWithWindow : m_ui->chkNoMessages)->isChecked();
}

void frmKorvelle::setChecked(Check box, bool checked)
{
    (box == Check::LaunchWithWindow ? m_ui->chkLaunchWithWindow : m_ui->chkNoMessages)->setChecked(checked);
}

void frmKorvelle::selectFilter(FilterGroup group, int option)
{
    QRadioButton *const sender[] = {m_ui->optSenderFilter1, m_ui->optSenderFilter2, m_ui->optSenderFilter3};
    QRadioButton *const subject[] = {m_ui->optSubjectFilter1, m_ui->optSubjectFilter2, m_ui->optSubjectFilter3};
    if (option < 1 || option > 3)
        return;
    (group == FilterGroup::Sender ? sender : subject)[option - 1]->setChecked(true);
}

void frmKorvelle::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void frmKorvelle::refresh()
{
    repaint();
}
