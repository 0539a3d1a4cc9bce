// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SmsReassembler.h"

#include <algorithm>

SmsReassembler::SmsReassembler(SmsReassemblyLimits limits)
    : m_limits(limits)
{
}

DroppedSms SmsReassembler::droppedOf(const Pending &pending) const
{
    QString text;
    for (qsizetype i = 0; i < pending.parts.size(); ++i)
        text += pending.held.at(i) ? pending.parts.at(i).text : QStringLiteral("\u2026");
    return {pending.from, pending.reference, int(std::count(pending.held.cbegin(), pending.held.cend(), true)),
            pending.total, pending.fromName, text};
}

SmsReassembly SmsReassembler::take(const SmsDeliver &message, const QDateTime &now)
{
    SmsReassembly result;
    if (!message.isText())
        return result;
    if (!message.isPart() || message.total == 1) {
        result.joined.append({message.from, message.text, message.time, 1, message.alphanumericSender});
        return result;
    }

    auto group = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending &pending) {
        return pending.from == message.from && pending.fromName == message.alphanumericSender
            && pending.reference == message.reference && pending.total == message.total;
    });
    if (group == m_pending.end()) {
        Pending pending{message.from, message.alphanumericSender, message.reference, message.total, now, {}, {}};
        pending.parts.resize(message.total);
        pending.held.fill(false, message.total);
        m_pending.append(pending);
        while (m_pending.size() > std::max(m_limits.mostPending, 1)) {
            result.dropped.append(droppedOf(m_pending.constFirst()));
            m_pending.removeFirst();
        }
        group = m_pending.end() - 1;
    }
    const int index = message.part - 1;
    if (group->held.at(index))
        return result;
    group->parts[index] = message;
    group->held[index] = true;
    if (!std::all_of(group->held.cbegin(), group->held.cend(), [](bool held) { return held; }))
        return result;

    JoinedSms joined{group->from, {}, group->parts.constFirst().time, group->total, group->fromName};
    for (const SmsDeliver &part : std::as_const(group->parts))
        joined.text += part.text;
    m_pending.erase(group);
    result.joined.append(joined);
    return result;
}

QList<DroppedSms> SmsReassembler::expire(const QDateTime &now)
{
    QList<DroppedSms> dropped;
    const qint64 waitMs = m_limits.wait.count();
    m_pending.removeIf([&](const Pending &pending) {
        if (pending.firstSeen.msecsTo(now) < waitMs)
            return false;
        dropped.append(droppedOf(pending));
        return true;
    });
    return dropped;
}
