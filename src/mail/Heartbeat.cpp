// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Heartbeat.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHeartbeat, "korvelle.heartbeat", QtInfoMsg)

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
                                                    "paging the alarm sequence")
                                         .arg(m_failures)
                                         .arg(m_failures == 1 ? QLatin1String("check") : QLatin1String("checks"))
                                         .arg(reason);
    return Alarm{m_failures, reason};
}
