// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Scrambler.h"

#include "Failure.h"

namespace {

QString walk(const QString &text, const QString &key, int direction)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int code = text.at(i).unicode();
        const int keyCode = key.at(i % key.size()).unicode();
        const int result = code + direction * keyCode;
        if (code > 255 || result < 0 || result > 255)
            throw Failure(Failure::InvalidCharacter,
                          QStringLiteral("The password holds a character that cannot be stored"));
        out += QChar(result);
    }
    return out;
}

} // namespace

const QString &scrambleKey()
{
    static const QString key = QStringLiteral(KORVELLE_SCRAMBLE_KEY);
    return key;
}

QString scrambleWithKey(const QString &text, const QString &key)
{
    return walk(text, key, +1);
}

QString unscrambleWithKey(const QString &text, const QString &key)
{
    return walk(text, key, -1);
}

QString scrambleText(const QString &text)
{
    return scrambleWithKey(text, scrambleKey());
}

QString unscrambleText(const QString &text)
{
    return unscrambleWithKey(text, scrambleKey());
}
