// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The settings window's Delivery tab: who answers a page, who is paged when
// nobody does, the quiet hours and the pages of many messages.

#include "frmKorvelle.h"

#include "ui_frmKorvelle.h"

#include "DeliveryFields.h"
#include "FieldBehaviour.h"

namespace {

QString yesNo(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void frmKorvelle::setUpDeliveryTab()
{
    const QString digits = QStringLiteral("0123456789");
    const struct
    {
        QLineEdit *field;
        int digits;
    } numbers[] = {
        {m_ui->txtAckMinutes, DeliveryFields::mostMinutesDigits},
        {m_ui->txtRepeats, DeliveryFields::mostRepeatsDigits},
        {m_ui->txtEscalateAfterFailures, DeliveryFields::mostFailuresDigits},
        {m_ui->txtFloodMinutes, DeliveryFields::mostMinutesDigits},
        {m_ui->txtPagesPerHour, DeliveryFields::mostPagesDigits},
    };
    for (const auto &number : numbers) {
        number.field->setValidator(new CharacterFilter(digits, number.digits, number.field));
        selectAllOnFocus(number.field);
    }
    selectAllOnFocus(m_ui->txtEscalateTo);
    keepSelectionOnTab(m_ui->txtQuietHours);

    for (const PageChannel channel : {PageChannel::Numeric, PageChannel::Sms, PageChannel::Tap})
        m_ui->cboEscalateChannel->addItem(pageChannelName(channel), int(channel));

    connect(m_ui->cboPageChannel, &QComboBox::currentIndexChanged, this, &frmKorvelle::showDeliveryChoices);
    for (QCheckBox *choice : {m_ui->chkAckRepeat, m_ui->chkFloodControl})
        connect(choice, &QCheckBox::toggled, this, &frmKorvelle::showDeliveryChoices);
    for (QLineEdit *choice : {m_ui->txtEscalateTo, m_ui->txtQuietHours})
        connect(choice, &QLineEdit::textChanged, this, &frmKorvelle::showDeliveryChoices);
    showDeliveryTab(ProgramSettingRecord::defaults());
}

void frmKorvelle::showDeliveryTab(const ProgramSettingRecord &record)
{
    // The box shows what is asked for; whether it is used follows the channel.
    m_ui->chkAckRepeat->setChecked(record.AckRepeat == QLatin1String("1"));
    setUnfiltered(m_ui->txtAckMinutes, record.AckMinutes);
    setUnfiltered(m_ui->txtRepeats, record.Repeats);
    m_ui->txtEscalateTo->setText(record.EscalateTo);
    m_ui->cboEscalateChannel->setCurrentIndex(
        m_ui->cboEscalateChannel->findData(int(pageChannelOf(record.EscalateChannel))));
    setUnfiltered(m_ui->txtEscalateAfterFailures, record.EscalateAfterFailures);
    m_ui->txtQuietHours->setText(record.QuietHours);
    m_ui->chkQuietSummary->setChecked(record.quietSummary());
    m_ui->chkFloodControl->setChecked(record.floodControl());
    setUnfiltered(m_ui->txtFloodMinutes, record.FloodMinutes);
    setUnfiltered(m_ui->txtPagesPerHour, record.PagesPerHour);
    showDeliveryChoices();
}

ProgramSettingRecord frmKorvelle::withDeliveryTab(const ProgramSettingRecord &base) const
{
    ProgramSettingRecord record = base;
    // A hand-edited value the boxes show as it stands is written back unchanged.
    if (m_ui->chkAckRepeat->isChecked() != (base.AckRepeat == QLatin1String("1")))
        record.AckRepeat = yesNo(m_ui->chkAckRepeat->isChecked());
    record.AckMinutes = m_ui->txtAckMinutes->text();
    record.Repeats = m_ui->txtRepeats->text();
    record.EscalateTo = m_ui->txtEscalateTo->text();
    if (escalationChoice() != pageChannelOf(base.EscalateChannel))
        record.EscalateChannel = pageChannelText(escalationChoice());
    record.EscalateAfterFailures = m_ui->txtEscalateAfterFailures->text();
    record.QuietHours = m_ui->txtQuietHours->text();
    if (m_ui->chkQuietSummary->isChecked() != base.quietSummary())
        record.QuietSummary = yesNo(m_ui->chkQuietSummary->isChecked());
    if (m_ui->chkFloodControl->isChecked() != base.floodControl())
        record.FloodControl = yesNo(m_ui->chkFloodControl->isChecked());
    record.FloodMinutes = m_ui->txtFloodMinutes->text();
    record.PagesPerHour = m_ui->txtPagesPerHour->text();
    return record;
}

PageChannel frmKorvelle::escalationChoice() const
{
    return PageChannel(m_ui->cboEscalateChannel->currentData().toInt());
}

void frmKorvelle::showDeliveryChoices()
{
    const bool sms = chosenChannel() == PageChannel::Sms;
    m_ui->chkAckRepeat->setEnabled(sms);
    m_ui->lblAckNote->setText(
        sms ? QStringLiteral("The page asks the Mobile Number for a reply; the reply stops the repeats.")
            : QStringLiteral("Only a text message can be answered: choose %1 as the Page Channel on the Modem tab.")
                  .arg(pageChannelName(PageChannel::Sms)));
    const bool repeats = sms && m_ui->chkAckRepeat->isChecked();
    for (QWidget *field : {static_cast<QWidget *>(m_ui->lblAckMinutes), static_cast<QWidget *>(m_ui->txtAckMinutes),
                           static_cast<QWidget *>(m_ui->lblRepeats), static_cast<QWidget *>(m_ui->txtRepeats),
                           static_cast<QWidget *>(m_ui->lblRepeatsTail)})
        field->setEnabled(repeats);

    const bool escalation = !m_ui->txtEscalateTo->text().trimmed().isEmpty();
    for (QWidget *field : {static_cast<QWidget *>(m_ui->lblEscalateChannel),
                           static_cast<QWidget *>(m_ui->cboEscalateChannel),
                           static_cast<QWidget *>(m_ui->lblEscalateAfterFailures),
                           static_cast<QWidget *>(m_ui->txtEscalateAfterFailures),
                           static_cast<QWidget *>(m_ui->lblEscalateAfterFailuresTail)})
        field->setEnabled(escalation);

    m_ui->chkQuietSummary->setEnabled(!m_ui->txtQuietHours->text().trimmed().isEmpty());

    const bool flood = m_ui->chkFloodControl->isChecked();
    for (QWidget *field : {static_cast<QWidget *>(m_ui->txtFloodMinutes),
                           static_cast<QWidget *>(m_ui->lblFloodMinutesTail),
                           static_cast<QWidget *>(m_ui->lblPagesPerHour), static_cast<QWidget *>(m_ui->txtPagesPerHour),
                           static_cast<QWidget *>(m_ui->lblPagesPerHourTail)})
        field->setEnabled(flood);
}

QList<frmKorvelle::Refusal> frmKorvelle::deliveryRefusals() const
{
    // Only the fields in use: a value that waits behind a cleared box is
    // kept as it stands, whatever it holds.
    QList<Refusal> refusals;
    const auto refuse = [&](QWidget *field, const QString &text) {
        if (field->isEnabledTo(this))
            refusals.append({field, DeliveryTab, text});
    };
    refuse(m_ui->txtAckMinutes, DeliveryFields::ackMinutesRefusal(m_ui->txtAckMinutes->text()));
    refuse(m_ui->txtRepeats, DeliveryFields::repeatsRefusal(m_ui->txtRepeats->text()));
    refuse(m_ui->txtEscalateTo, DeliveryFields::escalateToRefusal(escalationChoice(), m_ui->txtEscalateTo->text()));
    refuse(m_ui->txtEscalateAfterFailures,
           DeliveryFields::escalateAfterFailuresRefusal(m_ui->txtEscalateAfterFailures->text()));
    refuse(m_ui->txtQuietHours, DeliveryFields::quietHoursRefusal(m_ui->txtQuietHours->text()));
    refuse(m_ui->txtFloodMinutes, DeliveryFields::floodMinutesRefusal(m_ui->txtFloodMinutes->text()));
    refuse(m_ui->txtPagesPerHour, DeliveryFields::pagesPerHourRefusal(m_ui->txtPagesPerHour->text()));
    return refusals;
}
