// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PolicySettings.h"

namespace {

QString addressFor(PageChannel channel, const ProgramSettingRecord &record)
{
    switch (channel) {
    case PageChannel::Sms:
        return record.SmsNumber.trimmed();
    case PageChannel::Tap:
        return record.PagerId.trimmed();
    case PageChannel::Numeric:
        break;
    }
    return record.PageSequence;
}

} // namespace

PolicySettings policySettingsOf(const ProgramSettingRecord &record, QString *quietProblem)
{
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, record.pageChannel(), addressFor(record.pageChannel(), record)};
    settings.acknowledgement = record.acknowledgement();
    settings.ackMinutes = record.ackMinutes();
    settings.repeats = record.repeats();
    if (const std::optional<PageChannel> channel = record.escalationChannel())
        settings.second = {Recipient::Who::Second, *channel, record.EscalateTo.trimmed()};
    settings.escalateAfterFailures = record.escalateAfterFailures();
    settings.quietHours = QuietHours::parse(record.QuietHours, quietProblem);
    settings.quietSummary = record.quietSummary();
    settings.floodControl = record.floodControl();
    settings.floodMinutes = record.floodMinutes();
    settings.pagesPerHour = record.pagesPerHour();
    return settings;
}
