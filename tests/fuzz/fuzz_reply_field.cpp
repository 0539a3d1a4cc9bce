// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Fields of a server reply, and the message count of a STAT reply as the
// check reads it.
//
// Input: byte 0 picks the field (-2 to 13); the rest is the reply.

#include "FuzzSupport.h"
#include "MailText.h"
#include "NumericText.h"

#include <limits>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto n = qint16(int(data[0] % 16) - 2);
    const QString reply = replyToText(fuzz::bytes(data + 1, size - 1));

    const QString field = replyField(reply, n);
    FUZZ_CHECK(!field.contains(QLatin1Char(' ')), QStringLiteral("field %1 holds a blank").arg(n));
    FUZZ_CHECK(!field.contains(QLatin1String("\r\n")), QStringLiteral("field %1 holds a line end").arg(n));
    FUZZ_CHECK(n >= 1 || field.isEmpty(), QStringLiteral("field %1 is not empty").arg(n));
    FUZZ_CHECK(field.size() <= reply.size(), QStringLiteral("field longer than the reply"));
    // The fields and the blanks between them spell the start of the reply.
    if (n >= 1 && !field.isEmpty()) {
        QStringList fields;
        for (qint16 i = 1; i <= n; ++i)
            fields.append(replyField(reply, i));
        FUZZ_CHECK(reply.startsWith(fields.join(QLatin1Char(' '))),
                   QStringLiteral("fields 1 to %1 are not the start of \"%2\"").arg(n).arg(fuzz::shown(reply)));
    }

    // STAT: "+OK count size"; the count is held within what a mailbox can hold.
    const qint64 count = roundedValue(replyField(reply, 2), 0, std::numeric_limits<qint32>::max());
    FUZZ_CHECK(count >= 0 && count <= std::numeric_limits<qint32>::max(), QStringLiteral("count out of range"));
    const double value = numericValue(replyField(reply, 2));
    FUZZ_CHECK(value == value, QStringLiteral("count reads as NaN"));
    return 0;
}
