// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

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
