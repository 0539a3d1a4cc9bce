// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The characters that frame the dialogue with a paging terminal (TAP).
namespace TapControl {
constexpr char Stx = '\x02';
constexpr char Etx = '\x03';
constexpr char Eot = '\x04';
constexpr char Ack = '\x06';
constexpr char Cr = '\r';
constexpr char Nak = '\x15';
constexpr char Etb = '\x17';
constexpr char Esc = '\x1b';
constexpr char Rs = '\x1e';
constexpr char Us = '\x1f';
} // namespace TapControl

// The most characters one block may hold, STX through its closing CR: the
// smallest size every paging terminal takes.
constexpr qsizetype kTapMostBlockCharacters = 250;

// The three characters that close a block: the sum of the 7-bit values of
// `block` (STX through ETX or ETB), its low 12 bits written as three digits
// of four bits each, most significant first, each added to '0'. For STX "123"
// CR "ABC" CR ETX the sum is 0x17B and the checksum "17;".
QByteArray tapChecksum(QByteArrayView block);

// The blocks of the one transaction that carries `text` to the pager
// `pagerId`, each complete with its checksum and closing CR, as TAP 1.8 has
// a field go on in the next block: the first block is STX, the ID, CR and the
// start of the text; a block whose text goes on ends it with US (no CR),
// the next one starts with STX and goes on with the text (the ID is not
// repeated); the last one ends the text with CR, then ETX. Both are taken as
// they stand (7-bit printable characters, see tapText). An empty text still
// makes one block: the terminal sends the pager a beep alone.
QList<QByteArray> tapBlocks(QByteArrayView pagerId, QByteArrayView text);
// The characters of text one block holds beside the pager ID `pagerId`.
qsizetype tapOneBlockCharacters(QByteArrayView pagerId);
