// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogText.h"

#include "TextCodec.h"

QString escapedForLog(QByteArrayView bytes, qsizetype most)
{
    const QString text = utf8OrLatin1(bytes);
    QString out;
    out.reserve(std::min(text.size(), most) + 8);
    qsizetype i = 0;
    for (; i < text.size() && i < most; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (i < text.size())
        out += QLatin1String("...");
    return out;
}

QString maskedNumber(const QString &number)
{
    const QString digits = number.trimmed();
    const qsizetype shown = std::min<qsizetype>(4, digits.size() / 2);
    return QStringLiteral("\u2026") + digits.right(shown);
}
