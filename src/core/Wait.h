// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDeadlineTimer>

#include <chrono>
#include <functional>

// Lets window, socket and timer events run until `done` holds or the deadline
// passes, sleeping in between: the thread wakes only for an event. Returns
// whether `done` held at the end.
bool waitUntil(const std::function<bool()> &done, QDeadlineTimer deadline);

// The program is ending (a signal, the session's logout): from now on every
// wait returns at once, so that whatever is under way winds up and the event
// loop can be left.
void endAllWaits();
bool waitsEnded();

// Lets events run for the given time.
void pauseFor(std::chrono::milliseconds duration);

struct Timings;

// Waits the given number of seconds (of `timings.pauseSecond` each) while
// events run. The clock is monotonic, so midnight or a clock change do not
// matter.
void pauseFor(qint16 seconds, const Timings &timings);
