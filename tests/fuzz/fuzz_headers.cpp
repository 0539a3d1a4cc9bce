// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The headers of a TOP reply as the check reads them: the From: and Subject:
// values, unfolded, their encoded-words decoded, and matched against a list.
//
// Input: byte 0 picks the field name asked for; the rest is the reply.

#include "FuzzSupport.h"
#include "ListMatcher.h"
#include "MailText.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QStringList names = {
        QStringLiteral("From:"), QStringLiteral("Subject:"), QStringLiteral("X-Original-From:"),
        QStringLiteral("subject:"), QStringLiteral("Betreff:"), QStringLiteral(":"),
    };
    const QString &name = names.at(data[0] % names.size());
    const QString reply = replyToText(fuzz::bytes(data + 1, size - 1));

    const QString value = headerValue(reply, name);
    FUZZ_CHECK(!value.contains(QLatin1String("\r\n")), QStringLiteral("value holds a line end: ") + fuzz::shown(value));
    FUZZ_CHECK(!value.startsWith(QLatin1Char(' ')) && !value.endsWith(QLatin1Char(' ')),
               QStringLiteral("value not trimmed: ") + fuzz::shown(value));

    const QString decoded = decodeEncodedWords(value);
    if (!value.contains(QLatin1String("=?")))
        FUZZ_CHECK(decoded == value, QStringLiteral("text without encoded-words changed"));
    // Any text at all, not only a header's value.
    const QString anything = decodeEncodedWords(reply);
    if (!reply.contains(QLatin1String("=?")))
        FUZZ_CHECK(anything == reply, QStringLiteral("text without encoded-words changed"));

    // A list made of the value itself finds it in its own header.
    if (!decoded.isEmpty()) {
        const ListMatcher matcher(QStringList{decoded});
        FUZZ_CHECK(matcher.matches(decoded), QStringLiteral("a value does not match itself: ") + fuzz::shown(decoded));
    }
    return 0;
}
