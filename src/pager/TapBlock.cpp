// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TapBlock.h"

namespace {

// STX, the CR after the ID and after the text, ETX or ETB, the checksum and
// the closing CR.
constexpr qsizetype kFramingCharacters = 1 + 1 + 1 + 1 + 3 + 1;

} // namespace

QByteArray tapChecksum(QByteArrayView block)
{
    unsigned sum = 0;
    for (const char c : block)
        sum += static_cast<unsigned char>(c) & 0x7fu;
    QByteArray checksum(3, '0');
    checksum[0] = char('0' + ((sum >> 8) & 0xfu));
    checksum[1] = char('0' + ((sum >> 4) & 0xfu));
    checksum[2] = char('0' + (sum & 0xfu));
    return checksum;
}

QList<QByteArray> tapBlocks(QByteArrayView pagerId, QByteArrayView text)
{
    // An ID too long to leave room for text is the caller's mistake; it
    // still gets a character of text per block rather than no end of blocks.
    const qsizetype room = std::max<qsizetype>(1, kTapMostBlockCharacters - kFramingCharacters - pagerId.size());
    QList<QByteArray> blocks;
    qsizetype at = 0;
    do {
        const qsizetype part = std::min(room, text.size() - at);
        const bool last = at + part >= text.size();
        QByteArray block;
        block.reserve(kTapMostBlockCharacters);
        block.append(TapControl::Stx);
        block.append(pagerId);
        block.append(TapControl::Cr);
        block.append(text.sliced(at, part));
        block.append(TapControl::Cr);
        block.append(last ? TapControl::Etx : TapControl::Etb);
        block.append(tapChecksum(block));
        block.append(TapControl::Cr);
        blocks.append(block);
        at += part;
    } while (at < text.size());
    return blocks;
}
