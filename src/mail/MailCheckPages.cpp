// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The pages of the check cycle: the one owed from before, the one a check
// decides, and a page on its own (Test, the alarm); what the desktop hears.

#include "MailCheck.h"

#include "MailCheckOutcome.h"
#include "Notice.h"
#include "PageText.h"
#include "Wait.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMail)

void MailCheck::payOwed(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome)
{
    const std::optional<OwedPage> owed = m_owed.owed();
    if (!owed || waitsEnded())
        return;
    if (owed->held) {
        // Tried again, it would fail as it did, and a SIM counts the wrong PINs.
        const QString note = QStringLiteral("The page owed since %1 waits for the settings to change (%2)")
                                 .arg(owedSinceText(*owed), owed->lastResult);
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
        return;
    }
    outcome.owedFailed = true;
    if (waitsEnded()) {
        // Cut short by the program's end: no attempt of the modem's, still owed.
        outcome.pageFailure = QStringLiteral("the program ended before it went out");
        return;
    }
    outcome.pageFailure = sent.summary();
    m_owed.failedAgain(outcome.pageFailure, healsNot(settings, sent));
    const QString note = owedPageText(m_owed.owed().value_or(*owed));
    qCWarning(lcMail).noquote() << QStringLiteral("Page still owed: %1").arg(note);
    outcome.record.deliveries.append(note.at(0).toUpper() + note.mid(1));
    stillOwed(settings, request, sent, outcome);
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
        const MailboxName name = mailboxName(reading.paging->from);
        words.sender = name.name.isEmpty() ? name.address : name.name;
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
    const auto rememberSeen = [this, &reading, &outcome] {
        if (reading.remember)
            m_seen.remember(outcome.account, *reading.remember);
    };
    if (!reading.page) {
        rememberSeen();
        return;
    }
    const QString what = reading.pagingMessage > 0 ? QStringLiteral("message %1").arg(reading.pagingMessage)
                                                   : QStringLiteral("the new mail");
    if (outcome.owedSent) {
        // One call per check: the page that went out moments ago, before
        // the dial-up, sent the user to the mailbox, where this mail is too.
        const QString note = QStringLiteral("The page for %1 went out with the page owed").arg(what);
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        rememberSeen();
        return;
    }
    const QString text = pageTextOf(settings, reading);
    const PageRequest request = pageRequestFor(settings, modem, text);
    QString failed;
    std::optional<PageOutcome> tried;
    bool held = false;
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
            return;
        }
        if (waitsEnded()) {
            failed = QStringLiteral("the program ended before it went out");
        } else {
            failed = sent.summary();
            tried = sent;
            held = healsNot(settings, sent);
        }
        outcome.pageFailure = failed;
    }
    const bool joined = m_owed.owed().has_value();
    const bool attempted = !waitsEnded() && !outcome.owedFailed && !outcome.owedHeld;
    const QString written =
        m_owed.add(outcome.account, failed, QDateTime::currentDateTimeUtc(), attempted, wordsOf(text, reading), held);
    const bool waits = m_owed.owed() && m_owed.owed()->held;
    const QString note = joined ? QStringLiteral("The page for %1 joins the page owed (%2)").arg(what, failed)
        : waits ? QStringLiteral("The page for %1 did not go out (%2); it is owed, and tried again once the settings "
                                 "have changed")
                      .arg(what, failed)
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
}

bool MailCheck::healsNot(const ProgramSettingRecord &settings, const PageOutcome &sent)
{
    // A PIN the keyring would not give yet is no fault of the settings.
    return !sent.transient && !settings.simPinFromKeyring();
}

QString MailCheck::pageTextOf(const ProgramSettingRecord &settings, const Reading &reading)
{
    if (settings.pageChannel() == PageChannel::Numeric)
        return {};
    if (!reading.paging)
        return newMailText(reading.newMessages);
    PageFacts facts = *reading.paging;
    facts.time = QDateTime::currentDateTime();
    facts.count = reading.newMessages;
    const QString text = pageText(settings.PageTemplate, facts);
    // A template that comes out empty still has to say something.
    return text.trimmed().isEmpty() ? newMailText(reading.newMessages) : text;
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
    return outcome;
}
