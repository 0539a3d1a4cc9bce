// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A GSM modem's answers as the reader gets them, cut anywhere. Whatever the
// modem sends, the reader must give the same events however the bytes were
// cut, hold no more than its longest line, end an answer at its first final
// result and give nothing after it. And an answer with any unsolicited lines
// between its lines must come out as the answer alone.
//
// A +CMTI line is kept at any moment as the news of a message, and the PDU
// lines of a listing come only after its information lines.
//
// Input: byte 0 the largest piece (0: everything in one piece); byte 1,
// bit 0: a prompt is due, bits 1-2: which information lines answer (none,
// +CPIN, +CREG, +CMGS), bit 3: a listing instead (+CMGL, each line followed
// by a PDU); the rest is what the modem sends.

#include "AtReplyReader.h"
#include "FuzzSupport.h"

namespace {

constexpr qsizetype kLongestLine = 64;
const QByteArray kPrefixes[] = {QByteArray(), "+CPIN:", "+CREG:", "+CMGS:"};

QList<AtReplyEvent> readInPieces(QByteArrayView wire, quint8 largestPiece, quint32 seed, bool prompt,
                                 const QByteArray &prefix, const QByteArray &command, bool pduFollows = false)
{
    AtReplyReader reader(kLongestLine);
    reader.expect(command, prefix, prompt, pduFollows);
    QList<AtReplyEvent> events;
    qsizetype at = 0;
    while (at < wire.size()) {
        qsizetype piece = wire.size() - at;
        if (largestPiece != 0) {
            seed = seed * 1103515245u + 12345u;
            piece = std::min<qsizetype>(piece, 1 + (seed >> 16) % largestPiece);
        }
        events += reader.read(wire.sliced(at, piece));
        FUZZ_CHECK(reader.heldBytes() <= kLongestLine, QStringLiteral("holds %1 bytes").arg(reader.heldBytes()));
        at += piece;
    }
    return events;
}

} // namespace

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
    const bool prompt = data[1] & 1;
    const bool listing = data[1] & 8;
    const QByteArray prefix = listing ? QByteArray("+CMGL:") : kPrefixes[(data[1] >> 1) & 3];
    const QByteArray wire = fuzz::bytes(data + 2, size - 2);
    const QByteArray command = listing ? "AT+CMGL=4" : "AT+CREG?";

    // Anything at all: the same events however it is cut, nothing after the
    // final but the news of a message.
    const QList<AtReplyEvent> whole = readInPieces(wire, 0, 0, prompt, prefix, command, listing);
    const QList<AtReplyEvent> cut = readInPieces(wire, largestPiece, data[1], prompt, prefix, command, listing);
    FUZZ_CHECK(whole == cut, QStringLiteral("whole %1, in pieces %2").arg(fuzz::shownEvents(whole), fuzz::shownEvents(cut)));
    int prompts = 0;
    bool headerBefore = false;
    QList<AtReplyEvent> answerEvents = whole;
    answerEvents.removeIf([](const AtReplyEvent &event) { return event.kind == AtReplyEvent::Kind::NewMessage; });
    for (const AtReplyEvent &event : whole) {
        if (event.kind == AtReplyEvent::Kind::NewMessage)
            FUZZ_CHECK(AtReplyReader::newMessageIndex(event.text) == event.code, QStringLiteral("news without +CMTI"));
        if (event.kind == AtReplyEvent::Kind::Pdu) {
            FUZZ_CHECK(listing && headerBefore, QStringLiteral("a PDU without its header"));
            headerBefore = false;
        }
        if (event.kind == AtReplyEvent::Kind::Information)
            headerBefore = true;
    }
    for (qsizetype i = 0; i < answerEvents.size(); ++i) {
        const AtReplyEvent &event = answerEvents.at(i);
        FUZZ_CHECK(!event.isFinal() || i == answerEvents.size() - 1, QStringLiteral("events after the final one"));
        FUZZ_CHECK(!event.text.contains('\r') && !event.text.contains('\n'), QStringLiteral("a line end in an event"));
        if (event.kind == AtReplyEvent::Kind::Information)
            FUZZ_CHECK(AtReplyReader::isAnswerForm(prefix, event.text), QStringLiteral("not an answer line"));
        prompts += event.kind == AtReplyEvent::Kind::Prompt ? 1 : 0;
    }
    FUZZ_CHECK(prompts <= (prompt ? 1 : 0), QStringLiteral("%1 prompts").arg(prompts));

    // The same bytes as unsolicited lines (each begins with '^', which no
    // result does) between the lines of a known answer.
    QByteArray noise = wire;
    noise.replace('\r', ' ').replace('\n', ' ');
    const QByteArray answerLines[] = {"AT+CREG?\r", "\r\n+CREG: 0,5,\"00C3\",\"1A2B\"\r\n", "\r\nOK\r\n"};
    QByteArray mixed;
    qsizetype taken = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype length = std::min<qsizetype>(noise.size() - taken, noise.size() / 4 + 1);
        if (length > 0)
            mixed += "\r\n^" + noise.mid(taken, length) + "\r\n";
        taken += std::max<qsizetype>(length, 0);
        if (i < 3)
            mixed += answerLines[i];
    }
    QList<AtReplyEvent> answer = readInPieces(mixed, largestPiece, data[1], false, "+CREG:", "AT+CREG?");
    answer.removeIf([](const AtReplyEvent &event) { return event.kind == AtReplyEvent::Kind::LineTooLong; });
    const QList<AtReplyEvent> expected{{AtReplyEvent::Kind::Information, -1, "+CREG: 0,5,\"00C3\",\"1A2B\""},
                                       {AtReplyEvent::Kind::Ok, -1, {}}};
    FUZZ_CHECK(answer == expected, QStringLiteral("the answer came out as %1 from \"%2\"")
                                       .arg(fuzz::shownEvents(answer), fuzz::shown(QString::fromLatin1(mixed))));
    return 0;
}
