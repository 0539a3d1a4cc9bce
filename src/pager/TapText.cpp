// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TapText.h"

#include <QList>

namespace {

bool isPrintableAscii(char32_t c)
{
    return c >= 0x20 && c < 0x7f;
}

bool separatesWords(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

} // namespace

QByteArray tapText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    bool spaceOwed = false;
    for (const char32_t c : text.toUcs4()) {
        if (separatesWords(c)) {
            spaceOwed = !out.isEmpty();
            continue;
        }
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            continue;
        if (spaceOwed && !out.endsWith(' '))
            out.append(' ');
        spaceOwed = false;
        if (isPrintableAscii(c)) {
            out.append(char(c));
            continue;
        }
        // The compatibility decomposition keeps the base letters and drops
        // the marks; whatever is left outside ASCII has no form a pager shows.
        const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        QByteArray plain;
        bool unknown = false;
        for (const char32_t part : decomposed.toUcs4()) {
            if (isPrintableAscii(part))
                plain.append(char(part));
            else if (QChar::category(part) != QChar::Mark_NonSpacing)
                unknown = true;
        }
        out.append(plain.isEmpty() || unknown ? QByteArray("?") : plain);
    }
    return out;
}
