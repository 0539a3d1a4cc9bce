// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// What a paging terminal (and the modem in front of it) sends, read as the
// TAP pager reads it: in pieces cut anywhere. The events must be the same
// however the bytes were cut, every text they carry short and plain 7-bit
// printable, and a response code the three digits its line starts with.
//
// Input: byte 0 is the largest piece (0: everything in one piece), byte 1
// seeds the piece lengths; the rest is what the terminal sends.

#include "FuzzSupport.h"
#include "TapReplyReader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const quint8 largestPiece = data[0];
    quint32 seed = data[1] * 2654435761u + 1;
    const QByteArray wire = fuzz::bytes(data + 2, size - 2);

    TapReplyReader whole;
    const QList<TapReplyEvent> expected = whole.read(wire);

    TapReplyReader pieces;
    QList<TapReplyEvent> events;
    qsizetype at = 0;
    while (at < wire.size()) {
        qsizetype piece = wire.size() - at;
        if (largestPiece != 0) {
            seed = seed * 1103515245u + 12345u;
            piece = std::min<qsizetype>(piece, 1 + (seed >> 16) % largestPiece);
        }
        events += pieces.read(QByteArrayView(wire).sliced(at, piece));
        at += piece;
    }
    FUZZ_CHECK(events == expected,
               QStringLiteral("cut into pieces: %1, whole: %2").arg(fuzz::shownEvents(events), fuzz::shownEvents(expected)));

    for (const TapReplyEvent &event : expected) {
        FUZZ_CHECK(event.text.size() <= TapReplyReader::kMostLineCharacters, fuzz::shownEvents(QList<TapReplyEvent>{event}));
        for (const char c : event.text)
            FUZZ_CHECK(c >= 0x20 && c < 0x7f, fuzz::shownEvents(QList<TapReplyEvent>{event}));
        if (event.kind == TapReplyEvent::Kind::Response)
            FUZZ_CHECK(event.code >= 0 && event.code <= 999 && event.text.first(3).toInt() == event.code,
                       fuzz::shownEvents(QList<TapReplyEvent>{event}));
    }
    return 0;
}
