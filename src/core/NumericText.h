// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// The number a text spells at its start: leading blanks are skipped, then an
// optional sign, digits and a decimal fraction are read up to the first
// character that cannot continue them. A text that does not begin with a
// number reads as 0. Settings typed by the user and numbers in server replies
// are read this way.
double numericValue(const QString &text);

// numericValue rounded to a whole number, halves to the even neighbour, and
// held within the given range.
qint64 roundedValue(const QString &text, qint64 lowest, qint64 highest);

// The value of a hexadecimal digit (either case), -1 for any other character.
int hexDigitValue(char c);
