// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QString>

#include <chrono>

class QDBusError;

// What the parts that talk to ModemManager share.
// The log of everything the program asks of ModemManager.
Q_DECLARE_LOGGING_CATEGORY(lcModemManager)

namespace ModemManagerCalls {

struct Reply
{
    QDBusMessage message;
    bool answered = false; // false: no answer within the limit
    bool failed() const { return !answered || message.type() != QDBusMessage::ReplyMessage; }
};

// Makes the call and waits for its answer until `deadline` with waitUntil,
// so events keep running meanwhile.
Reply call(const QDBusConnection &bus, const QDBusMessage &message, QDeadlineTimer deadline);

// The remaining time as a D-Bus call's limit.
int callLimitMs(const QDeadlineTimer &deadline);

// Nobody owns ModemManager's name: not installed, not started, or stopped.
bool serviceMissing(const QDBusError &error);
bool timedOut(const QDBusError &error);

// "1 second", "25 seconds": a limit in a user's words.
QString secondsText(std::chrono::milliseconds limit);

} // namespace ModemManagerCalls
