// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The pages of the check cycle: the one owed from before, the one a check
// decides, and a page on its own (Test, the alarm); what the desktop hears.

#include "MailCheck.h"

#include "LogText.h"
#include "MailCheckOutcome.h"
#include "Notice.h"
#include "PageHold.h"
#include "PageText.h"
#include "SeenLedger.h"
#include "Wait.h"

#include <QLocale>

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMail)

void MailCheck::payOwed(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome)
{
    if (waitsEnded())
        return;
    letGoIfChanged(settings, modem, outcome);
    const std::optional<OwedPage> owed = m_owed.owed();
    if (!owed)
        return;
    if (owed->held) {
        // Tried again, it would fail as it did, and a SIM counts the wrong PINs.
        const QString note = QStringLiteral("The page owed since %1 waits for %2 to change (%3)")
                                 .arg(owedSinceText(*owed),
                                      heldByWords(owed->hold ? owed->hold->setting : HeldBy::PageSettings),
                                      owed->lastResult);
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        outcome.owedHeld = true;
        outcome.pageFailure = owed->lastResult;
        return;
    }
    QString text = owedPageMessage(*owed);
    if (text.isEmpty())
        text = newMailText(owed->messages);
    const PageRequest request = pageRequestFor(settings, modem, text);
    const PageOutcome sent = page(request);
    if (sent.sent()) {
        const QString note = QStringLiteral("The page owed since %1 went out at attempt %2")
                                 .arg(owedSinceText(*owed))
                                 .arg(owed->attempts + 1);
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        m_owed.settle();
        outcome.owedSent = true;
        tellDesktop(PageNotice::Kind::Sent, request, wordsOf(*owed), {});
        ordersEnded(settings, modem, owed->orderIds, OrderEnd::Sent, outcome);
        return;
    }
    outcome.owedFailed = true;
    if (waitsEnded()) {
        // Cut short by the program's end: no attempt of the modem's, still owed.
        outcome.pageFailure = QStringLiteral("the program ended before it went out");
        return;
    }
    outcome.pageFailure = sent.summary();
    const std::optional<OwedPageHold> hold = holdFor(settings, request, sent);
    m_owed.failedAgain(outcome.pageFailure, hold.has_value(), hold);
    const QString note = owedPageText(m_owed.owed().value_or(*owed));
    qCWarning(lcMail).noquote() << QStringLiteral("Page still owed: %1").arg(note);
    outcome.record.deliveries.append(note.at(0).toUpper() + note.mid(1));
    stillOwed(settings, request, sent, outcome);
    ordersEnded(settings, modem, owed->orderIds, failedOrGivenUp(), outcome);
}

void MailCheck::stillOwed(const ProgramSettingRecord &settings, const PageRequest &request,
                          const std::optional<PageOutcome> &sent, Outcome &outcome)
{
    const std::optional<OwedPage> owed = m_owed.owed();
    const qint64 allowed = settings.pageAttempts();
    const bool givenUp = owed && allowed > 0 && owed->attempts >= allowed;
    if (sent) {
        if (std::optional<Notice> notice = pageNotice(*sent)) {
            notice->pageOwed = owed && !givenUp && !owed->held;
            notice->pageHeld = owed && !givenUp && owed->held;
            outcome.notices.append(*notice);
        }
        // A page given up is told as that, below.
        if (!givenUp && owed)
            tellDesktop(owed->held ? PageNotice::Kind::Failed : PageNotice::Kind::Owed, request, wordsOf(*owed),
                        sent->result == PageOutcome::Result::TextFailed ? sent->description : sent->summary());
    }
    if (!owed || !givenUp)
        return;
    const QString note = QStringLiteral("The page owed since %1 was given up after %2 %3")
                             .arg(owedSinceText(*owed))
                             .arg(owed->attempts)
                             .arg(owed->attempts == 1 ? QLatin1String("attempt") : QLatin1String("attempts"));
    qCWarning(lcMail).noquote() << note + QLatin1String("; the last: ") + owed->lastResult;
    outcome.record.deliveries.append(note);
    outcome.notices.append({Notice::Kind::PageGivenUp, owedSinceText(*owed), int(owed->attempts), owed->lastResult});
    tellDesktop(PageNotice::Kind::GivenUp, request, wordsOf(*owed), owed->lastResult);
    m_owed.settle();
}

void MailCheck::tellDesktop(PageNotice::Kind kind, const PageRequest &request, const OwedPages::Words &words,
                            const QString &reason)
{
    PageNotice notice;
    notice.kind = kind;
    notice.channel = pageChannelName(request.channel);
    notice.sender = words.sender;
    notice.subject = words.subject;
    notice.reason = reason;
    Q_EMIT pageEnded(notice);
}

OwedPages::Words MailCheck::wordsOf(const QString &text, const Reading &reading)
{
    OwedPages::Words words{text, {}, {}};
    if (reading.paging) {
        words.sender = mailboxName(reading.paging->from).shown();
        words.subject = reading.paging->subject;
    }
    return words;
}

OwedPages::Words MailCheck::wordsOf(const OwedPage &owed)
{
    return {owed.text, owed.sender, owed.subject};
}

void MailCheck::deliver(const ProgramSettingRecord &settings, const ModemPort &modem, const Reading &reading,
                        Outcome &outcome)
{
    // Whether what the policy holds of this mail is on the disk: where it is
    // not, a restart examines the mail again.
    bool holdWritten = true;
    const auto rememberSeen = [this, &reading, &outcome, &holdWritten] {
        if (reading.remember)
            m_seen.remember(outcome.account, *reading.remember, holdWritten);
        if (m_policy && m_policy->heldMailWritten())
            m_seen.settle();
    };
    if (!reading.page) {
        rememberSeen();
        return;
    }
    const QString what = reading.pagingMessage > 0 ? QStringLiteral("message %1").arg(reading.pagingMessage)
                                                   : QStringLiteral("the new mail");
    QString text = pageTextOf(settings, reading.paging, reading.newMessages);
    PageRequest request = pageRequestFor(settings, modem, text);
    qint64 orderId = 0;
    if (m_policy) {
        const MatchOutcome decided = m_policy->mailMatched(matchedMails(settings, reading, text));
        noteDecision(decided, what, outcome);
        if ((decided.kept > 0 || decided.joined > 0) && !decided.stateWritten) {
            holdWritten = false;
            const QString note = QStringLiteral("The mail held back could not be written down; it is examined "
                                                "again after a restart");
            qCWarning(lcMail).noquote() << note;
            outcome.record.deliveries.append(note);
        }
        if (decided.orders.isEmpty()) {
            // The policy keeps it: the mail has been handled.
            rememberSeen();
            return;
        }
        const PageOrder &order = decided.orders.constFirst();
        orderId = order.id;
        text = order.text;
        request = requestFor(settings, modem, order);
    }
    if (outcome.owedSent && request.channel == PageChannel::Numeric) {
        // A numeric page says only that mail came, and the page owed that
        // went out moments ago, before the dial-up, said it: one call per
        // check. A text page names this mail in a page of its own.
        const QString note = QStringLiteral("The page for %1 went out with the page owed").arg(what);
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        rememberSeen();
        ordersEnded(settings, modem, {orderId}, OrderEnd::Sent, outcome);
        return;
    }
    QString failed;
    std::optional<PageOutcome> tried;
    std::optional<OwedPageHold> hold;
    if (waitsEnded()) {
        failed = QStringLiteral("the program ended before it was sent");
    } else if (outcome.owedFailed || outcome.owedHeld) {
        // The modem failed this very check, or the page owed waits for the
        // settings: the page joins the one owed.
        failed = outcome.pageFailure;
    } else {
        const PageOutcome sent = page(request);
        if (sent.sent()) {
            tellDesktop(PageNotice::Kind::Sent, request, wordsOf(text, reading), {});
            rememberSeen();
            ordersEnded(settings, modem, {orderId}, OrderEnd::Sent, outcome);
            return;
        }
        if (waitsEnded()) {
            failed = QStringLiteral("the program ended before it went out");
        } else {
            failed = sent.summary();
            tried = sent;
            hold = holdFor(settings, request, sent);
        }
        outcome.pageFailure = failed;
    }
    const bool joined = m_owed.owed().has_value();
    const bool attempted = !waitsEnded() && !outcome.owedFailed && !outcome.owedHeld;
    OwedPages::Words words = wordsOf(text, reading);
    words.orderId = orderId;
    const QString written =
        m_owed.add(outcome.account, failed, QDateTime::currentDateTimeUtc(), attempted, words, hold.has_value(), hold);
    // The orders the page owed no longer carries are given up: their next step comes.
    ordersEnded(settings, modem, m_owed.takeDroppedOrders(), OrderEnd::GivenUp, outcome);
    const bool waits = m_owed.owed() && m_owed.owed()->held;
    const QString note = joined ? QStringLiteral("The page for %1 joins the page owed (%2)").arg(what, failed)
        : waits ? QStringLiteral("The page for %1 did not go out (%2); it is owed, and tried again once %3 "
                                 "has changed")
                      .arg(what, failed, heldByWords(hold ? hold->setting : HeldBy::PageSettings))
                : QStringLiteral("The page for %1 did not go out (%2); it is owed and tried again at "
                                 "the next check")
                      .arg(what, failed);
    qCWarning(lcMail).noquote() << note;
    outcome.record.deliveries.append(note);
    if (!written.isEmpty()) {
        // Neither sent nor written down: the messages stay new, so that a
        // crash or a restart cannot lose the page; the next check decides it
        // again, and it joins the page owed in memory.
        return;
    }
    rememberSeen();
    if (!waitsEnded())
        stillOwed(settings, request, tried, outcome);
    if (attempted)
        ordersEnded(settings, modem, {orderId}, failedOrGivenUp(), outcome);
}

std::optional<OwedPageHold> MailCheck::holdFor(const ProgramSettingRecord &settings, const PageRequest &request,
                                               const PageOutcome &sent)
{
    if (sent.transient)
        return std::nullopt;
    // A PIN the keyring would not give yet is no fault of the settings.
    const bool pinUnread = request.channel == PageChannel::Sms && settings.simPinFromKeyring();
    if (pinUnread && (sent.heldBy == HeldBy::SimPin || sent.heldBy == HeldBy::PageSettings))
        return std::nullopt;
    // Nor is a TAP password the keyring would not give yet.
    const bool tapPasswordUnread = request.channel == PageChannel::Tap && settings.tapPasswordFromKeyring();
    if (tapPasswordUnread && sent.heldBy == HeldBy::PageSettings)
        return std::nullopt;
    return holdOf(sent.heldBy, request);
}

namespace {

// Whether a page through these settings may give the SIM a PIN.
bool entersPin(const ProgramSettingRecord &settings)
{
    return settings.pageChannel() == PageChannel::Sms && settings.SmsModem.trimmed().isEmpty()
        && (!settings.SimPin.isEmpty() || settings.SimPinInKeyring);
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

void MailCheck::letGoIfChanged(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome)
{
    const std::optional<OwedPage> owed = m_owed.owed();
    if (!owed || !owed->held)
        return;
    const PageRequest now = pageRequestFor(settings, modem, {});
    // A PIN the keyring would not give tells nothing of whether it changed.
    const bool pinUnread = now.channel == PageChannel::Sms && settings.simPinFromKeyring();
    QString why;
    if (!owed->hold) {
        // An earlier version held much that heals by itself, and wrote down
        // only how the page failed: one that names the PIN stays held under
        // the PIN as it is now, where a page would give it to the SIM.
        const bool aboutPin = owed->lastResult.contains(QLatin1String("PIN"))
            || owed->lastResult.contains(QLatin1String("PUK"));
        if (aboutPin && entersPin(settings)) {
            if (!pinUnread)
                m_owed.holdBy(holdOf(HeldBy::SimPin, now));
            return;
        }
        why = QStringLiteral("An earlier version held the page for a failure that may heal");
    } else {
        const HeldBy setting = owed->hold->setting;
        if (pinUnread && (setting == HeldBy::SimPin || setting == HeldBy::PageSettings))
            return;
        if (sameAsHeld(*owed->hold, now))
            return;
        why = QStringLiteral("%1 changed since the page was held").arg(capitalised(heldByWords(setting)));
    }
    m_owed.release(why);
    outcome.record.deliveries.append(
        QStringLiteral("%1; the page owed since %2 is tried again").arg(why, owedSinceText(*owed)));
}

void MailCheck::letGoIfAnswered(const PageRequest &request, const QString &how)
{
    const std::optional<OwedPage> owed = m_owed.owed();
    // A page held by an earlier version is settled by the next check, which
    // knows the settings.
    if (!owed || !owed->held || !owed->hold || !sameAsHeld(*owed->hold, request))
        return;
    m_owed.release(
        QStringLiteral("%1 with %2 as it was when the page was held").arg(how, heldByWords(owed->hold->setting)));
}

QString MailCheck::pageTextOf(const ProgramSettingRecord &settings, const std::optional<PageFacts> &paging,
                              qint64 newMessages)
{
    if (settings.pageChannel() == PageChannel::Numeric)
        return {};
    if (!paging)
        return newMailText(newMessages);
    PageFacts facts = *paging;
    facts.time = QDateTime::currentDateTime();
    facts.count = newMessages;
    const QString text = pageText(settings.PageTemplate, facts);
    // A template that comes out empty still has to say something.
    return text.trimmed().isEmpty() ? newMailText(newMessages) : text;
}

QList<MatchedMail> MailCheck::matchedMails(const ProgramSettingRecord &settings, const Reading &reading,
                                           const QString &firstText)
{
    // The VIP list matters only when quiet hours can hold a page back.
    const bool quietHours = !settings.QuietHours.trimmed().isEmpty();
    if (quietHours)
        m_vipList.refresh();
    const QDateTime now = m_policy->clock().now();
    const auto mail = [&](const std::optional<PageFacts> &facts, const QString &text) {
        MatchedMail matched;
        matched.text = text;
        matched.receivedAt = now;
        if (facts) {
            matched.sender = mailboxName(facts->from).shown();
            matched.subject = facts->subject;
            matched.vip = quietHours && m_vipList.matcher().matches(facts->from);
        }
        return matched;
    };
    if (reading.matched.isEmpty()) {
        // With no filter every new message pages: a flood or the quiet
        // hours' summary counts them all.
        const qint64 count = m_policy->settings().mayHoldMail() ? std::max<qint64>(reading.newMessages, 1) : 1;
        return QList<MatchedMail>(count, mail(reading.paging, firstText));
    }
    QList<MatchedMail> mails;
    for (const std::optional<PageFacts> &facts : reading.matched)
        mails.append(mail(facts, mails.isEmpty() ? firstText : pageTextOf(settings, facts, reading.newMessages)));
    // Beyond those named, the rest is counted in the last one's place; the
    // VIPs' messages among them were named.
    MatchedMail rest = mails.constLast();
    rest.vip = false;
    for (qint64 more = reading.matches - reading.matched.size(); more > 0; --more)
        mails.append(rest);
    return mails;
}

void MailCheck::noteDecision(const MatchOutcome &decided, const QString &what, Outcome &outcome)
{
    QStringList notes;
    if (decided.kept > 0)
        notes << QStringLiteral("The page for %1 waits for the end of the quiet hours, for their summary").arg(what);
    if (decided.silenced > 0)
        notes << QStringLiteral("No page for %1: quiet hours").arg(what);
    if (decided.joined > 0)
        notes << QStringLiteral("The page for %1 joins the next page (%2 %3)")
                     .arg(what)
                     .arg(decided.joined)
                     .arg(decided.joined == 1 ? QLatin1String("message") : QLatin1String("messages"));
    for (const QString &note : std::as_const(notes)) {
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
    }
}

PageRequest MailCheck::requestFor(const ProgramSettingRecord &settings, const ModemPort &modem, const PageOrder &order)
{
    PageRequest request = pageRequestFor(settings, modem, order.text);
    if (order.recipient.who != Recipient::Who::Second)
        return request;
    request.channel = order.recipient.channel;
    switch (order.recipient.channel) {
    case PageChannel::Numeric:
        request.sequence = order.recipient.address;
        break;
    case PageChannel::Sms:
        request.number = order.recipient.address;
        break;
    case PageChannel::Tap:
        // The same paging service, another pager.
        request.pagerId = order.recipient.address;
        break;
    }
    return request;
}

MailCheck::OrderEnd MailCheck::failedOrGivenUp()
{
    // stillOwed() settles a page it gives up.
    return m_owed.owed() ? OrderEnd::Failed : OrderEnd::GivenUp;
}

void MailCheck::ordersEnded(const ProgramSettingRecord &settings, const ModemPort &modem,
                            const QList<qint64> &orderIds, OrderEnd end, Outcome &outcome)
{
    if (!m_policy)
        return;
    QList<PageOrder> escalations;
    for (const qint64 id : orderIds) {
        if (id == 0)
            continue;
        if (end == OrderEnd::Sent) {
            m_policy->pageSent(id);
            continue;
        }
        escalations.append(m_policy->pageFailed(id, end == OrderEnd::GivenUp));
        // One call that failed is one failed attempt, whatever joined it.
        if (end == OrderEnd::Failed)
            break;
    }
    for (const PageOrder &escalation : std::as_const(escalations))
        sendOrder(settings, modem, escalation, outcome);
}

void MailCheck::sendOrder(const ProgramSettingRecord &settings, const ModemPort &modem, const PageOrder &order,
                          Outcome &outcome)
{
    if (waitsEnded())
        return;
    const PageRequest request = requestFor(settings, modem, order);
    const QString kind = pageOrderKindWords(order.kind);
    const OwedPages::Words words{order.text, {}, {}, order.id};
    const PageOutcome sent = page(request);
    if (sent.sent()) {
        const QString note = QStringLiteral("The %1 went out (%2)").arg(kind, pageChannelName(request.channel));
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        tellDesktop(PageNotice::Kind::Sent, request, words, {});
        m_policy->pageSent(order.id);
        return;
    }
    const QString failed = sent.summary();
    if (order.recipient.who == Recipient::Who::Primary) {
        // Owed and tried again like any page of the check's.
        const QString note = QStringLiteral("The %1 did not go out (%2); it is owed").arg(kind, failed);
        qCWarning(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        const std::optional<OwedPageHold> hold = holdFor(settings, request, sent);
        m_owed.add(outcome.account, failed, QDateTime::currentDateTimeUtc(), true, words, hold.has_value(), hold);
        ordersEnded(settings, modem, m_owed.takeDroppedOrders(), OrderEnd::GivenUp, outcome);
        stillOwed(settings, request, sent, outcome);
        ordersEnded(settings, modem, {order.id}, failedOrGivenUp(), outcome);
        return;
    }
    const QString note = QStringLiteral("The %1 to the second recipient did not go out (%2)").arg(kind, failed);
    qCWarning(lcMail).noquote() << note;
    outcome.record.deliveries.append(note);
    tellDesktop(PageNotice::Kind::Failed, request, words, sent.summary());
    ordersEnded(settings, modem, {order.id}, OrderEnd::GivenUp, outcome);
}

namespace {

// Who sent a text, as Last Checks shows it: a number by its last digits, a
// name as it stands.
QString senderShown(const ReceivedText &text)
{
    if (text.from.trimmed().isEmpty())
        return QStringLiteral("an unknown sender");
    return text.fromName ? QStringLiteral("\"%1\"").arg(visibleValue(text.from, 20)) : maskedNumber(text.from);
}

// What a text said, for the user who has no other way to see it now that
// it is gone from the modem.
QString saying(const QString &text)
{
    return QStringLiteral(": \"%1\"").arg(visibleValue(text));
}

} // namespace

void MailCheck::readReplies(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome)
{
    if (!m_policy || !settings.acknowledgement() || waitsEnded())
        return;
    PageRequest where = pageRequestFor(settings, modem, {});
    where.simNetworkWanted = m_policy->wantsSimNetwork();
    const RepliesRead read = m_pager.readReplies(where);
    if (!read.read) {
        qCWarning(lcMail).noquote() << "The texts the modem received could not be read:" << read.failure;
    } else if (const std::optional<OwedPage> owed = m_owed.owed();
               owed && owed->hold && owed->hold->setting == HeldBy::SimPin) {
        // The SIM took its PIN, or needs none: what held a page there healed.
        letGoIfAnswered(where, QStringLiteral("The modem's texts were read"));
    }
    // What was read before a failure is gone from the modem all the same.
    for (const ReceivedText &text : read.texts) {
        const ReplyOutcome answer = m_policy->replyReceived(text.from, text.text, text.at,
                                                            ReplySource{text.fromName, read.simNetwork});
        const QString from = senderShown(text);
        QString note;
        switch (answer.result) {
        case ReplyOutcome::Result::Acknowledged:
            note = QStringLiteral("%1 answered the page \"%2\" at %3 (code %4)")
                       .arg(from, answer.pageText,
                            QLocale().toString(answer.at.toLocalTime().time(), QLocale::ShortFormat), answer.code);
            break;
        case ReplyOutcome::Result::WrongNumber:
            note = QStringLiteral("A text from %1 answers no page; ignored").arg(from);
            break;
        case ReplyOutcome::Result::WrongCode:
            note = QStringLiteral("A text from %1 carries no code of a page awaiting an answer; ignored").arg(from);
            break;
        case ReplyOutcome::Result::TooOld:
            note = QStringLiteral("A text from %1 was written before the page it names; ignored").arg(from);
            break;
        case ReplyOutcome::Result::FromName:
            note = QStringLiteral("A text from %1, a name and not a number, answers no page; ignored").arg(from);
            break;
        case ReplyOutcome::Result::TooManyCodes:
            note = QStringLiteral("A text from %1 names more numbers than an answer would; ignored").arg(from);
            break;
        case ReplyOutcome::Result::CountryUnknown:
            note = QStringLiteral("A text from %1 may come from the number paged, which is in national form, but "
                                  "the SIM's country is not known (enter the number in international form); ignored")
                       .arg(from);
            break;
        }
        // The log never says what a text said; Last Checks shows it when
        // it answered nothing, as the only place left to read it.
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(answer.result == ReplyOutcome::Result::Acknowledged ? note
                                                                                             : note + saying(text.text));
    }
    for (const ReceivedText &message : read.unreadable) {
        const QString note = QStringLiteral("A message from %1 holds no text to answer with (%2); deleted")
                                 .arg(senderShown(message), visibleValue(message.unreadable));
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(message.text.isEmpty() ? note : note + saying(message.text));
    }
}

void MailCheck::sendDueOrders(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome)
{
    if (!m_policy || waitsEnded())
        return;
    for (const PageOrder &order : m_policy->due())
        sendOrder(settings, modem, order, outcome);
}

QStringList MailCheck::sendDue(const ProgramSettingRecord &settings, const ModemPort &modem)
{
    if (m_busy || !m_policy)
        return {};
    setBusy(true);
    m_policy->setSettings(policySettingsOf(settings));
    Outcome outcome;
    outcome.account = SeenLedger::accountKey(settings.EmailUserID, settings.EmailHost);
    readReplies(settings, modem, outcome);
    sendDueOrders(settings, modem, outcome);
    if (m_policy->heldMailWritten())
        m_seen.settle();
    setBusy(false);
    for (const Notice &notice : std::as_const(outcome.notices))
        m_reporter.report(notice, settings.messagesAllowed());
    const QString at = QLocale().toString(m_policy->clock().now().toLocalTime().time(), QLocale::ShortFormat);
    QStringList told;
    for (const QString &delivery : std::as_const(outcome.record.deliveries))
        told.append(QStringLiteral("At %1: %2").arg(at, delivery));
    return told;
}

QString newMailText(qint64 messages)
{
    return messages == 1 ? QStringLiteral("1 new message in your mailbox")
                         : QStringLiteral("%1 new messages in your mailbox").arg(std::max<qint64>(messages, 1));
}

PageOutcome MailCheck::sendPage(const QString &sequence, const ModemPort &modem, bool messagesAllowed)
{
    PageRequest request;
    request.port = modem;
    request.sequence = sequence;
    return sendPage(request, messagesAllowed);
}

PageOutcome MailCheck::sendPage(const PageRequest &request, bool messagesAllowed)
{
    if (m_busy) {
        qCInfo(lcMail) << "A check or a page is under way; no page sent";
        return {PageOutcome::Result::Unavailable, 0, QStringLiteral("A check or a page is under way.")};
    }
    setBusy(true);
    const PageOutcome outcome = page(request);
    setBusy(false);
    if (const std::optional<Notice> notice = pageNotice(outcome))
        m_reporter.report(*notice, messagesAllowed);
    return outcome;
}

PageOutcome MailCheck::page(const PageRequest &request)
{
    Q_EMIT pagingChanged(true);
    const PageOutcome outcome = m_pager.send(request);
    Q_EMIT pagingChanged(false);
    if (outcome.sent())
        letGoIfAnswered(request, QStringLiteral("A page went out"));
    return outcome;
}
