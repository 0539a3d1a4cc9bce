// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Replies as the session assembles them from the pieces the network hands it:
// single-line and multi-line replies one after another, cut anywhere, the
// terminator included. Each reply must end exactly where a plain search over
// everything received says it does, however it was cut. A message read whole
// for its headers has its body dropped as it arrives: the header block must
// come out as it was sent, and nothing of the replies after it may be lost.
//
// Input: byte 0 gives the modes of the replies (bit i set: reply i, counting
// round by eight, is multi-line); byte 1 the largest piece (0: everything in
// one piece); byte 2, bit 7: multi-line replies are messages read for their
// headers only, bits 0 to 6 seed the piece lengths; the rest is what the
// server sends.

#include "FuzzSupport.h"
#include "MailText.h"
#include "Pop3ReplyScanner.h"

#include <QByteArrayView>

namespace {

// Where the reply at the start of `received` ends, searched from scratch.
qsizetype plainReplyEnd(const QByteArray &received, bool multiLine, bool &errorReply)
{
    errorReply = false;
    const qsizetype statusEnd = received.indexOf("\r\n");
    if (statusEnd < 0)
        return -1;
    if (!multiLine)
        return statusEnd + 2;
    if (received.left(statusEnd).toUpper().startsWith("-ERR")) {
        errorReply = true;
        return statusEnd + 2;
    }
    const qsizetype terminator = received.indexOf("\r\n.\r\n", statusEnd);
    return terminator < 0 ? -1 : terminator + 5;
}

// Where the header block of a whole message ends (past its empty line), or -1
// when the message has none before its end.
qsizetype plainHeaderEnd(const QByteArray &reply, qsizetype replyEnd)
{
    const qsizetype statusEnd = reply.indexOf("\r\n");
    const qsizetype blank = reply.indexOf("\r\n\r\n", statusEnd);
    return blank >= 0 && blank + 4 <= replyEnd ? blank + 4 : -1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const quint8 modes = data[0];
    const quint8 largestPiece = data[1];
    const bool headersOnly = data[2] & 0x80;
    quint32 seed = (data[2] & 0x7f) * 2654435761u + 1;
    const QByteArray wire = fuzz::bytes(data + 3, size - 3);

    const auto multiLine = [modes](int reply) { return (modes >> (reply % 8)) & 1; };
    // `buffer` is what the session holds, bodies dropped; `received` all that
    // came for the reply under way and after it, for the plain search.
    QByteArray buffer;
    QByteArray received;
    Pop3ReplyScanner scanner;
    int reply = 0;
    scanner.reset(multiLine(reply), headersOnly);

    // What the session does with a piece: scan, and when a reply is complete,
    // take it and go on with the next command's reply, which the bytes after
    // it may already hold.
    const auto arrived = [&](QByteArrayView piece) {
        buffer.append(piece);
        received.append(piece);
        for (;;) {
            const bool wholeMessage = headersOnly && multiLine(reply);
            bool expectedError = false;
            const qsizetype expected = plainReplyEnd(received, multiLine(reply), expectedError);
            const qsizetype end = scanner.replyEnd(buffer);
            if (end < 0) {
                FUZZ_CHECK(expected < 0, QStringLiteral("reply %1 not found, a plain search ends it at %2; received \"%3\"")
                                             .arg(reply)
                                             .arg(expected)
                                             .arg(fuzz::shown(QString::fromLatin1(received))));
                if (wholeMessage)
                    scanner.discardBody(buffer);
                return;
            }
            if (!wholeMessage) {
                FUZZ_CHECK(end == expected,
                           QStringLiteral("reply %1 (%2) ends at %3, a plain search says %4; buffer \"%5\"")
                               .arg(reply)
                               .arg(multiLine(reply) ? "multi-line" : "single-line")
                               .arg(end)
                               .arg(expected)
                               .arg(fuzz::shown(QString::fromLatin1(buffer))));
            } else {
                FUZZ_CHECK(expected >= 0 && buffer.sliced(end) == received.sliced(expected),
                           QStringLiteral("the bytes after message %1 came out otherwise").arg(reply));
                const qsizetype headerEnd = expectedError ? -1 : plainHeaderEnd(received, expected);
                FUZZ_CHECK(scanner.headerEnd() == headerEnd,
                           QStringLiteral("header block of message %1 ends at %2, a plain search says %3")
                               .arg(reply)
                               .arg(scanner.headerEnd())
                               .arg(headerEnd));
                const qsizetype kept = headerEnd >= 0 ? headerEnd : end;
                FUZZ_CHECK(buffer.first(kept) == received.first(headerEnd >= 0 ? headerEnd : expected),
                           QStringLiteral("header block of message %1 came out otherwise").arg(reply));
            }
            FUZZ_CHECK(scanner.errorReply() == expectedError, QStringLiteral("-ERR told wrongly"));
            const QByteArrayView bytes = QByteArrayView(buffer).first(end);
            const QString text = replyToText(bytes);
            FUZZ_CHECK(text.endsWith(QLatin1String("\r\n")), QStringLiteral("reply text without its line end"));
            buffer.remove(0, end);
            received.remove(0, expected);
            ++reply;
            scanner.reset(multiLine(reply), headersOnly);
        }
    };

    qsizetype at = 0;
    while (at < wire.size()) {
        qsizetype piece = wire.size() - at;
        if (largestPiece != 0) {
            seed = seed * 1103515245u + 12345u;
            piece = std::min<qsizetype>(piece, 1 + (seed >> 16) % largestPiece);
        }
        arrived(QByteArrayView(wire).sliced(at, piece));
        at += piece;
    }
    return 0;
}
