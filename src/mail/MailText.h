#pragma once

#include <QByteArrayView>
#include <QString>

// The text of a server reply. Replies are read as UTF-8, the encoding of the
// lists, so that the same letters in a header and in a list entry match; a
// reply that is not valid UTF-8 is read one byte per character (Latin-1).
QString replyToText(QByteArrayView bytes);

// Field n (from 1) of a reply, fields being separated by single blanks; the
// last field ends at the first CR LF after its start or at the end. "" for a
// field the reply does not have and for n below 1.
QString ReplyField(const QString &text, qint16 n);

// A header value with its MIME encoded-words (=?charset?B?...?= and
// =?charset?Q?...?=) turned into the text they stand for, so that an entry
// matches a subject that a mail program sent encoded. Blanks between two
// encoded-words go; a word whose charset is unknown or whose coding is broken
// stays as it is.
QString DecodeEncodedWords(const QString &value);

// The value of the first header called `name` in `text` (letter case
// ignored, found anywhere in the text): what follows the name up to the next
// CR LF, without leading and trailing spaces. "" when there is none.
QString HeaderValue(const QString &text, const QString &name);
