// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TapBlock.h"

namespace {

// STX; then CR and ETX after the text of the last block, or US after that of
// a block whose text goes on; the checksum and the closing CR.
constexpr qsizetype kLastFraming = 1 + 1 + 1 + 3 + 1;
constexpr qsizetype kGoingOnFraming = 1 + 1 + 3 + 1;

QByteArray closed(QByteArray block)
{
    block.append(tapChecksum(block));
    block.append(TapControl::Cr);
    return block;
}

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

qsizetype tapOneBlockCharacters(QByteArrayView pagerId)
{
    // An ID too long to leave room for text is the caller's mistake; it
    // still gets a character of text rather than no end of blocks.
    return std::max<qsizetype>(1, kTapMostBlockCharacters - kLastFraming - pagerId.size() - 1);
}

QList<QByteArray> tapBlocks(QByteArrayView pagerId, QByteArrayView text)
{
    QList<QByteArray> blocks;
    qsizetype at = 0;
    do {
        QByteArray block;
        block.reserve(kTapMostBlockCharacters);
        block.append(TapControl::Stx);
        if (blocks.isEmpty()) {
            block.append(pagerId);
            block.append(TapControl::Cr);
        }
        const qsizetype lastRoom = std::max<qsizetype>(1, kTapMostBlockCharacters - kLastFraming - (block.size() - 1));
        const qsizetype left = text.size() - at;
        if (left <= lastRoom) {
            block.append(text.sliced(at));
            block.append(TapControl::Cr);
            block.append(TapControl::Etx);
            blocks.append(closed(block));
            break;
        }
        // The last block is left a character at least: a field that ends
        // on a block's edge would leave it none.
        const qsizetype part = std::min(left - 1, lastRoom + kLastFraming - kGoingOnFraming);
        block.append(text.sliced(at, part));
        block.append(TapControl::Us);
        blocks.append(closed(block));
        at += part;
    } while (at < text.size());
    return blocks;
}
