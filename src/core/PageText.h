// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDateTime>
#include <QString>

// What a text page can say about the mail that earned it. The header values
// are decoded, as the filters saw them.
struct PageFacts
{
    QString from;    // the From header's value: "The Boss <boss@example.org>"
    QString subject; // the Subject header's value
    QDateTime time;  // when the check found it
    QString match;   // the list entry that matched; empty when no list decided
    qint64 count = 0; // the new messages of the check
};

// The text a page carries when the user has not written one.
inline constexpr char kDefaultPageTemplate[] = "Mail from {sender}: {subject}";
QString defaultPageTemplate();

// The page's text: `pageTemplate` with its fields filled in from the facts.
// Fields: {sender} (the sender's name, else the address), {address}, {subject},
// {time} (hours and minutes), {match}, {count}. A brace that opens no known
// field stays as it is. Line breaks and tabs become blanks, runs of blanks
// one, and control characters and those that reorder text on a display go,
// so a sender cannot make the page say something else than it shows.
QString pageText(const QString &pageTemplate, const PageFacts &facts);

// One line of plain characters, what a pager or a phone shows as it is: line
// breaks and runs of blanks become one blank, control characters and those
// that reorder text on a display go.
QString plainLine(const QString &text);

// At most `most` characters of `text` (a surrogate pair counts as the two it
// takes), its cut marked by `marker` at the end; the text itself when it fits.
QString cutText(const QString &text, qsizetype most, const QString &marker);

// The display name and the address of a From value. A value without angle
// brackets is taken for a bare address; a quoted name loses its quotes.
struct MailboxName
{
    QString name;
    QString address;

    // What a page calls the sender: the name, else the address.
    QString shown() const { return name.isEmpty() ? address : name; }
};
MailboxName mailboxName(const QString &from);
