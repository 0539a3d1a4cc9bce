// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Replies to UIDL as the check reads them, and the file of messages already
// examined as the program reads it back.
//
// Input: byte 0 even: the rest is a UIDL reply; odd: the text of the file.

#include "FuzzSupport.h"
#include "MailText.h"
#include "SeenLedger.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

namespace {

void checkListing(const QString &reply)
{
    const UniqueIdListing listing = parseUniqueIdListing(reply);
    if (listing.status != UniqueIdListing::Status::Listed) {
        FUZZ_CHECK(listing.ids.isEmpty(), QStringLiteral("ids from a reply that was not read"));
        FUZZ_CHECK((listing.status == UniqueIdListing::Status::Malformed) != listing.problem.isEmpty(),
                   QStringLiteral("a malformed reply without its problem, or the other way round"));
        return;
    }
    // Every id stands for one message, valid and unlike the others; the
    // listing written out again reads back the same.
    QByteArray again = "+OK\r\n";
    QSet<QByteArray> distinct;
    for (qsizetype i = 0; i < listing.ids.size(); ++i) {
        const QByteArray &id = listing.ids.at(i);
        FUZZ_CHECK(isUniqueId(id), QStringLiteral("id %1 is no unique id").arg(i + 1));
        distinct.insert(id);
        again += QByteArray::number(i + 1) + ' ' + id + "\r\n";
    }
    FUZZ_CHECK(distinct.size() == listing.ids.size(), QStringLiteral("an id listed twice"));
    FUZZ_CHECK(parseUniqueIdListing(QString::fromLatin1(again + ".\r\n")).ids == listing.ids,
               QStringLiteral("the listing does not read back as it was"));
}

void checkFile(const QByteArray &text)
{
    const QMap<QString, QList<QByteArray>> accounts = SeenLedger::fromText(text);
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        FUZZ_CHECK(!it.key().isEmpty(), QStringLiteral("an account without a name"));
        FUZZ_CHECK(!it->isEmpty() && it->size() <= SeenLedger::MaxIdsPerAccount,
                   QStringLiteral("%1 ids for an account").arg(it->size()));
        for (const QByteArray &id : *it)
            FUZZ_CHECK(isUniqueId(id), QStringLiteral("no unique id read for %1").arg(fuzz::shown(it.key())));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        checkListing(replyToText(rest));
    else
        checkFile(rest);
    return 0;
}
