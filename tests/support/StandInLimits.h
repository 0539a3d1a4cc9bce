// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "ChannelPager.h"
#include "SmsModemLimits.h"

#include <chrono>

// The GSM modem's limits for the stand-in on a pty: far above what it needs,
// even on a loaded machine, far below the real ones; no wait for a network.
inline SmsModemLimits standInSmsLimits()
{
    using namespace std::chrono_literals;
    SmsModemLimits limits;
    limits.answer = limits.pinAnswer = limits.prompt = limits.messageSent = 1500ms;
    limits.handOver = limits.listing = 1500ms;
    limits.registrationWait = 0ms;
    return limits;
}

// Every channel's limits for the stand-ins: the GSM modem's above, and the
// same for the TAP terminal and ModemManager on a private bus.
inline ChannelLimits standInChannelLimits()
{
    using namespace std::chrono_literals;
    ChannelLimits limits;
    limits.sms = standInSmsLimits();
    limits.tap.modemAnswer = limits.tap.connection = 1500ms;
    limits.tap.idPromptInterval = 100ms;
    limits.tap.reply = 1500ms;
    limits.tap.escapeGuard = 40ms;
    limits.tap.handOverMargin = 1500ms;
    limits.modemManager = {5s, 5s};
    return limits;
}
