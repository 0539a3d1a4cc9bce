// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DeliveryPolicy.h"

#include "PageText.h"
#include "PhoneNumberMatch.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPolicy, "korvelle.delivery.policy", QtInfoMsg)

namespace {

// Codes of one or two digits are easy to type on a phone; with at most this
// many pages awaiting an answer, one is always free.
constexpr qsizetype kMostAwaiting = 99;
// Orders nobody reported back are forgotten beyond this many.
constexpr qsizetype kMostIssued = 200;
constexpr qint64 kHour = 60 * 60;

} // namespace

QString floodPageText(const QString &firstText, qint64 messages)
{
    if (messages <= 1 || firstText.isEmpty())
        return firstText;
    return QStringLiteral("%1 new: %2 (+%3 more)").arg(messages).arg(firstText).arg(messages - 1);
}

QString pageOrderKindWords(PageOrder::Kind kind)
{
    switch (kind) {
    case PageOrder::Kind::First:
        return QStringLiteral("page");
    case PageOrder::Kind::Repeat:
        return QStringLiteral("repeat");
    case PageOrder::Kind::Escalation:
        return QStringLiteral("escalation");
    case PageOrder::Kind::Summary:
        return QStringLiteral("quiet-hours summary");
    case PageOrder::Kind::FloodRemainder:
        return QStringLiteral("page for the messages held back");
    }
    return {};
}

DeliveryPolicy::DeliveryPolicy(PolicySettings settings, const Clock &clock, QString statePath, DeliveryLimits limits)
    : DeliveryPolicy(clock, std::move(statePath), limits)
{
    setSettings(settings);
}

DeliveryPolicy::DeliveryPolicy(const Clock &clock, QString statePath, DeliveryLimits limits)
    : m_clock(clock), m_limits(limits), m_file(std::move(statePath))
{
    m_state = m_file.read();
    m_written = m_state;
    const QDateTime now = m_clock.now();
    // Ids go on rising across a run without a file, so that an order the
    // caller still owes from the last run is not mistaken for a new one.
    m_state.nextId = std::max(m_state.nextId, now.toMSecsSinceEpoch());
    for (AwaitingAnswer &page : m_state.awaiting) {
        // The program stopped while it was being sent: whether it went out
        // is not known, so its answer is waited for from now on.
        if (!page.sentAt.isValid())
            page.sentAt = now;
    }
}

void DeliveryPolicy::setSettings(const PolicySettings &settings)
{
    m_settings = settings;
    if (!m_settings.acknowledgement && !m_state.awaiting.isEmpty()) {
        qCInfo(lcPolicy) << "Replies are no longer asked for;" << m_state.awaiting.size()
                         << "pages no longer await an answer";
        m_state.awaiting.clear();
    }
    if (!m_settings.floodControl) {
        // Mail still held back goes at the next due(); no window or count holds it.
        m_state.windowEnds = {};
        m_state.lastHour.clear();
    }
    save();
}

bool DeliveryPolicy::quietNow() const
{
    return m_settings.quietHours.isQuiet(m_clock.now().toLocalTime());
}

QDateTime DeliveryPolicy::pageAllowedAt() const
{
    // A page for mail may go when the window of the last one has closed and
    // fewer than the hourly limit went out in the last hour.
    const QDateTime now = m_clock.now();
    QDateTime at = now;
    if (!m_settings.floodControl)
        return at;
    if (m_state.windowEnds.isValid() && m_state.windowEnds > at)
        at = m_state.windowEnds;
    const qint64 limit = m_settings.pagesPerHour;
    if (limit > 0 && m_state.lastHour.size() >= limit) {
        const QDateTime freed = m_state.lastHour.at(m_state.lastHour.size() - limit).addSecs(kHour);
        at = std::max(at, freed);
    }
    return at;
}

bool DeliveryPolicy::mayPageNow()
{
    const QDateTime now = m_clock.now();
    m_state.lastHour.removeIf([&](const QDateTime &at) { return at.addSecs(kHour) <= now; });
    if (m_state.windowEnds.isValid() && m_state.windowEnds <= now)
        m_state.windowEnds = {};
    return pageAllowedAt() <= now;
}

void DeliveryPolicy::pagedForMail()
{
    if (!m_settings.floodControl)
        return;
    const QDateTime now = m_clock.now();
    m_state.windowEnds = now.addSecs(m_settings.floodMinutes * 60);
    m_state.lastHour.append(now);
}

QString DeliveryPolicy::freeCode()
{
    for (int step = 1; step <= kMostAwaiting; ++step) {
        const int code = (m_state.lastCode + step - 1) % kMostAwaiting + 1;
        const QString text = QString::number(code);
        const bool taken = std::any_of(m_state.awaiting.cbegin(), m_state.awaiting.cend(),
                                       [&](const AwaitingAnswer &page) { return page.code == text; });
        if (!taken) {
            m_state.lastCode = code;
            return text;
        }
    }
    return {}; // not reached: the list is kept shorter than the codes
}

QString DeliveryPolicy::withReplyRequest(const QString &text, const QString &code) const
{
    // The request comes first: a channel cuts a long text at its end, and a
    // page whose code was cut off could never be answered.
    const QString request = m_settings.repeats > 0 ? QStringLiteral("Reply %1 to stop repeats").arg(code)
                                                   : QStringLiteral("Reply %1 to acknowledge").arg(code);
    return text.isEmpty() ? request : request + QLatin1String(": ") + text;
}

PageOrder DeliveryPolicy::order(PageOrder::Kind kind, const Recipient &to, const QString &text, qint64 messages,
                                qint64 pageId)
{
    PageOrder made;
    made.id = m_state.nextId++;
    made.pageId = pageId ? pageId : made.id;
    made.kind = kind;
    made.recipient = to;
    made.text = to.channel == PageChannel::Numeric ? QString() : text;
    made.messages = messages;
    if (m_issued.size() >= kMostIssued)
        m_issued.remove(*std::min_element(m_issued.keyBegin(), m_issued.keyEnd()));
    m_issued.insert(made.id, made);
    qCInfo(lcPolicy).noquote() << QStringLiteral("Order %1: %2 to the %3 recipient (%4)")
                                      .arg(made.id)
                                      .arg(pageOrderKindWords(kind),
                                           to.who == Recipient::Who::Primary ? QLatin1String("first")
                                                                             : QLatin1String("second"),
                                           channelWords(to.channel));
    return made;
}

PageOrder DeliveryPolicy::pageForMail(PageOrder::Kind kind, const QString &text, qint64 messages)
{
    pagedForMail();
    if (!m_settings.acknowledgement || m_settings.primary.channel != PageChannel::Sms)
        return order(kind, m_settings.primary, text, messages);
    if (m_state.awaiting.size() >= kMostAwaiting) {
        const AwaitingAnswer oldest = m_state.awaiting.takeFirst();
        qCWarning(lcPolicy) << "Too many pages await an answer; page" << oldest.pageId << "no longer does";
    }
    const QString code = freeCode();
    PageOrder made = order(kind, m_settings.primary, withReplyRequest(text, code), messages);
    made.replyCode = code;
    m_issued[made.id] = made;
    m_state.awaiting.append({made.id, made.id, code, m_settings.primary.address, text, m_clock.now(), {}, 0, false});
    return made;
}

MatchOutcome DeliveryPolicy::mailMatched(const QList<MatchedMail> &mails)
{
    MatchOutcome outcome;
    const QDateTime now = m_clock.now();
    const bool quiet = quietNow();
    HeldMail paging;
    for (MatchedMail mail : mails) {
        mail.text = cutText(mail.text, m_limits.mostTextChars, QStringLiteral("…"));
        if (quiet && !mail.vip) {
            if (m_settings.quietSummary) {
                m_state.kept.add(mail.text, mail.receivedAt, false);
                ++outcome.kept;
            } else {
                ++outcome.silenced;
            }
            continue;
        }
        paging.add(mail.text, mail.receivedAt, mail.vip);
    }
    if (!paging.isEmpty()) {
        if (!m_settings.floodControl) {
            // One page per check, naming the first message, as always.
            outcome.orders.append(pageForMail(PageOrder::Kind::First, paging.firstText, paging.messages));
        } else if (!mayPageNow()) {
            m_state.waiting.join(paging);
            outcome.joined = paging.messages;
        } else {
            // Messages still held back go with this page, named first as they came first.
            const PageOrder::Kind kind = m_state.waiting.isEmpty() ? PageOrder::Kind::First
                                                                   : PageOrder::Kind::FloodRemainder;
            HeldMail all = m_state.waiting;
            all.join(paging);
            m_state.waiting = {};
            outcome.orders.append(pageForMail(kind, floodPageText(all.firstText, all.messages), all.messages));
        }
    }
    if (outcome.kept || outcome.silenced || outcome.joined)
        qCInfo(lcPolicy).noquote() << QStringLiteral("At %1: %2 kept for the quiet hours' summary, %3 not paged in "
                                                     "quiet hours, %4 wait for the next page")
                                          .arg(now.toString(Qt::ISODate))
                                          .arg(outcome.kept)
                                          .arg(outcome.silenced)
                                          .arg(outcome.joined);
    save();
    return outcome;
}

void DeliveryPolicy::pageSent(qint64 id)
{
    const PageOrder made = m_issued.take(id);
    for (AwaitingAnswer &page : m_state.awaiting) {
        if (page.orderId == id && !page.escalated)
            page.sentAt = m_clock.now();
    }
    // An order from before a restart is one of the first channel's: only those are owed.
    if (made.id == 0 || made.recipient.who == Recipient::Who::Primary) {
        m_state.failures = 0;
        m_state.deadLineEscalated = false;
    }
    save();
}

QList<PageOrder> DeliveryPolicy::pageFailed(qint64 id, bool givenUp)
{
    QList<PageOrder> orders;
    const PageOrder made = m_issued.value(id);
    if (givenUp) {
        m_issued.remove(id);
        // Its answer is waited for all the same, so the next step still comes.
        for (AwaitingAnswer &page : m_state.awaiting) {
            if (page.orderId == id && !page.sentAt.isValid())
                page.sentAt = m_clock.now();
        }
    }
    if (made.id == 0 || made.recipient.who == Recipient::Who::Primary) {
        ++m_state.failures;
        escalateForFailures(made.text, orders);
    }
    save();
    return orders;
}

void DeliveryPolicy::escalateForFailures(const QString &text, QList<PageOrder> &orders)
{
    const qint64 after = m_settings.escalateAfterFailures;
    if (after <= 0 || !m_settings.escalates() || m_state.deadLineEscalated || m_state.failures < after)
        return;
    m_state.deadLineEscalated = true;
    qCWarning(lcPolicy).noquote() << QStringLiteral("The first channel failed %1 attempts in a row; the second "
                                                    "recipient is paged")
                                         .arg(m_state.failures);
    const QString said = text.isEmpty() ? QStringLiteral("New mail, and the pages to the first recipient do not go out")
                                        : QStringLiteral("Not delivered to the first recipient: ") + text;
    orders.append(order(PageOrder::Kind::Escalation, m_settings.second, said, 1));
}

ReplyOutcome DeliveryPolicy::replyReceived(const QString &from, const QString &text, const QDateTime &at)
{
    ReplyOutcome outcome;
    outcome.from = from;
    outcome.at = at;
    // The codes are the runs of digits of the text, whatever stands around them ("1", "ok 1", "#1").
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QStringList codes;
    for (QRegularExpressionMatchIterator it = digits.globalMatch(text); it.hasNext();)
        codes.append(it.next().captured());
    bool fromPaged = false;
    for (qsizetype i = 0; i < m_state.awaiting.size(); ++i) {
        const AwaitingAnswer &page = m_state.awaiting.at(i);
        if (!samePhoneNumber(page.number, from))
            continue;
        fromPaged = true;
        if (!codes.contains(page.code))
            continue;
        if (at.isValid() && page.orderedAt.isValid()
            && at.addSecs(m_limits.replyClockSkewSeconds) < page.orderedAt) {
            outcome.result = ReplyOutcome::Result::TooOld;
            outcome.pageId = page.pageId;
            outcome.code = page.code;
            qCInfo(lcPolicy).noquote()
                << QStringLiteral("A text from %1 of %2 is ignored: it is older than page %3, which awaits code %4")
                       .arg(from, at.toString(Qt::ISODate))
                       .arg(page.pageId)
                       .arg(page.code);
            return outcome;
        }
        outcome.result = ReplyOutcome::Result::Acknowledged;
        outcome.pageId = page.pageId;
        outcome.code = page.code;
        outcome.pageText = page.text;
        outcome.repeatsMade = page.repeatsMade;
        qCInfo(lcPolicy).noquote() << QStringLiteral("Page %1 acknowledged by %2 at %3 (code %4, after %5 repeats)")
                                          .arg(page.pageId)
                                          .arg(from, at.toString(Qt::ISODate), page.code)
                                          .arg(page.repeatsMade);
        m_state.awaiting.removeAt(i);
        save();
        return outcome;
    }
    outcome.result = fromPaged ? ReplyOutcome::Result::WrongCode : ReplyOutcome::Result::WrongNumber;
    qCInfo(lcPolicy).noquote() << QStringLiteral("A text from %1 at %2 is ignored: %3")
                                      .arg(from, at.toString(Qt::ISODate),
                                           fromPaged ? QLatin1String("it carries no code of a page awaiting an answer")
                                                     : QLatin1String("no page awaits an answer from that number"));
    return outcome;
}
