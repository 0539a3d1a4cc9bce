// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PageText.h"

#include <optional>

namespace {

// Characters that change the order or direction in which the rest is shown
// (bidirectional embeddings, overrides, isolates and marks).
bool reorders(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f
        || c == 0x061c;
}

bool breaksLine(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == u'\t' || c == 0x0b || c == 0x0c || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

} // namespace

QString plainLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (breaksLine(c) || c == u' ') {
            if (!out.isEmpty() && !out.endsWith(u' '))
                out += u' ';
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || reorders(c)) {
            continue;
        } else {
            out += ch;
        }
    }
    return out.trimmed();
}

QString defaultPageTemplate()
{
    return QString::fromLatin1(kDefaultPageTemplate);
}

MailboxName mailboxName(const QString &from)
{
    const QString value = from.trimmed();
    const qsizetype open = value.lastIndexOf(u'<');
    const qsizetype close = open < 0 ? -1 : value.indexOf(u'>', open);
    if (open < 0 || close < 0)
        return {{}, value};
    QString name = value.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).replace(QLatin1String("\\\""), QLatin1String("\""));
    return {name, value.mid(open + 1, close - open - 1).trimmed()};
}

QString pageText(const QString &pageTemplate, const PageFacts &facts)
{
    const MailboxName sender = mailboxName(plainLine(facts.from));
    const auto field = [&](QStringView name) -> std::optional<QString> {
        if (name == u"sender")
            return sender.shown();
        if (name == u"address")
            return sender.address;
        if (name == u"subject")
            return plainLine(facts.subject);
        if (name == u"time")
            return facts.time.isValid() ? facts.time.toString(QStringLiteral("HH:mm")) : QString();
        if (name == u"match")
            return plainLine(facts.match);
        if (name == u"count")
            return QString::number(facts.count);
        return std::nullopt;
    };
    QString out;
    qsizetype i = 0;
    while (i < pageTemplate.size()) {
        const qsizetype open = pageTemplate.indexOf(u'{', i);
        if (open < 0) {
            out += QStringView(pageTemplate).sliced(i);
            break;
        }
        out += QStringView(pageTemplate).sliced(i, open - i);
        const qsizetype close = pageTemplate.indexOf(u'}', open + 1);
        const std::optional<QString> value =
            close < 0 ? std::nullopt : field(QStringView(pageTemplate).sliced(open + 1, close - open - 1));
        if (!value) {
            out += u'{';
            i = open + 1;
            continue;
        }
        out += *value;
        i = close + 1;
    }
    // The template is the user's, the values the sender's: both go through
    // the same filter, after they are put together.
    return plainLine(out);
}

QString cutText(const QString &text, qsizetype most, const QString &marker)
{
    if (text.size() <= most)
        return text;
    if (most <= marker.size())
        return marker.left(std::max<qsizetype>(0, most));
    qsizetype keep = std::max<qsizetype>(0, most - marker.size());
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep; // half a character would be no character
    return QStringView(text).first(keep).trimmed().toString() + marker;
}
