// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "frmKorvelle.h"

#include "ui_frmKorvelle.h"

#include "Application.h"
#include "ChannelFields.h"
#include "DesktopWindow.h"
#include "FieldBehaviour.h"
#include "frmAbout.h"
#include "MessageBoxes.h"
#include "PagingSequence.h"
#include "TrayIcon.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString kSampleSequence = QStringLiteral("ATM2X4DT1234567,,,,*777**,");
// Up to 99 failed checks before the alarm page.
constexpr int kAlarmAfterDigits = 2;
// Up to 999 attempts at a page before it is given up.
constexpr int kPageAttemptsDigits = 3;

// The key filters let only digits in; a value from a hand-edited file is
// shown as it stands and may be anything.
bool isWholeNumber(const QString &text, int digits)
{
    return !text.isEmpty() && text.size() <= digits
        && std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// What the user is told of a paging sequence the modem cannot take; empty when it can.
QString sequenceRefusal(const QString &name, const QString &sequence)
{
    const QString problem = pagingSequenceProblem(sequence);
    if (problem.isEmpty())
        return QString();
    return name + QStringLiteral(" cannot be sent to the modem: ") + problem + QLatin1Char('.');
}

} // namespace

void frmKorvelle::setUnfiltered(QLineEdit *field, const QString &text)
{
    const QValidator *filter = field->validator();
    field->setValidator(nullptr);
    field->setText(text);
    field->setValidator(filter);
}

frmKorvelle::frmKorvelle(MessageBoxes &boxes, QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::frmKorvelle>()), m_boxes(boxes)
{
    m_ui->setupUi(this);
    // A fixed dialog frame with a close box only. A normal window, not a
    // tool window: window managers leave tool windows out of Alt+Tab, and a
    // settings window covered by another could then be found again only
    // through the icon. It keeps off the taskbar where the desktop can do both.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_ui->Picture1->setScaledContents(false);
    m_ui->Picture1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_ui->Picture1->setPixmap(programIcon().pixmap(QSize(88, 88)));

    for (QLineEdit *field : {m_ui->txtEmailHost, m_ui->txtEmailUserId, m_ui->txtEmailPassword, m_ui->txtCOMPort,
                             m_ui->txtInterval, m_ui->txtPageAttempts, m_ui->txtAlarmAfter, m_ui->txtSmsNumber,
                             m_ui->txtSimPin, m_ui->txtServiceCentre, m_ui->txtSmsParts, m_ui->txtPagerId,
                             m_ui->txtTapPassword})
        selectAllOnFocus(field);
    keepSelectionOnTab(m_ui->txtPageTemplate);
    keepSelectionOnTab(m_ui->txtPageSequence);
    keepSelectionOnTab(m_ui->cboConnection);
    // The text field of the editable box is what a screen reader lands in.
    m_ui->cboConnection->lineEdit()->setAccessibleName(QStringLiteral("Use Dialup Connection"));
    typeInCapitals(m_ui->txtPageSequence);
    keepSelectionOnTab(m_ui->txtAlarmSequence);
    typeInCapitals(m_ui->txtAlarmSequence);
    connect(m_ui->cboSecurity, &QComboBox::currentIndexChanged, this, &frmKorvelle::showSecurityWarning);
    showSecurityWarning();
    m_ui->txtCOMPort->setValidator(new CharacterFilter(QStringLiteral("123456789"), 1, m_ui->txtCOMPort));
    m_ui->txtInterval->setValidator(new CharacterFilter(QStringLiteral("0123456789"), 4, m_ui->txtInterval));
    m_ui->txtPageAttempts->setValidator(
        new CharacterFilter(QStringLiteral("0123456789"), kPageAttemptsDigits, m_ui->txtPageAttempts));
    m_ui->txtAlarmAfter->setValidator(
        new CharacterFilter(QStringLiteral("0123456789"), kAlarmAfterDigits, m_ui->txtAlarmAfter));
    // Blanks in a pasted number ("+49 170 …") drop out.
    for (QLineEdit *number : {m_ui->txtSmsNumber, m_ui->txtServiceCentre})
        number->setValidator(new CharacterFilter(ChannelFields::numberCharacters(),
                                                 ChannelFields::mostNumberCharacters, number));
    m_ui->txtSimPin->setValidator(
        new CharacterFilter(ChannelFields::digitCharacters(), ChannelFields::mostPinDigits, m_ui->txtSimPin));
    m_ui->txtSmsParts->setValidator(
        new CharacterFilter(ChannelFields::digitCharacters(), ChannelFields::mostPartsDigits, m_ui->txtSmsParts));
    m_ui->txtPagerId->setValidator(new CharacterFilter(ChannelFields::pagerIdCharacters(),
                                                       ChannelFields::mostTapCharacters, m_ui->txtPagerId));

    for (const PageChannel channel : {PageChannel::Numeric, PageChannel::Sms, PageChannel::Tap})
        m_ui->cboPageChannel->addItem(pageChannelName(channel), int(channel));
    for (const qint32 speed : {300, 1200, 2400})
        m_ui->cboTapSpeed->addItem(QString::number(speed), speed);
    m_ui->cboTapSpeed->setCurrentIndex(m_ui->cboTapSpeed->findData(1200));
    fillSmsModems({});
    connect(m_ui->cboPageChannel, &QComboBox::currentIndexChanged, this, &frmKorvelle::showChannel);
    connect(m_ui->cboPageChannel, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            askForModemsSoon();
    });
    showChannel();
    setUpDeliveryTab();
    connect(m_ui->cmdRefreshModems, &QPushButton::clicked, this, &frmKorvelle::askForModems);

    // The tabs from anywhere in the window, not only from inside them.
    const auto turn = [this](int step) {
        const int count = m_ui->tabSetting->count();
        m_ui->tabSetting->setCurrentIndex((m_ui->tabSetting->currentIndex() + step + count) % count);
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [turn] { turn(1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this), &QShortcut::activated, this,
            [turn] { turn(-1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backtab), this), &QShortcut::activated, this,
            [turn] { turn(-1); });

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

    connect(m_ui->cmdOK, &QPushButton::clicked, this, [this] {
        if (fieldCheck(CheckFor::OK))
            Q_EMIT okClicked();
    });
    connect(m_ui->cmdCheckNewMail, &QPushButton::clicked, this, [this] {
        if (fieldCheck(CheckFor::CheckNow))
            Q_EMIT checkNowClicked();
    });
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmKorvelle::cancelClicked);
    connect(m_ui->cmdTest, &QPushButton::clicked, this, &frmKorvelle::cmdTest_Click);
    connect(m_ui->cmdDefault, &QPushButton::clicked, this, &frmKorvelle::cmdDefault_Click);
    connect(m_ui->cmdSenderList, &QToolButton::clicked, this, [this] { Q_EMIT editListClicked(FilterList::Sender); });
    connect(m_ui->cmdSubjectList, &QToolButton::clicked, this,
            [this] { Q_EMIT editListClicked(FilterList::Subject); });
    connect(m_ui->cmdVipList, &QPushButton::clicked, this, [this] { Q_EMIT editListClicked(FilterList::Vip); });
    connect(m_ui->mnuFileExit, &QAction::triggered, this, &frmKorvelle::mnuFileExit_Click);
    connect(m_ui->cmdHelp, &QPushButton::clicked, this, [this] { Q_EMIT helpRequested(HelpTopic::SettingUp); });
    connect(m_ui->mnuHelpHelpContent, &QAction::triggered, this,
            [this] { Q_EMIT helpRequested(HelpTopic::Contents); });
    connect(m_ui->mnuHelpLastChecks, &QAction::triggered, this, &frmKorvelle::lastChecksRequested);
    connect(m_ui->mnuHelpAbout, &QAction::triggered, this, &frmKorvelle::mnuHelpAbout_Click);
}

frmKorvelle::~frmKorvelle() = default;

void frmKorvelle::setConnectionEntries(const QStringList &entries)
{
    m_ui->cboConnection->clear();
    m_ui->cboConnection->addItems(entries);
}

void frmKorvelle::setModemManagerModems(const QList<ModemManagerModem> &modems)
{
    m_modems = modems;
    fillSmsModems(m_ui->cboSmsModem->currentData().toString());
}

void frmKorvelle::fillSmsModems(const QString &chosen)
{
    QComboBox *const box = m_ui->cboSmsModem;
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(QStringLiteral("The modem on the COM port"), QString());
    for (const ModemManagerModem &modem : std::as_const(m_modems)) {
        // The settings keep a modem by its IMEI; one without can not be kept.
        if (!modem.equipmentId.isEmpty() && box->findData(modem.equipmentId) < 0)
            box->addItem(modem.name(), modem.equipmentId);
    }
    int index = box->findData(chosen);
    if (index < 0) {
        // Unplugged, or ModemManager not running now: still the user's choice.
        box->addItem(QStringLiteral("Modem %1 (not found now)").arg(chosen), chosen);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

void frmKorvelle::askForModemsSoon()
{
    // Asking the system bus for ModemManager may start it, and it then
    // probes the serial ports, the numeric pager's modem among them: only
    // where a text may go through it.
    if (chosenChannel() == PageChannel::Sms)
        QMetaObject::invokeMethod(this, &frmKorvelle::askForModems, Qt::QueuedConnection);
}

void frmKorvelle::askForModems()
{
    // The listing waits for ModemManager with events running; one at a time.
    if (m_askingForModems)
        return;
    m_askingForModems = true;
    QPushButton *const refresh = m_ui->cmdRefreshModems;
    const bool focused = refresh->hasFocus();
    refresh->setEnabled(false);
    Q_EMIT modemManagerModemsWanted();
    refresh->setEnabled(true);
    if (focused)
        refresh->setFocus(Qt::OtherFocusReason);
    m_askingForModems = false;
}

PageChannel frmKorvelle::chosenChannel() const
{
    return PageChannel(m_ui->cboPageChannel->currentData().toInt());
}

void frmKorvelle::showChannel()
{
    const PageChannel channel = chosenChannel();
    switch (channel) {
    case PageChannel::Numeric:
        m_ui->stkChannel->setCurrentWidget(m_ui->pageNumeric);
        m_ui->txtPageSequence->setToolTip(QStringLiteral("Enter the desired Paging Sequence"));
        m_ui->cmdTest->setToolTip(QStringLiteral("Test Paging Sequence"));
        break;
    case PageChannel::Sms:
        m_ui->stkChannel->setCurrentWidget(m_ui->pageSms);
        m_ui->txtPageSequence->setToolTip(
            QStringLiteral("A text message dials nothing; the Paging Sequence is kept for a numeric page"));
        m_ui->cmdTest->setToolTip(QStringLiteral("Send a test text message to the Mobile Number"));
        break;
    case PageChannel::Tap:
        m_ui->stkChannel->setCurrentWidget(m_ui->pageTap);
        m_ui->txtPageSequence->setToolTip(QStringLiteral(
            "The modem commands that dial the paging service's terminal, with the number the service gave "
            "(ATDT5551234)"));
        m_ui->cmdTest->setToolTip(QStringLiteral("Send a test page to the Pager ID through the paging service"));
        break;
    }
    m_ui->txtPageSequence->setEnabled(channel != PageChannel::Sms);
    // The sample and its box are of a numeric page.
    m_ui->cmdDefault->setEnabled(channel == PageChannel::Numeric);
    m_ui->txtPageTemplate->setEnabled(channel != PageChannel::Numeric);
}

void frmKorvelle::showSettings(const ProgramSettingRecord &record, bool launchAtLogin)
{
    m_ui->chkNoMessages->setChecked(record.unattendedChecked());
    m_ui->txtEmailHost->setText(record.EmailHost);
    m_ui->txtEmailUserId->setText(record.EmailUserID);
    m_ui->txtEmailPassword->setText(record.EmailPassword);
    m_ui->cboSecurity->setCurrentText(securityText(record.security()));
    showSecurityWarning();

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

    setUnfiltered(m_ui->txtCOMPort, record.COMPort);
    m_ui->txtPageSequence->setText(record.PageSequence);
    m_ui->cboPageChannel->setCurrentIndex(m_ui->cboPageChannel->findData(int(record.pageChannel())));
    m_ui->txtPageTemplate->setText(record.PageTemplate);
    setUnfiltered(m_ui->txtSmsNumber, record.SmsNumber);
    setUnfiltered(m_ui->txtSimPin, record.SimPin);
    setUnfiltered(m_ui->txtServiceCentre, record.ServiceCentre);
    setUnfiltered(m_ui->txtSmsParts, record.SmsParts);
    fillSmsModems(record.SmsModem.trimmed());
    m_ui->cboTapSpeed->setCurrentIndex(m_ui->cboTapSpeed->findData(record.tapSpeed()));
    setUnfiltered(m_ui->txtPagerId, record.PagerId);
    m_ui->txtTapPassword->setText(record.TapPassword);
    showChannel();
    setUnfiltered(m_ui->txtInterval, record.Interval);
    m_ui->chkLaunchWithWindow->setChecked(launchAtLogin);
    m_ui->chkPipelining->setChecked(record.pipelining());
    m_ui->chkNotices->setChecked(record.notices());
    setUnfiltered(m_ui->txtPageAttempts, record.PageAttempts);
    setUnfiltered(m_ui->txtAlarmAfter, record.AlarmAfter);
    m_ui->txtAlarmSequence->setText(record.AlarmSequence);
    showDeliveryTab(record);
}

void frmKorvelle::showPassword(const QString &password)
{
    m_ui->txtEmailPassword->setText(password);
}

void frmKorvelle::showSimPin(const QString &pin)
{
    setUnfiltered(m_ui->txtSimPin, pin);
}

bool frmKorvelle::takeSimPinEntered()
{
    const bool entered = m_ui->txtSimPin->isModified();
    m_ui->txtSimPin->setModified(false);
    return entered;
}

void frmKorvelle::showTapPassword(const QString &password)
{
    m_ui->txtTapPassword->setText(password);
}

void frmKorvelle::showSecurityWarning()
{
    m_ui->lblSecurityWarning->setVisible(m_ui->cboSecurity->currentText() == securityText(ConnectionSecurity::None));
}

ProgramSettingRecord frmKorvelle::withModemTab(const ProgramSettingRecord &base) const
{
    ProgramSettingRecord record = base;
    // The boxes show what a value means; a hand-edited one that means what
    // they show is written back as it stands.
    if (chosenChannel() != base.pageChannel())
        record.PageChannel = pageChannelText(chosenChannel());
    record.COMPort = m_ui->txtCOMPort->text();
    record.PageSequence = m_ui->txtPageSequence->text();
    record.PageTemplate = m_ui->txtPageTemplate->text();
    record.SmsNumber = m_ui->txtSmsNumber->text();
    record.SimPin = m_ui->txtSimPin->text();
    record.ServiceCentre = m_ui->txtServiceCentre->text();
    record.SmsParts = m_ui->txtSmsParts->text();
    if (const QString modem = m_ui->cboSmsModem->currentData().toString(); modem != base.SmsModem.trimmed())
        record.SmsModem = modem;
    if (const qint32 speed = m_ui->cboTapSpeed->currentData().toInt(); speed != base.tapSpeed())
        record.TapSpeed = QString::number(speed);
    record.PagerId = m_ui->txtPagerId->text();
    record.TapPassword = m_ui->txtTapPassword->text();
    return record;
}

ProgramSettingRecord frmKorvelle::edited(const ProgramSettingRecord &base) const
{
    ProgramSettingRecord record = withDeliveryTab(withModemTab(base));
    record.EmailHost = m_ui->txtEmailHost->text();
    record.EmailUserID = m_ui->txtEmailUserId->text();
    record.EmailPassword = m_ui->txtEmailPassword->text();
    record.Security = m_ui->cboSecurity->currentText();
    record.Connection = m_ui->cboConnection->currentText();
    record.Interval = m_ui->txtInterval->text();
    record.NoMessages = m_ui->chkNoMessages->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // A hand-edited value the box shows as it stands is written back unchanged.
    if (m_ui->chkPipelining->isChecked() != base.pipelining())
        record.Pipelining = m_ui->chkPipelining->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (m_ui->chkNotices->isChecked() != base.notices())
        record.Notices = m_ui->chkNotices->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    record.PageAttempts = m_ui->txtPageAttempts->text();
    record.AlarmAfter = m_ui->txtAlarmAfter->text();
    record.AlarmSequence = m_ui->txtAlarmSequence->text();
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

void frmKorvelle::showTab(int tab)
{
    m_ui->tabSetting->setCurrentIndex(tab);
}

bool frmKorvelle::fieldCheck(CheckFor purpose)
{
    const PageChannel channel = chosenChannel();
    struct Check
    {
        QLineEdit *field;
        int tab; // -1: the tab in front stays
        bool focusFirst;
        const char *text;
        BoxIcon icon;
        bool needed = true; // the chosen channel uses the field
    };
    const Check checks[] = {
        {m_ui->txtEmailHost, EmailAccountTab, true, "POP3 Mail Server cannot be blank.", BoxIcon::Exclamation},
        {m_ui->txtEmailUserId, EmailAccountTab, true, "Email User ID cannot be blank.", BoxIcon::Exclamation},
        {m_ui->txtEmailPassword, EmailAccountTab, true, "Email Password cannot be blank.", BoxIcon::Exclamation},
        {m_ui->txtCOMPort, purpose == CheckFor::CheckNow ? int(ModemTab) : -1, false,
         "Modem COM Port cannot be blank.", BoxIcon::Information, usesPort()},
        {m_ui->txtPageSequence, ModemTab, true, "Paging Sequence cannot be blank.", BoxIcon::Exclamation,
         channel != PageChannel::Sms},
        {m_ui->txtPageTemplate, ModemTab, true, "Page Text cannot be blank.", BoxIcon::Exclamation,
         channel != PageChannel::Numeric},
        {m_ui->txtSmsNumber, ModemTab, true, "Mobile Number cannot be blank.", BoxIcon::Exclamation,
         channel == PageChannel::Sms},
        {m_ui->txtPagerId, ModemTab, true, "Pager ID cannot be blank.", BoxIcon::Exclamation,
         channel == PageChannel::Tap},
    };
    for (const Check &check : checks) {
        // Blanks count as something: only a field with no text at all fails.
        if (!check.needed || !check.field->text().isEmpty())
            continue;
        if (check.tab >= 0)
            showTab(check.tab);
        if (check.focusFirst)
            check.field->setFocus(Qt::OtherFocusReason);
        m_boxes.show(QString::fromLatin1(check.text), Application::programCaption(), check.icon);
        if (!check.focusFirst)
            check.field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Then what the fields hold, in the order of the tabs.
    QList<Refusal> refusals = channelRefusals();
    refusals += deliveryRefusals();
    refusals += {
        {m_ui->txtPageAttempts, GeneralTab,
         isWholeNumber(m_ui->txtPageAttempts->text(), kPageAttemptsDigits)
             ? QString()
             : QStringLiteral("The number of attempts before a page is given up must be a whole number from 0 to "
                              "999.\r\n0 tries a page until it goes out.")},
        {m_ui->txtAlarmAfter, GeneralTab,
         isWholeNumber(m_ui->txtAlarmAfter->text(), kAlarmAfterDigits)
             ? QString()
             : QStringLiteral("The number of failed checks before the alarm page must be a whole number from 0 to "
                              "99.\r\n0 turns the alarm page off.")},
        {m_ui->txtAlarmSequence, GeneralTab,
         sequenceRefusal(QStringLiteral("Alarm Paging Sequence"), m_ui->txtAlarmSequence->text())},
    };
    for (const Refusal &refusal : std::as_const(refusals)) {
        if (refusal.text.isEmpty())
            continue;
        showTab(refusal.tab);
        refusal.field->setFocus(Qt::OtherFocusReason);
        m_boxes.show(refusal.text, Application::programCaption(), BoxIcon::Exclamation);
        return false;
    }
    return true;
}

QList<frmKorvelle::Refusal> frmKorvelle::channelRefusals() const
{
    QList<Refusal> refusals;
    switch (chosenChannel()) {
    case PageChannel::Numeric:
    case PageChannel::Tap:
        refusals.append({m_ui->txtPageSequence, ModemTab,
                         sequenceRefusal(QStringLiteral("Paging Sequence"), m_ui->txtPageSequence->text())});
        break;
    case PageChannel::Sms:
        break;
    }
    switch (chosenChannel()) {
    case PageChannel::Numeric:
        break;
    case PageChannel::Sms:
        refusals += {
            {m_ui->txtSmsNumber, ModemTab, ChannelFields::smsNumberRefusal(m_ui->txtSmsNumber->text())},
            {m_ui->txtSimPin, ModemTab, ChannelFields::simPinRefusal(m_ui->txtSimPin->text())},
            {m_ui->txtServiceCentre, ModemTab, ChannelFields::serviceCentreRefusal(m_ui->txtServiceCentre->text())},
            {m_ui->txtSmsParts, ModemTab, ChannelFields::smsPartsRefusal(m_ui->txtSmsParts->text())},
        };
        break;
    case PageChannel::Tap:
        refusals += {
            {m_ui->txtPagerId, ModemTab, ChannelFields::pagerIdRefusal(m_ui->txtPagerId->text())},
            {m_ui->txtTapPassword, ModemTab, ChannelFields::tapPasswordRefusal(m_ui->txtTapPassword->text())},
        };
        break;
    }
    return refusals;
}

bool frmKorvelle::usesPort() const
{
    // A text through ModemManager uses no port of its own.
    return chosenChannel() != PageChannel::Sms || m_ui->cboSmsModem->currentData().toString().isEmpty();
}

void frmKorvelle::cmdTest_Click()
{
    const PageChannel channel = chosenChannel();
    struct Needed
    {
        QLineEdit *field;
        bool needed;
        const char *text;
    };
    const Needed needed[] = {
        {m_ui->txtCOMPort, usesPort(), "Modem COM Port cannot be blank."},
        {m_ui->txtPageSequence, channel != PageChannel::Sms, "Paging Sequence cannot be blank."},
        {m_ui->txtSmsNumber, channel == PageChannel::Sms, "Mobile Number cannot be blank."},
        {m_ui->txtPagerId, channel == PageChannel::Tap, "Pager ID cannot be blank."},
    };
    // Plain boxes with the application's own title, as the test asks only
    // for the fields of its channel.
    for (const Needed &field : needed) {
        if (!field.needed || !field.field->text().isEmpty())
            continue;
        m_boxes.show(QString::fromLatin1(field.text), Application::title(), BoxIcon::None);
        field.field->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Test sends the fields as they stand.
    for (const Refusal &refusal : channelRefusals()) {
        if (refusal.text.isEmpty())
            continue;
        m_boxes.show(refusal.text, Application::title(), BoxIcon::None);
        refusal.field->setFocus(Qt::OtherFocusReason);
        return;
    }
    setEnabled(false);
    Q_EMIT testClicked();
}

void frmKorvelle::testFinished(bool sent)
{
    if (sent) {
        QString text;
        switch (chosenChannel()) {
        case PageChannel::Numeric:
            text = QStringLiteral("Testing of the Modem and Paging Sequence has completed.\r\n"
                                  "If your Pager does not display the correct message, click\r\n"
                                  "Help for assistance.");
            break;
        case PageChannel::Sms:
            text = QStringLiteral("The test text message has gone out to the Mobile Number.\r\n"
                                  "If it does not arrive within a few minutes, click\r\n"
                                  "Help for assistance.");
            break;
        case PageChannel::Tap:
            text = QStringLiteral("The paging service has taken the test page.\r\n"
                                  "If your Pager does not display it, click\r\n"
                                  "Help for assistance.");
            break;
        }
        m_boxes.show(text, Application::programCaption(), BoxIcon::Information);
    }
    setEnabled(true);
    activateWindow();
}

void frmKorvelle::cmdDefault_Click()
{
    m_ui->txtPageSequence->setText(kSampleSequence);
    m_boxes.show(QStringLiteral("Replace 1234567 with your own Pager Number\r\n"
                                "and 777 with your prefered Alert Message.\r\n"
                                "Click the Help Button for more detail."),
                 Application::programCaption(), BoxIcon::Information);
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
    // Disabled, the window waits for a check, a test page or the keyring,
    // and the program must not end under them; the close box (the window
    // manager's, which a disabled window does not stop) is ignored meanwhile.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    // The close box ends the program; nothing asks or cancels.
    Form_Unload();
    event->accept();
}

void frmKorvelle::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Before the window is mapped, which follows this event.
    if (!event->spontaneous())
        keepOffTheTaskbar(*this);
    // Asked once the window is up: the listing waits for ModemManager.
    if (!event->spontaneous())
        askForModemsSoon();
    // Centred on its screen; a desktop that places windows itself may not
    // let it, which does no harm.
    if (!event->spontaneous() && screen())
        move(screen()->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Typing goes into the first field of the tab in front, not into the tab bar.
    if (!focusWidget() || !focusWidget()->isVisible()) {
        for (QWidget *field = m_ui->tabSetting->currentWidget()->nextInFocusChain(); field != this;
             field = field->nextInFocusChain()) {
            if (m_ui->tabSetting->currentWidget()->isAncestorOf(field) && field->isVisibleTo(this)
                && field->isEnabled() && (field->focusPolicy() & Qt::TabFocus)) {
                field->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void frmKorvelle::mnuFileExit_Click()
{
    close();
}

void frmKorvelle::mnuHelpAbout_Click()
{
    // Made for this showing and gone when it closes; this window waits.
    frmAbout about(this);
    about.exec();
}
