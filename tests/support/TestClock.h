// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Clock.h"

// A clock the test sets and moves forward: minutes pass in no time.
class TestClock final : public Clock
{
public:
    explicit TestClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &now) { m_now = now; }
    void advanceMinutes(qint64 minutes) { m_now = m_now.addSecs(minutes * 60); }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};
