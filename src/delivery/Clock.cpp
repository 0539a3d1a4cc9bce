// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Clock.h"

#include <time.h>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime().addSecs(m_aheadSeconds);
}

std::chrono::milliseconds SystemClock::running() const
{
    // CLOCK_BOOTTIME and not the monotonic clock Qt's timers use: that one
    // stops while the machine sleeps, and a repeat due during a suspend is
    // due at the resume, not a suspend's length later.
    timespec at{};
    ::clock_gettime(CLOCK_BOOTTIME, &at);
    return std::chrono::seconds(at.tv_sec) + std::chrono::milliseconds(at.tv_nsec / 1'000'000);
}
