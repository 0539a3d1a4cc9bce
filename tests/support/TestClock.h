// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Clock.h"

// A clock the test sets and moves forward: minutes pass in no time. Time
// passing moves both readings; stepWall() sets the wall clock alone, as a
// person or NTP does.
class TestClock final : public Clock
{
public:
    explicit TestClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds running() const override { return m_running; }
    // Time passes until `now`.
    void set(const QDateTime &now) { advanceMSecs(m_now.msecsTo(now)); }
    void advanceMinutes(qint64 minutes) { advanceMSecs(minutes * 60'000); }
    void advanceSeconds(qint64 seconds) { advanceMSecs(seconds * 1000); }
    // The wall clock is set `seconds` later (earlier when negative); no time passes.
    void stepWall(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void stepWallTo(const QDateTime &wall) { m_now = wall; }

private:
    void advanceMSecs(qint64 msecs)
    {
        m_now = m_now.addMSecs(msecs);
        m_running += std::chrono::milliseconds(msecs);
    }

    QDateTime m_now;
    std::chrono::milliseconds m_running{1'000'000};
};
