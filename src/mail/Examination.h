// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeaderReader.h"
#include "ListMatcher.h"
#include "MailCheckOutcome.h"
#include "NewMessages.h"
#include "Settings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What one check makes of the headers it reads, message by message: the
// verdicts of the lists, and what an unreadable message or a wait given up
// counts against the message. A message that defeated DefeatsBeforeSkipping
// checks in a row is skipped. What it found is handed back as the
// conversation's reading, and its ending where a wait was given up.
class MailCheck::Examination final
{
public:
    struct Lists
    {
        FilterMode senderMode;
        const ListMatcher &sender;
        FilterMode subjectMode;
        const ListMatcher &subject;
        // Every new message is read and each that passes is kept, for one
        // page that counts them; otherwise reading stops at the first.
        bool everyMatch = false;
        // The senders paged in quiet hours too: their messages are kept
        // beyond the hundred named, so none is lost in a flood. May be null.
        const ListMatcher *vip = nullptr;
        // No filter is on: every new message pages, its headers read only to
        // tell a VIP's; one that cannot be read pages all the same (with everyMatch).
        bool pagesUnread = false;
    };

    // `defeats` and `ids` must outlive the examination; `account` is the
    // mailbox's "user@host", which a defeat is counted under.
    Examination(const Lists &lists, QHash<QString, int> &defeats, const std::optional<QList<QByteArray>> &ids,
                const QString &account);

    // The messages left once those that defeated the checks often enough are
    // skipped, not asked for again.
    NewMessages withoutDefeated(NewMessages messages);
    // Takes what reading one message gave; false when no more is to be read:
    // the message pages, the wait was given up, or (`byCount`: new mail is
    // told by the count) the message is left for later and so is what follows.
    bool take(const HeaderRead &read, bool byCount);
    // What the messages taken so far made: the reading, and the ending when
    // a wait was given up (else none); no mailbox, no notices.
    Conversation found() const;

private:
    bool readable(const HeaderRead &read);
    bool unreadable(const HeaderRead &read, bool byCount);
    // A message that pages: its facts (none when unread) and whether a VIP sent it.
    bool matched(qint64 n, const std::optional<PageFacts> &facts, bool vip);
    void abandoned(const HeaderRead &read);
    // Which message a defeat counts against: its unique id, else its number.
    QString key(qint64 n) const;
    void skip(qint64 n, const QString &why);

    const Lists m_lists;
    QHash<QString, int> &m_defeats;
    const std::optional<QList<QByteArray>> &m_ids;
    const QString m_account;
    Reading m_reading;
    Ending m_ending;
};
