// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A received message's PDU as a modem lists it, whatever the sender's phone,
// the network or a broken modem made of it. The reader must never read past
// it, must give the same for upper- and lower-case hexadecimal, and what it
// calls text must be text: no half surrogate pairs, a part numbered within
// its total, a reference that fits its field.
//
// Input: byte 0 bit 0 chooses whether the rest is taken as the octets
// themselves (turned into hexadecimal) or as the modem's hexadecimal text.

#include "FuzzSupport.h"
#include "SmsDeliver.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    const QByteArray hex = data[0] & 1 ? rest.toHex().toUpper() : rest;

    const SmsDeliver message = readSmsDeliver(hex);
    const SmsDeliver lower = readSmsDeliver(hex.toLower());
    FUZZ_CHECK(message.kind == lower.kind && message.text == lower.text && message.from == lower.from
                   && message.time == lower.time,
               QStringLiteral("the case of the hexadecimal changed the reading"));
    FUZZ_CHECK(message.isText() || message.text.isEmpty(), QStringLiteral("text in a message that is none"));
    FUZZ_CHECK(message.isText() || !message.why.isEmpty(), QStringLiteral("no reason given"));
    for (qsizetype i = 0; i < message.text.size(); ++i) {
        const QChar unit = message.text.at(i);
        if (unit.isHighSurrogate()) {
            FUZZ_CHECK(i + 1 < message.text.size() && message.text.at(i + 1).isLowSurrogate(),
                       QStringLiteral("half a pair in \"%1\"").arg(fuzz::shown(message.text)));
            ++i;
        } else {
            FUZZ_CHECK(!unit.isLowSurrogate(), QStringLiteral("half a pair in \"%1\"").arg(fuzz::shown(message.text)));
        }
    }
    // A user data length of 255 septets is the most any PDU can claim.
    FUZZ_CHECK(message.text.size() <= 255, QStringLiteral("%1 characters").arg(message.text.size()));
    FUZZ_CHECK(message.from.size() <= 21, QStringLiteral("sender of %1 characters").arg(message.from.size()));
    if (message.isPart()) {
        FUZZ_CHECK(message.reference <= 0xFFFF, QStringLiteral("reference %1").arg(message.reference));
        FUZZ_CHECK(message.part >= 1 && message.part <= message.total,
                   QStringLiteral("part %1 of %2").arg(message.part).arg(message.total));
    } else {
        FUZZ_CHECK(message.part == 1 && message.total == 1, QStringLiteral("numbered whole message"));
    }
    return 0;
}
