// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Heartbeat.h"

#include "Application.h"
#include "PageText.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHeartbeat, "korvelle.heartbeat", QtInfoMsg)

namespace {

// One text message in the GSM alphabet, and well inside one TAP block.
constexpr qsizetype kMostAlarmChars = 160;

} // namespace

std::optional<Heartbeat::Alarm> Heartbeat::checkEnded(bool mailboxRead, const QString &reason, qint64 alarmAfter)
{
    if (mailboxRead) {
        if (m_failures > 0)
            qCInfo(lcHeartbeat).noquote() << QStringLiteral("The mailbox was read again after %1 failed %2 in a row")
                                                 .arg(m_failures)
                                                 .arg(m_failures == 1 ? QLatin1String("check")
                                                                      : QLatin1String("checks"));
        m_failures = 0;
        m_alarmed = false;
        return std::nullopt;
    }
    ++m_failures;
    // At or past the limit rather than on it: a limit lowered during a run
    // still raises the alarm once.
    if (alarmAfter <= 0 || m_failures < alarmAfter || m_alarmed)
        return std::nullopt;
    qCInfo(lcHeartbeat).noquote() << QStringLiteral("%1 %2 in a row failed, the last: %3; "
                                                    "paging the alarm")
                                         .arg(m_failures)
                                         .arg(m_failures == 1 ? QLatin1String("check") : QLatin1String("checks"))
                                         .arg(reason);
    return Alarm{m_failures, reason};
}

QString alarmText(const Heartbeat::Alarm &alarm)
{
    const QString failed = alarm.failures == 1 ? QStringLiteral("a check failed")
                                               : QStringLiteral("%1 checks in a row failed").arg(alarm.failures);
    const QString said = Application::title() + QStringLiteral(": ") + failed
        + QStringLiteral("; mail is not being watched");
    // The reason may quote a server's reply.
    const QString reason = plainLine(alarm.lastReason);
    if (reason.isEmpty())
        return said;
    // The room left for the reason within its brackets.
    const qsizetype room = kMostAlarmChars - said.size() - 3;
    return said + QStringLiteral(" (") + cutText(reason, room, QStringLiteral("...")) + QLatin1Char(')');
}
