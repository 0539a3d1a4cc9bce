// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// The one-minute timer. It counts minutes in MinuteCount and asks for a check
// whenever the count reaches the interval; the count starts again once the
// check has returned.
class CheckTimer final : public QObject
{
    Q_OBJECT
public:
    explicit CheckTimer(std::chrono::milliseconds tick, QObject *parent = nullptr);

    // Switching on starts a fresh period.
    void setOn(bool on);
    bool isOn() const;

    // Minutes between checks (the settings' reading of Interval).
    void setIntervalMinutes(double minutes) { m_intervalMinutes = minutes; }
    qint16 minuteCount() const { return m_minuteCount; }

    void Timer_Timer();

Q_SIGNALS:
    // Connected directly: the check runs inside the tick.
    void checkDue();

private:
    std::chrono::milliseconds m_tick;
    QTimer m_timer;
    double m_intervalMinutes = 5;
    qint16 m_minuteCount = 0;
};
