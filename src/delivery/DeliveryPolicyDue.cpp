// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// What the delivery policy does when time passes: repeats, escalations, the
// quiet hours' summary and the pages for mail held back.

#include "DeliveryPolicy.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcPolicy)

namespace {

QDateTime earliest(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return std::min(a, b);
}

} // namespace

QList<PageOrder> DeliveryPolicy::due()
{
    followClock();
    QList<PageOrder> orders;
    const QDateTime now = m_clock.now();
    const bool quiet = quietNow();

    if (m_state.damaged && !quiet) {
        m_state.damaged = false;
        orders.append(order(PageOrder::Kind::Summary, m_settings.primary,
                            QStringLiteral("Pages may be missing: look in the mailbox"), 1));
    }

    // Mail the flood window or the hourly limit holds came before the quiet
    // hours began (in them, only a VIP's mail is held so): it pages when its
    // window frees, quiet or not.
    if (!quiet && !m_state.kept.isEmpty()) {
        if (m_settings.floodControl && !mayPageNow()) {
            m_state.waiting.join(m_state.kept);
        } else {
            const HeldMail kept = m_state.kept;
            orders.append(pageForMail(PageOrder::Kind::Summary,
                                      QStringLiteral("Quiet hours: ") + floodPageText(kept.firstText, kept.messages),
                                      kept.messages));
        }
        m_state.kept = {};
    }
    if (!m_state.waiting.isEmpty() && (!m_settings.floodControl || mayPageNow())) {
        const HeldMail waiting = m_state.waiting;
        m_state.waiting = {};
        orders.append(pageForMail(PageOrder::Kind::FloodRemainder,
                                  floodPageText(waiting.firstText, waiting.messages), waiting.messages));
    }

    const qint64 wait = m_settings.ackMinutes * 60;
    QList<AwaitingAnswer> still;
    for (AwaitingAnswer page : std::as_const(m_state.awaiting)) {
        if (!page.sentAt.isValid() || page.sentAt.addSecs(wait) > now) {
            still.append(page);
            continue;
        }
        if (page.escalated) {
            qCInfo(lcPolicy) << "Page" << page.pageId << "was never answered; nothing more is sent for it";
            continue;
        }
        if (page.repeatsMade < m_settings.repeats) {
            ++page.repeatsMade;
            PageOrder again = order(PageOrder::Kind::Repeat, m_settings.primary,
                                    withReplyRequest(page.text, page.code), 1, page.pageId);
            again.replyCode = page.code;
            m_issued[again.id] = again;
            page.orderId = again.id;
            page.sentAt = {};
            orders.append(again);
            still.append(page);
        } else if (m_settings.escalates()) {
            orders.append(order(PageOrder::Kind::Escalation, m_settings.second,
                                QStringLiteral("No answer to: ") + page.text, 1, page.pageId));
            // A late answer still counts, for one more wait.
            page.escalated = true;
            page.sentAt = now;
            still.append(page);
        } else {
            qCInfo(lcPolicy) << "Page" << page.pageId << "was never answered after" << page.repeatsMade
                             << "repeats; nobody else is named to page";
        }
    }
    m_state.awaiting = still;
    save();
    return orders;
}

QDateTime DeliveryPolicy::nextDue()
{
    followClock();
    const QDateTime now = m_clock.now();
    const QDateTime local = now.toLocalTime();
    const bool quiet = m_settings.quietHours.isQuiet(local);
    // Invalid when the quiet hours never end.
    const QDateTime quietEnds = quiet ? m_settings.quietHours.endOf(local) : now;
    QDateTime next;
    if (m_state.damaged || !m_state.kept.isEmpty())
        next = earliest(next, quietEnds);
    if (!m_state.waiting.isEmpty())
        next = earliest(next, m_settings.floodControl ? pageAllowedAt() : now);
    const qint64 wait = m_settings.ackMinutes * 60;
    for (const AwaitingAnswer &page : m_state.awaiting) {
        if (page.sentAt.isValid())
            next = earliest(next, page.sentAt.addSecs(wait));
    }
    return next;
}

bool DeliveryPolicy::save()
{
    if (m_state == m_written)
        return true;
    if (!m_file.write(m_state).isEmpty())
        return false;
    m_written = m_state;
    return true;
}
