// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckHistory.h"

void CheckHistory::add(CheckRecord record)
{
    record.serial = ++m_lastSerial;
    m_checks.push_front(std::move(record));
    while (qsizetype(m_checks.size()) > MaxChecks)
        m_checks.pop_back();
    Q_EMIT added();
}

void CheckHistory::addToNewest(const QStringList &deliveries)
{
    if (m_checks.empty() || deliveries.isEmpty())
        return;
    m_checks.front().deliveries.append(deliveries);
    Q_EMIT added();
}
