// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDateTime>

#include <chrono>

// Where the delivery policy reads the time: waits of minutes and hours
// (an answer, quiet hours, a flood window) are measured against it, so that a
// test moves it forward instead of waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    // The wall clock: what quiet hours and time stamps go by. Someone may set
    // it back or forward at any moment (by hand, NTP at boot, a wrong RTC).
    virtual QDateTime now() const = 0;
    // Time that only runs forward at the pace of the world, suspend included,
    // whatever is done to the wall clock: what waits are measured in.
    virtual std::chrono::milliseconds running() const = 0;
};

// The system's clock; a test of the program as it runs sets it ahead, as
// though that much time had passed since the program's last run.
class SystemClock final : public Clock
{
public:
    explicit SystemClock(qint64 aheadSeconds = 0) : m_aheadSeconds(aheadSeconds) {}
    QDateTime now() const override;
    std::chrono::milliseconds running() const override;

private:
    qint64 m_aheadSeconds = 0;
};
