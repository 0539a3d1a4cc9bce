// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Wait.h"

#include "Timings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

bool g_ending = false;

} // namespace

void endAllWaits()
{
    g_ending = true;
}

bool waitsEnded()
{
    return g_ending;
}

bool waitUntil(const std::function<bool()> &done, QDeadlineTimer deadline)
{
    if (done())
        return true;
    if (g_ending)
        return false;

    // The timer only exists to wake the thread at the deadline; everything
    // else that can change `done` arrives as an event anyway.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    if (!deadline.isForever())
        wake.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));

    while (!done()) {
        if (deadline.hasExpired() || g_ending)
            return done();
        // Blocks until at least one event arrives, then runs what is pending.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pauseFor(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, QDeadlineTimer(duration, Qt::PreciseTimer));
}

void pauseFor(qint16 seconds, const Timings &timings)
{
    pauseFor(timings.pauseSecond * seconds);
}
