// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "ListMatcher.h"
#include "Settings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What one filter made of one message's value: which list entry it found, or
// why none, and whether the message passed under the filter's mode.
struct FilterVerdict
{
    enum class Reason {
        Matched,          // `entry` (at `entryIndex` in the list) is contained in the value
        FilterOff,        // the list was not consulted
        ListEmpty,        // the filter is on, its list has no entries (or no file)
        NoEntryContained, // no entry of the list occurs in the value
        NoValue,          // the header is missing or empty, which no entry matches
    };
    Reason reason = Reason::FilterOff;
    qsizetype entryIndex = -1;
    QString entry;
    bool passed = false;

    // Judges `value` under `mode` against `list` (the empty matcher when the filter is off).
    static FilterVerdict of(FilterMode mode, const ListMatcher &list, const QString &value);
};

// One message a check read the headers of, and what came of it.
struct MessageRecord
{
    enum class Decision {
        Page,       // it passed both filters: this message pages
        Next,       // it failed a filter: the next message is examined
        Unreadable, // neither TOP nor RETR gave its headers: skipped
    };
    qint64 number = 0;
    // The decoded header values, shortened and with control characters made visible.
    QString from;
    QString subject;
    FilterVerdict sender;
    FilterVerdict subjectVerdict;
    Decision decision = Decision::Next;
    QString unreadable; // why it could not be read (Unreadable only)
    static MessageRecord unreadableOne(qint64 number, const QString &why)
    {
        MessageRecord message;
        message.number = number;
        message.decision = Decision::Unreadable;
        message.unreadable = why;
        return message;
    }
};

// One check as the user may want to look back at it: when, what it found and
// why each message it examined did or did not page. Memory stays bounded: a
// check keeps at most MaxMessages message records and counts the rest.
struct CheckRecord
{
    static constexpr qsizetype MaxMessages = 64;
    static constexpr qsizetype MaxValueLength = 200;

    quint64 serial = 0; // given by the history, counting from 1
    QDateTime started;
    bool byUser = false; // Check My Mailbox Now, not the timer
    QString host;
    FilterMode senderMode = FilterMode::Off;
    FilterMode subjectMode = FilterMode::Off;
    // The check's outcome line, as the log has it: the count, the count
    // before, what was examined or skipped, the failure, page or no page.
    QString outcome;
    bool failed = false;
    bool paged = false;
    // What became of the pages of the check: a page owed from before tried
    // again, a page that did not go out and is owed, one given up.
    QStringList deliveries;
    bool pageFailed = false; // a page of the check did not go out
    // The first MaxMessages - 1 messages examined and the last one; `omitted`
    // messages examined between them are only counted.
    QList<MessageRecord> messages;
    qint64 omitted = 0;

    void addMessage(const MessageRecord &message);
};

// A header value as the record keeps it: at most `most` characters, "…" where
// it was cut, control and direction-changing characters shown as symbols so
// that no value can break a line or turn the text around it.
QString visibleValue(const QString &value, qsizetype most = CheckRecord::MaxValueLength);

// The sentences the window and the log use.
QString filterModeText(FilterMode mode, bool sender);
QString verdictText(const FilterVerdict &verdict, bool sender);
QString decisionText(const MessageRecord &message);
// One line for the log: the message's number, values, verdicts and decision.
QString messageLine(const MessageRecord &message);
