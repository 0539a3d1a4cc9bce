// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "QuietHours.h"
#include "Settings.h"

#include <QString>

// Who a page goes to: the channel and its address (a mobile number for a
// text, a paging sequence for the numeric page, a pager ID for TAP).
struct Recipient
{
    enum class Who { Primary, Second };
    Who who = Who::Primary;
    PageChannel channel = PageChannel::Numeric;
    QString address;

    friend bool operator==(const Recipient &, const Recipient &) = default;
};

// What the delivery policy is to do, read from the settings once. Everything
// off (the defaults) pages every decision at once, as before the policy.
struct PolicySettings
{
    Recipient primary;
    // A reply is asked for (a text message only: nobody answers a numeric or
    // TAP page), and the page is repeated until it comes.
    bool acknowledgement = false;
    qint64 ackMinutes = 10;
    qint64 repeats = 3;
    // The second recipient, paged when the repeats are used up without an
    // answer, or when the first channel failed this many attempts in a row
    // (0: never for failures). No second recipient: address empty.
    Recipient second{Recipient::Who::Second, PageChannel::Sms, {}};
    qint64 escalateAfterFailures = 0;
    QuietHours quietHours;
    bool quietSummary = true;
    // Several matching messages within the window give one page, and at most
    // pagesPerHour pages for mail go out in an hour (0: no limit).
    bool floodControl = false;
    qint64 floodMinutes = 2;
    qint64 pagesPerHour = 10;

    bool escalates() const { return !second.address.isEmpty(); }
    // Something may hold a page for mail back (the quiet hours, the flood
    // window, the hourly limit): each message that passes is then decided on its own.
    bool mayHoldMail() const { return floodControl || !quietHours.isEmpty(); }
    friend bool operator==(const PolicySettings &, const PolicySettings &) = default;
};

// The policy the settings ask for. Quiet hours that cannot be read are none
// (the settings window says why); `quietProblem` receives the reason.
PolicySettings policySettingsOf(const ProgramSettingRecord &record, QString *quietProblem = nullptr);
