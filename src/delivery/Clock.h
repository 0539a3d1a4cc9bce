// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDateTime>

// Where the delivery policy reads the time: waits of minutes and hours
// (an answer, quiet hours, a flood window) are measured against it, so that a
// test moves it forward instead of waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The system's clock.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};
