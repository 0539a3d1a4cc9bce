// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckHistory.h"

void CheckHistory::add(CheckRecord record)
{
    record.serial = ++m_lastSerial;
    // They came before this check did.
    record.deliveries = m_beforeFirst + record.deliveries;
    m_beforeFirst.clear();
    m_checks.push_front(std::move(record));
    while (qsizetype(m_checks.size()) > MaxChecks)
        m_checks.pop_back();
    Q_EMIT added();
}

void CheckHistory::addToNewest(const QStringList &deliveries)
{
    if (deliveries.isEmpty())
        return;
    if (m_checks.empty()) {
        // Bounded as a check's own lines are by what one read can bring.
        m_beforeFirst.append(deliveries);
        if (m_beforeFirst.size() > MostBeforeFirst)
            m_beforeFirst.remove(0, m_beforeFirst.size() - MostBeforeFirst);
    } else {
        m_checks.front().deliveries.append(deliveries);
    }
    Q_EMIT added();
}
