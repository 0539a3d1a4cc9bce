// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "MailText.h"

#include "NumericText.h"

#include "SeenLedger.h"
#include "SpaceTrim.h"
#include "TextCodec.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

QString replyToText(QByteArrayView bytes)
{
    return utf8OrLatin1(bytes);
}

QString replyField(const QString &text, qint16 n)
{
    if (n < 1)
        return {};
    // Only the first line has fields: a blank further down starts none.
    qsizetype lineEnd = text.indexOf(QLatin1String("\r\n"));
    if (lineEnd < 0)
        lineEnd = text.size();
    const QStringView line = QStringView(text).first(lineEnd);
    qsizetype start = 0;
    for (qint16 i = 1; i < n; ++i) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '), start);
        if (blank < 0)
            return {};
        start = blank + 1;
    }
    qsizetype end = line.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = line.size();
    return line.sliced(start, end - start).toString();
}

namespace {

// The bytes a Q-coded text stands for; false when it is broken.
bool decodeQ(const QByteArray &coded, QByteArray &bytes)
{
    bytes.clear();
    for (qsizetype i = 0; i < coded.size(); ++i) {
        const char c = coded.at(i);
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=') {
            if (i + 2 >= coded.size())
                return false;
            const int high = hexDigitValue(coded.at(i + 1));
            const int low = hexDigitValue(coded.at(i + 2));
            if (high < 0 || low < 0)
                return false;
            bytes += char(high * 16 + low);
            i += 2;
        } else {
            bytes += c;
        }
    }
    return true;
}

bool decodeB(const QByteArray &coded, QByteArray &bytes)
{
    auto result = QByteArray::fromBase64Encoding(coded, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    bytes = std::move(result.decoded);
    return true;
}

bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

QString decodeEncodedWords(const QString &value)
{
    if (!value.contains(QLatin1String("=?")))
        return value;

    static const QRegularExpression encodedWord(
        QStringLiteral("=\\?([!#-'*+\\-0-9A-Z^-~]+)\\?([BbQq])\\?([!->@-~]*)\\?="));

    QString result;
    qsizetype done = 0;          // end of what has been handled
    bool afterWord = false;       // the last thing handled was a decoded word
    QByteArray pendingBytes;      // decoded bytes of adjacent words in one charset
    QByteArray pendingCharset;

    const auto flush = [&] {
        if (pendingCharset.isEmpty())
            return;
        QStringDecoder decoder(pendingCharset.constData(), QStringDecoder::Flag::Stateless);
        result += decoder(pendingBytes);
        pendingBytes.clear();
        pendingCharset.clear();
    };

    auto it = encodedWord.globalMatch(value);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A language tag after the charset (RFC 2231) says nothing about the bytes.
        QByteArray charset = match.captured(1).toLatin1();
        const qsizetype star = charset.indexOf('*');
        if (star >= 0)
            charset.truncate(star);
        const QByteArray coded = match.captured(3).toLatin1();
        QByteArray bytes;
        const bool isB = match.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0;
        const bool decoded = !charset.isEmpty() && QStringDecoder(charset.constData()).isValid()
            && (isB ? decodeB(coded, bytes) : decodeQ(coded, bytes));

        const QStringView between = QStringView(value).mid(done, match.capturedStart() - done);
        if (!decoded) {
            flush();
            result += between;
            result += match.capturedView();
            afterWord = false;
            done = match.capturedEnd();
            continue;
        }
        if (!(afterWord && isBlank(between))) {
            flush();
            result += between;
        }
        if (!pendingCharset.isEmpty() && pendingCharset.compare(charset, Qt::CaseInsensitive) != 0)
            flush();
        pendingCharset = charset;
        pendingBytes += bytes;
        afterWord = true;
        done = match.capturedEnd();
    }
    flush();
    result += QStringView(value).mid(done);
    return result;
}

namespace {

// RFC 5322 ftext: what a field name is made of.
bool isFieldNameChar(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7f && c != QLatin1Char(':');
}

bool isFoldBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The field's value from `start` to its end, continuation lines joined: a
// CR LF before a blank goes, the blank stays.
QString unfoldedValue(QStringView text, qsizetype start)
{
    QString value;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1String("\r\n"), start);
        if (end < 0) {
            value += text.sliced(start);
            break;
        }
        value += text.sliced(start, end - start);
        if (end + 2 >= text.size() || !isFoldBlank(text.at(end + 2)))
            break;
        start = end + 2;
    }
    return trimmedSpaces(value);
}

} // namespace

QString headerValue(const QString &text, const QString &name)
{
    const QStringView all(text);
    qsizetype line = 0;
    while (line < all.size()) {
        qsizetype lineEnd = all.indexOf(QLatin1String("\r\n"), line);
        if (lineEnd < 0)
            lineEnd = all.size();
        // A continuation line starts with a blank, so it has no field name.
        qsizetype colon = line;
        while (colon < lineEnd && isFieldNameChar(all.at(colon)))
            ++colon;
        if (colon > line && colon < lineEnd && all.at(colon) == QLatin1Char(':')) {
            const qsizetype nameEnd = colon + 1;
            if (nameEnd - line >= name.size()
                && all.sliced(nameEnd - name.size(), name.size()).compare(name, Qt::CaseInsensitive) == 0)
                return unfoldedValue(all, nameEnd);
        }
        line = lineEnd + 2;
    }
    return {};
}

bool capabilityListed(const QString &reply, QLatin1String name)
{
    if (!reply.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive))
        return false;
    const QStringList lines = reply.split(QLatin1String("\r\n"));
    // The status line is no capability; the "." that ends the list is none either.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = QStringView(lines.at(i)).trimmed();
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (line.left(blank < 0 ? line.size() : blank).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

UniqueIdListing parseUniqueIdListing(const QString &reply)
{
    UniqueIdListing listing;
    const auto malformed = [&listing](const QString &problem) {
        listing.status = UniqueIdListing::Status::Malformed;
        listing.ids.clear();
        listing.problem = problem;
        return listing;
    };
    if (reply.startsWith(QLatin1String("-ERR"), Qt::CaseInsensitive)) {
        listing.status = UniqueIdListing::Status::Refused;
        return listing;
    }
    if (!reply.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive))
        return malformed(QStringLiteral("the reply is neither +OK nor -ERR"));
    // The status line, a line per message, ".", and nothing after its CR LF.
    const QList<QStringView> lines = QStringView(reply).split(u"\r\n");
    if (lines.size() < 3 || lines.constLast().size() != 0 || lines.at(lines.size() - 2) != QLatin1String("."))
        return malformed(QStringLiteral("the reply does not end with a line \".\""));
    QSet<QByteArray> seen;
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QStringView line = lines.at(i);
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QStringView number = blank < 0 ? line : line.first(blank);
        const QStringView id = blank < 0 ? QStringView() : line.sliced(blank + 1);
        const bool digits = !number.isEmpty() && number.size() <= 10
            && std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits || number.toLongLong() != i)
            return malformed(QStringLiteral("line %1 does not begin with message number %1").arg(i));
        // Latin-1 keeps every character at or above U+0080 outside the range an id may use.
        const QByteArray bytes = id.toLatin1();
        bool latin1 = true;
        for (const QChar c : id)
            latin1 = latin1 && c.unicode() < 0x80;
        if (!latin1 || !isUniqueId(bytes))
            return malformed(QStringLiteral("line %1 holds no unique id of 1 to %2 printable characters")
                                 .arg(i)
                                 .arg(SeenLedger::MaxIdLength));
        if (seen.contains(bytes))
            return malformed(QStringLiteral("line %1 repeats the id of an earlier message").arg(i));
        seen.insert(bytes);
        listing.ids.append(bytes);
    }
    listing.status = UniqueIdListing::Status::Listed;
    return listing;
}
