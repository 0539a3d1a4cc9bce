// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QtGlobal>

// The GSM 7-bit default alphabet and its extension table: where a character
// goes, and what a septet that arrives stands for.
namespace GsmAlphabet {

constexpr quint8 escape = 0x1B;

// The septet of `codePoint` in the default table, or -1.
int basicCode(char32_t codePoint);
// The septet that follows the escape for `codePoint` in the extension table
// (^ { } \ [ ~ ] | € and form feed), or -1.
int extensionCode(char32_t codePoint);
// Septets `codePoint` takes: 1 in the default table, 2 through the escape,
// 0 in neither.
int septets(char32_t codePoint);

// The character of `septet` (its low seven bits) in the default table; the
// escape itself reads as a space.
char16_t basicCharacter(quint8 septet);
// The character the extension table gives `septet` after an escape, or 0
// when it gives none (the phone then shows the default table's character).
char16_t extensionCharacter(quint8 septet);

} // namespace GsmAlphabet
