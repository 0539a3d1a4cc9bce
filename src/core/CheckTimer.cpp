// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckTimer.h"

#include <limits>

CheckTimer::CheckTimer(std::chrono::milliseconds tick, QObject *parent)
    : QObject(parent), m_tick(tick)
{
    m_timer.setInterval(m_tick);
    // A coarse timer lets the system bundle this wake-up with others.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CheckTimer::Timer_Timer);
}

void CheckTimer::setOn(bool on)
{
    if (on) {
        m_timer.setInterval(m_tick);
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

bool CheckTimer::isOn() const
{
    return m_timer.isActive();
}

void CheckTimer::Timer_Timer()
{
    // Held at the top rather than wrapping: an interval above it (only a hand
    // edit can give one) still brings a check every 32767 ticks.
    if (m_minuteCount < std::numeric_limits<qint16>::max())
        ++m_minuteCount;
    if (m_intervalMinutes > m_minuteCount)
        return;
    Q_EMIT checkDue();
    m_minuteCount = 0;
}
