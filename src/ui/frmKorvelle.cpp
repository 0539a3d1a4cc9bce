#include "frmKorvelle.h"

#include "ui_frmKorvelle.h"

#include <QCloseEvent>

frmKorvelle::frmKorvelle(QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::frmKorvelle>())
{
    m_ui->setupUi(this);
    // A fixed dialog frame with a close box only, and no taskbar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(sizeHint());

    const auto filterClick = [this](QRadioButton *button, FilterGroup group, int option) {
        connect(button, &QRadioButton::toggled, this, [this, group, option](bool selected) {
            if (selected)
                Q_EMIT filterChosen(group, QString::number(option));
        });
    };
    filterClick(m_ui->optSenderFilter1, FilterGroup::Sender, 1);
    filterClick(m_ui->optSenderFilter2, FilterGroup::Sender, 2);
    filterClick(m_ui->optSenderFilter3, FilterGroup::Sender, 3);
    filterClick(m_ui->optSubjectFilter1, FilterGroup::Subject, 1);
    filterClick(m_ui->optSubjectFilter2, FilterGroup::Subject, 2);
    filterClick(m_ui->optSubjectFilter3, FilterGroup::Subject, 3);

    connect(m_ui->mnuFileExit, &QAction::triggered, this, &frmKorvelle::mnuFileExit_Click);
}

frmKorvelle::~frmKorvelle() = default;

void frmKorvelle::setConnectionEntries(const QStringList &entries)
{
    m_ui->cboConnection->clear();
    m_ui->cboConnection->addItems(entries);
}

void frmKorvelle::showSettings(const ProgramSettingRecord &record, bool launchAtLogin)
{
    m_ui->chkNoMessages->setChecked(record.unattendedChecked());
    m_ui->txtEmailHost->setText(record.EmailHost);
    m_ui->txtEmailUserId->setText(record.EmailUserID);
    m_ui->txtEmailPassword->setText(record.EmailPassword);

    // A name that is one of the listed entries shows as that entry.
    const int entry = m_ui->cboConnection->findText(record.Connection, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (entry >= 0)
        m_ui->cboConnection->setCurrentIndex(entry);
    m_ui->cboConnection->setEditText(record.Connection);

    QRadioButton *const sender[] = {m_ui->optSenderFilter1, m_ui->optSenderFilter2, m_ui->optSenderFilter3};
    QRadioButton *const subject[] = {m_ui->optSubjectFilter1, m_ui->optSubjectFilter2, m_ui->optSubjectFilter3};
    for (int option = 1; option <= 3; ++option) {
        const QString name = QString::number(option);
        if (record.SenderFilter == name)
            sender[option - 1]->setChecked(true);
        if (record.SubjectFilter == name)
            subject[option - 1]->setChecked(true);
    }

    m_ui->txtCOMPort->setText(record.COMPort);
    m_ui->txtPageSequence->setText(record.PageSequence);
    m_ui->txtInterval->setText(record.Interval);
    m_ui->chkLaunchWithWindow->setChecked(launchAtLogin);
}

ProgramSettingRecord frmKorvelle::edited(const ProgramSettingRecord &base) const
{
    ProgramSettingRecord record = base;
    record.EmailHost = m_ui->txtEmailHost->text();
    record.EmailUserID = m_ui->txtEmailUserId->text();
    record.EmailPassword = m_ui->txtEmailPassword->text();
    record.Connection = m_ui->cboConnection->currentText();
    record.COMPort = m_ui->txtCOMPort->text();
    record.PageSequence = m_ui->txtPageSequence->text();
    record.Interval = m_ui->txtInterval->text();
    record.NoMessages = m_ui->chkNoMessages->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return record;
}

bool frmKorvelle::launchAtLogin() const
{
    return m_ui->chkLaunchWithWindow->isChecked();
}

void frmKorvelle::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void frmKorvelle::Form_Unload()
{
    if (m_unloaded)
        return;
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
