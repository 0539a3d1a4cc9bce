// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Examination.h"

#include "MailText.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMail)

namespace {

// Keeps a message's record for Last Checks and writes it as a debug line.
void noteMessage(CheckRecord &record, const MessageRecord &message)
{
    qCDebug(lcMail).noquote() << messageLine(message);
    record.addMessage(message);
}

constexpr qsizetype kMostMatchesKept = 100;

} // namespace

MailCheck::Examination::Examination(const Lists &lists, QHash<QString, int> &defeats,
                                    const std::optional<QList<QByteArray>> &ids, const QString &account)
    : m_lists(lists), m_defeats(defeats), m_ids(ids), m_account(account)
{
}

MailCheck::Conversation MailCheck::Examination::found() const
{
    Conversation conversation;
    conversation.reading = m_reading;
    conversation.ending = m_ending;
    return conversation;
}

NewMessages MailCheck::Examination::withoutDefeated(NewMessages messages)
{
    const auto defeated = [this](qint64 n) {
        if (m_defeats.value(key(n)) < DefeatsBeforeSkipping)
            return false;
        skip(n, QStringLiteral("message %1 could not be read at %2 checks in a row").arg(n).arg(DefeatsBeforeSkipping));
        return true;
    };
    if (messages.isList) {
        QList<qint64> asked;
        for (const qint64 n : std::as_const(messages.listed)) {
            if (!defeated(n))
                asked.append(n);
        }
        messages.listed = asked;
    } else {
        while (messages.first <= messages.last && defeated(messages.first))
            ++messages.first;
    }
    return messages;
}

bool MailCheck::Examination::take(const HeaderRead &read, bool byCount)
{
    switch (read.kind) {
    case HeaderRead::Kind::Headers:
        return readable(read);
    case HeaderRead::Kind::Unreadable:
        return unreadable(read, byCount);
    case HeaderRead::Kind::Abandoned:
        abandoned(read);
        return false;
    }
    return false;
}

bool MailCheck::Examination::readable(const HeaderRead &read)
{
    const qint64 n = read.message;
    ++m_reading.examined;
    ++m_reading.readable;
    m_defeats.remove(key(n));
    const QString from = decodeEncodedWords(headerValue(read.reply, QStringLiteral("From:")));
    const QString subject = decodeEncodedWords(headerValue(read.reply, QStringLiteral("Subject:")));
    const FilterVerdict senderVerdict = FilterVerdict::of(m_lists.senderMode, m_lists.sender, from);
    const FilterVerdict subjectVerdict = FilterVerdict::of(m_lists.subjectMode, m_lists.subject, subject);
    const bool pages = senderVerdict.passed && subjectVerdict.passed;
    noteMessage(m_reading.record, {n, visibleValue(from), visibleValue(subject), senderVerdict, subjectVerdict,
                                   pages ? MessageRecord::Decision::Page : MessageRecord::Decision::Next, {}});
    if (!pages)
        return true;
    PageFacts facts;
    facts.from = from;
    facts.subject = subject;
    // The sender's entry names the match when both lists were asked.
    facts.match = senderVerdict.reason == FilterVerdict::Reason::Matched ? senderVerdict.entry
        : subjectVerdict.reason == FilterVerdict::Reason::Matched        ? subjectVerdict.entry
                                                                         : QString();
    return matched(n, facts, m_lists.vip && m_lists.vip->matches(from));
}

bool MailCheck::Examination::matched(qint64 n, const std::optional<PageFacts> &facts, bool vip)
{
    const bool first = !m_reading.page;
    m_reading.page = true;
    if (first) {
        m_reading.pagingMessage = n;
        m_reading.paging = facts;
    }
    if (!m_lists.everyMatch)
        return false;
    // A flood is bounded by what one page can count, not by what it names;
    // a VIP's message past the first hundred is named all the same, so that
    // it still pages in quiet hours.
    const qsizetype named = m_reading.matched.size();
    if (named < kMostMatchesKept || (vip && named < 2 * kMostMatchesKept))
        m_reading.matched.append(facts);
    ++m_reading.matches;
    return true;
}

bool MailCheck::Examination::unreadable(const HeaderRead &read, bool byCount)
{
    const qint64 n = read.message;
    if (m_lists.pagesUnread && m_lists.everyMatch) {
        // No filter to pass: it pages all the same, saying less.
        ++m_reading.examined;
        noteMessage(m_reading.record, MessageRecord::unreadableOne(n, read.description));
        return matched(n, std::nullopt, false);
    }
    if (!read.temporary) {
        // Skipped once and not asked for again; the later messages may still page.
        // Told in the outcome line, which stays the one line of the check.
        skip(n, read.description);
        return true;
    }
    const int defeats = ++m_defeats[key(n)];
    if (defeats >= DefeatsBeforeSkipping) {
        skip(n, QStringLiteral("%1, at %2 checks in a row").arg(read.description).arg(defeats));
        return true;
    }
    ++m_reading.examined;
    noteMessage(m_reading.record, MessageRecord::unreadableOne(
                                      n, read.description + QStringLiteral("; asked for again at the next check")));
    if (byCount) {
        // By the count, what comes after it waits for it.
        m_reading.firstDeferred = n;
        return false;
    }
    m_reading.deferredIds.append(m_ids->at(n - 1));
    return true;
}

void MailCheck::Examination::abandoned(const HeaderRead &read)
{
    m_ending.waitAbandoned = true;
    m_ending.failure = read.description;
    if (read.pipeliningFailed()) {
        m_ending.pipeliningFailed = true;
    } else if (read.message > 0 && read.end == Pop3Connection::WaitEnd::TimedOut) {
        const int defeats = ++m_defeats[key(read.message)];
        qCInfo(lcMail).noquote() << QStringLiteral("The headers of message %1 did not come in time (%2 of %3 "
                                                   "checks before it is skipped)")
                                        .arg(read.message)
                                        .arg(defeats)
                                        .arg(DefeatsBeforeSkipping);
    }
}

QString MailCheck::Examination::key(qint64 n) const
{
    return m_account + u' ' + (m_ids ? QString::fromLatin1(m_ids->at(n - 1)) : u'#' + QString::number(n));
}

void MailCheck::Examination::skip(qint64 n, const QString &why)
{
    m_reading.skipped.append(why);
    ++m_reading.examined;
    m_defeats.remove(key(n));
    noteMessage(m_reading.record, MessageRecord::unreadableOne(n, why));
}
