// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PagingSequence.h"

QString pagingSequenceProblem(const QString &sequence)
{
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        const QChar c = sequence.at(i);
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7e)
            continue;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return QStringLiteral("it holds a line break");
        // A character beyond the first 65536 is named by its code point, not its halves.
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < sequence.size() && sequence.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, sequence.at(i + 1));
        const QString number = QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        return QStringLiteral("it holds the character U+%1, which the modem cannot take").arg(number);
    }
    return QString();
}
