// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DeliveryPolicy.h"

#include "LogText.h"
#include "PageText.h"
#include "PhoneNumberMatch.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcPolicy, "korvelle.delivery.policy", QtInfoMsg)

namespace {

// The most pages awaiting an answer at once.
constexpr qsizetype kMostAwaiting = kMostAwaitingAnswers;
// Reply codes have four digits, easy to type on a phone and hard to guess,
// and five once a month has used so many that four would often be drawn
// twice. A code is not drawn again within this many days.
constexpr qsizetype kMostFourDigitCodes = 1000;
constexpr qint64 kCodeDays = 31;
// A text naming more numbers than this answers nothing: an answer names
// its code, perhaps another page's, not a list to try.
constexpr qsizetype kMostCodesNamed = 3;
// Orders nobody reported back are forgotten beyond this many.
constexpr qsizetype kMostIssued = 200;
constexpr qint64 kHour = 60 * 60;
// A wall clock that strays this far from the running one was set; less is
// two readings taken a moment apart.
constexpr qint64 kClockStepMSecs = 1000;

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
    followClock();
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

void DeliveryPolicy::followClock()
{
    const QDateTime wall = m_clock.now();
    const std::chrono::milliseconds running = m_clock.running();
    const qint64 step = m_wallSeen.isValid() ? m_wallSeen.msecsTo(wall) - (running - m_runningSeen).count() : 0;
    if (!m_wallSeen.isValid() || std::abs(step) >= kClockStepMSecs) {
        if (step != 0) {
            qCInfo(lcPolicy).noquote() << QStringLiteral("The wall clock was set %1 s %2; the waits under way keep "
                                                         "their length")
                                              .arg(std::abs(step) / 1000)
                                              .arg(step < 0 ? QLatin1String("back") : QLatin1String("forward"));
            m_state.shiftTimes(step);
        }
        m_wallSeen = wall;
        m_runningSeen = running;
    }
    // Times from the file of a run whose clock was ahead of this one's.
    m_state.bringTimesTo(wall, m_settings.floodMinutes * 60);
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
    const QDate today = m_clock.now().toUTC().date();
    // A code drawn a month ago may be drawn again; so may one dated a month
    // ahead by a clock that was wrong then, rather than never.
    m_state.usedCodes.removeIf([&](const UsedCode &used) { return std::abs(used.day.daysTo(today)) >= kCodeDays; });
    while (m_state.usedCodes.size() >= DeliveryState::MostUsedCodes)
        m_state.usedCodes.removeFirst();
    const auto taken = [&](const QString &code) {
        return std::any_of(m_state.usedCodes.cbegin(), m_state.usedCodes.cend(),
                           [&](const UsedCode &used) { return used.code == code; })
            || std::any_of(m_state.awaiting.cbegin(), m_state.awaiting.cend(),
                           [&](const AwaitingAnswer &page) { return page.code == code; });
    };
    const int low = m_state.usedCodes.size() < kMostFourDigitCodes ? 1000 : 10000;
    const int high = low * 10;
    QRandomGenerator &random = *QRandomGenerator::system();
    int draw = random.bounded(low, high);
    QString code = QString::number(draw);
    // A few draws find a free code; past them, the next free one after a
    // random start, so that the search ends whatever the chance.
    for (int tries = 0; taken(code); ++tries) {
        draw = tries < 32 ? random.bounded(low, high) : (draw + 1 - low) % (high - low) + low;
        code = QString::number(draw);
    }
    m_state.usedCodes.append({code, today});
    return code;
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
    followClock();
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
    outcome.stateWritten = save();
    return outcome;
}

void DeliveryPolicy::pageSent(qint64 id)
{
    followClock();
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
    followClock();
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
        escalateForFailures(mailTextOf(made), orders);
    }
    save();
    return orders;
}

QString DeliveryPolicy::mailTextOf(const PageOrder &made) const
{
    if (made.replyCode.isEmpty())
        return made.text;
    // The code asks the first recipient for the reply; the page awaiting it
    // keeps what the page says without that request.
    for (const AwaitingAnswer &page : m_state.awaiting) {
        if (page.pageId == made.pageId)
            return page.text;
    }
    return {};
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
    // The second recipient is asked for no reply: none would be read from
    // that number.
    const QString said = text.isEmpty() ? QStringLiteral("New mail; the first recipient could not be reached")
                                        : QStringLiteral("The first recipient could not be reached: ") + text;
    orders.append(order(PageOrder::Kind::Escalation, m_settings.second, said, 1));
}

namespace {

// The numbers a text names: its words made of decimal digits alone, in any
// script's digits, each once. A word is a run of letters and digits, so
// "ok 4821", "#4821" and "4821." name 4821, "4821x" and "4 min" do not.
QStringList numbersNamed(const QString &text)
{
    QStringList numbers;
    QString word;
    bool digitsOnly = true;
    const auto endWord = [&] {
        if (!word.isEmpty() && digitsOnly && !numbers.contains(word))
            numbers.append(word);
        word.clear();
        digitsOnly = true;
    };
    for (const QChar c : text) {
        if (c.isDigit()) {
            word.append(QChar(u'0' + c.digitValue()));
        } else if (c.isLetterOrNumber() || c.isMark()) {
            word.append(c);
            digitsOnly = false;
        } else {
            endWord();
        }
    }
    endWord();
    return numbers;
}

} // namespace

bool DeliveryPolicy::wantsSimNetwork() const
{
    return std::any_of(m_state.awaiting.cbegin(), m_state.awaiting.cend(), [](const AwaitingAnswer &page) {
        return countryCodeOfNumber(page.number).isEmpty();
    });
}

ReplyOutcome DeliveryPolicy::replyReceived(const QString &from, const QString &text, const QDateTime &at,
                                           const ReplySource &source)
{
    followClock();
    ReplyOutcome outcome;
    outcome.from = from;
    outcome.at = at;
    const auto ignored = [&](ReplyOutcome::Result result, const QString &why) {
        outcome.result = result;
        qCInfo(lcPolicy).noquote()
            << QStringLiteral("A text from %1 at %2 is ignored: %3").arg(maskedNumber(from), at.toString(Qt::ISODate), why);
        return outcome;
    };
    if (source.fromName)
        return ignored(ReplyOutcome::Result::FromName, QStringLiteral("its sender is a name, not a number"));
    const QString simCountry = countryCodeOfNetwork(source.simNetwork);
    bool countryUnknown = false;
    QList<qsizetype> pages;
    for (qsizetype i = 0; i < m_state.awaiting.size(); ++i) {
        const NumberMatch match = comparePhoneNumbers(m_state.awaiting.at(i).number, from, simCountry);
        countryUnknown = countryUnknown || match == NumberMatch::CountryUnknown;
        if (match == NumberMatch::Same)
            pages.append(i);
    }
    if (pages.isEmpty()) {
        return countryUnknown
            ? ignored(ReplyOutcome::Result::CountryUnknown,
                      QStringLiteral("a page awaits an answer from a number in national form with its digits, and "
                                     "the SIM's country is not known"))
            : ignored(ReplyOutcome::Result::WrongNumber, QStringLiteral("no page awaits an answer from that number"));
    }
    const QStringList codes = numbersNamed(text);
    if (codes.size() > kMostCodesNamed)
        return ignored(ReplyOutcome::Result::TooManyCodes,
                       QStringLiteral("it names %1 numbers, more than an answer would").arg(codes.size()));
    for (const qsizetype i : std::as_const(pages)) {
        const AwaitingAnswer &page = m_state.awaiting.at(i);
        if (!codes.contains(page.code))
            continue;
        if (at.isValid() && page.orderedAt.isValid()
            && at.addSecs(m_limits.replyClockSkewSeconds) < page.orderedAt) {
            outcome.result = ReplyOutcome::Result::TooOld;
            outcome.pageId = page.pageId;
            outcome.code = page.code;
            qCInfo(lcPolicy).noquote()
                << QStringLiteral("A text from %1 of %2 is ignored: it is older than page %3, which awaits code %4")
                       .arg(maskedNumber(from), at.toString(Qt::ISODate))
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
                                          .arg(maskedNumber(from), at.toString(Qt::ISODate), page.code)
                                          .arg(page.repeatsMade);
        m_state.awaiting.removeAt(i);
        save();
        return outcome;
    }
    return ignored(ReplyOutcome::Result::WrongCode, QStringLiteral("it carries no code of a page awaiting an answer"));
}
