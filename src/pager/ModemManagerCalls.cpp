// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemManagerCalls.h"

#include "Wait.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcModemManager, "korvelle.pager.modemmanager", QtInfoMsg)

namespace ModemManagerCalls {

int callLimitMs(const QDeadlineTimer &deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX));
}

QString secondsText(std::chrono::milliseconds limit)
{
    const qint64 seconds = std::max<qint64>(1, (limit.count() + 999) / 1000);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

bool serviceMissing(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected
        || error.type() == QDBusError::NoServer
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

bool timedOut(const QDBusError &error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout
        || error.type() == QDBusError::TimedOut;
}

Reply call(const QDBusConnection &bus, const QDBusMessage &message, QDeadlineTimer deadline)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, callLimitMs(deadline)));
    bool finished = false;
    // The watcher's signal is what wakes the wait; isFinished() covers an
    // answer that came with the call (a bus that is not connected).
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &watcher, [&finished] { finished = true; });
    const bool answered = waitUntil([&] { return finished || watcher.isFinished(); }, deadline);
    if (!answered)
        return {};
    return {watcher.reply(), true};
}

} // namespace ModemManagerCalls
