// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "GsmAlphabet.h"

#include <array>

namespace {

// The default table by septet. 0x1B is the escape and stands for no
// character of its own.
constexpr std::array<char16_t, 128> basicTable = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, // @ £ $ ¥ è é ù ì
    0x00F2, 0x00C7, 0x000A, 0x00D8, 0x00F8, 0x000D, 0x00C5, 0x00E5, // ò Ç LF Ø ø CR Å å
    0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, // Δ _ Φ Γ Λ Ω Π Ψ
    0x03A3, 0x0398, 0x039E, 0xFFFF, 0x00C6, 0x00E6, 0x00DF, 0x00C9, // Σ Θ Ξ ESC Æ æ ß É
    0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026, 0x0027, // space ! " # ¤ % & '
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 0-7
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 8 9 : ; < = > ?
    0x00A1, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // ¡ A-G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // H-O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // P-W
    0x0058, 0x0059, 0x005A, 0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7, // X Y Z Ä Ö Ñ Ü §
    0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // ¿ a-g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // h-o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // p-w
    0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0, // x y z ä ö ñ ü à
};

struct Extension
{
    char16_t character;
    quint8 code;
};

constexpr std::array<Extension, 10> extensionTable = {{
    {0x000C, 0x0A}, // form feed, a page break on the phone
    {0x005E, 0x14}, // ^
    {0x007B, 0x28}, // {
    {0x007D, 0x29}, // }
    {0x005C, 0x2F}, // backslash
    {0x005B, 0x3C}, // [
    {0x007E, 0x3D}, // ~
    {0x005D, 0x3E}, // ]
    {0x007C, 0x40}, // |
    {0x20AC, 0x65}, // €
}};

// Unicode to septet for the default table, built once: a page of 5,000
// characters should not search the table 5,000 times.
struct BasicIndex
{
    std::array<qint8, 0x400> low{}; // code points below U+0400 cover the whole table
    BasicIndex()
    {
        low.fill(-1);
        for (std::size_t code = 0; code < basicTable.size(); ++code)
            if (basicTable[code] < low.size())
                low[basicTable[code]] = qint8(code);
    }
};

} // namespace

namespace GsmAlphabet {

int basicCode(char32_t codePoint)
{
    static const BasicIndex index;
    return codePoint < index.low.size() ? index.low[codePoint] : -1;
}

int extensionCode(char32_t codePoint)
{
    for (const Extension &extension : extensionTable)
        if (extension.character == codePoint)
            return extension.code;
    return -1;
}

int septets(char32_t codePoint)
{
    if (basicCode(codePoint) >= 0)
        return 1;
    return extensionCode(codePoint) >= 0 ? 2 : 0;
}

char16_t basicCharacter(quint8 septet)
{
    const char16_t character = basicTable[septet & 0x7F];
    return character == 0xFFFF ? u' ' : character;
}

char16_t extensionCharacter(quint8 septet)
{
    for (const Extension &extension : extensionTable)
        if (extension.code == (septet & 0x7F))
            return extension.character;
    return 0;
}

} // namespace GsmAlphabet
