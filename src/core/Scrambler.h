// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// The stored form of the mail password: each character's Latin-1 code plus the
// code of the key character at its position, the 15-character key repeating.
// Both raise Failure for a character that cannot be coded (a code above 255 on
// either side, or a difference below 0).
QString scrambleText(const QString &text);
QString unscrambleText(const QString &text);

// The key the program was built with.
const QString &scrambleKey();

// The same under a key of the caller's choice (15 characters A-Z or 0-9).
QString scrambleWithKey(const QString &text, const QString &key);
QString unscrambleWithKey(const QString &text, const QString &key);
