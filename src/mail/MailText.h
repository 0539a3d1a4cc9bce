// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The text of a server reply. Replies are read as UTF-8, the encoding of the
// lists, so that the same letters in a header and in a list entry match; a
// reply that is not valid UTF-8 is read one byte per character (Latin-1).
QString replyToText(QByteArrayView bytes);

// Field n (from 1) of a reply's first line, fields being separated by single
// blanks; the last field ends at the line's CR LF or at the end of the text.
// "" for a field the line does not have and for n below 1.
QString replyField(const QString &text, qint16 n);

// A header value with its MIME encoded-words (=?charset?B?...?= and
// =?charset?Q?...?=) turned into the text they stand for, so that an entry
// matches a subject that a mail program sent encoded. Blanks between two
// encoded-words go; a word whose charset is unknown or whose coding is broken
// stays as it is.
QString decodeEncodedWords(const QString &value);

// The value of the first header line in `text` whose field name, with its
// colon, ends with `name` (such as "From:"; letter case ignored), so that
// "Resent-From:" and "X-Original-From:" count too. Only a line at the start
// of the text or after a CR LF that does not start with a blank is a header
// line, so a name inside another field's value does not count: the tag list
// of a DKIM or ARC signature names From and Subject above the real ones. The
// value is the field unfolded (a CR LF before a space or tab goes, the blank
// stays), without leading and trailing spaces; tabs are kept. "" when there is
// none.
QString headerValue(const QString &text, const QString &name);

// Whether a CAPA reply ("+OK" and then one capability per line, each a name
// and perhaps arguments) lists the capability `name`, letter case ignored.
// An "-ERR" reply lists none.
bool capabilityListed(const QString &reply, QLatin1String name);

// What a reply to UIDL says (RFC 1939: "+OK", then a line "n id" for each
// message, then "."): the unique id of message n at index n - 1.
struct UniqueIdListing
{
    enum class Status {
        Listed,    // every line read
        Refused,   // "-ERR": the server keeps no unique ids
        Malformed, // anything else; `problem` says what, and the reply counts as a refusal
    };
    Status status = Status::Refused;
    QList<QByteArray> ids;
    QString problem;
};

// Reads a whole UIDL reply as the session received it. The messages must be
// listed in order from 1, each once, each with an id of its own that
// isUniqueId accepts; any other line makes the reply malformed.
UniqueIdListing parseUniqueIdListing(const QString &reply);
