// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SmsPdu.h"

#include "GsmAlphabet.h"
#include "SmsAddress.h"

#include <QByteArray>

#include <algorithm>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Room in one message's user data: 140 octets, 160 septets or 70 UTF-16
// units. A part of a concatenated message gives 6 octets to its header
// (length, then IEI 0x00, length 3, reference, total, sequence), which in
// septets is 7 with the fill bit that puts the text on a septet boundary.
constexpr int singleSeptets = 160;
constexpr int singleUnits = 70;
constexpr int partSeptets = 153;
constexpr int partUnits = 67;
constexpr int headerOctets = 6;
constexpr int headerSeptets = 7;
static_assert(headerOctets * 8 < headerSeptets * 7);
constexpr int mostParts = 255; // the total travels in one octet

// SMS-SUBMIT (TP-MTI 01), reject-duplicates off, no reply path, no status
// report. Bits 3-4 say whether a relative validity period follows; bit 6 says
// the user data starts with a header.
constexpr quint8 submit = 0x01;
constexpr quint8 relativeValidity = 0x10;
constexpr quint8 userDataHeader = 0x40;
constexpr quint8 dcsGsm7 = 0x00;
constexpr quint8 dcsUcs2 = 0x08;

// How a cut text ends. "…" is not in the GSM alphabet, and using it would turn
// the whole message into UCS-2 at half the room.
const QString gsmCutMark = QStringLiteral("...");
const QString ucs2CutMark = QStringLiteral("\u2026");

struct Symbol
{
    char32_t codePoint;
    int length; // UTF-16 units in the text
    int septets; // 0 when not in the GSM alphabet
};

int cost(const Symbol &symbol, SmsCoding coding)
{
    return coding == SmsCoding::Gsm7 ? symbol.septets : symbol.length;
}

// Control characters other than LF, CR and FF become spaces and a lone
// surrogate U+FFFD, unit for unit, so offsets stay those of the caller's text.
QString cleaned(const QString &text)
{
    QString result = text;
    const qsizetype size = result.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = result.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(result.at(i + 1).unicode())) {
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            result[i] = QChar(QChar::ReplacementCharacter);
        } else if ((unit < 0x20 && unit != u'\n' && unit != u'\r' && unit != u'\f') || (unit >= 0x7F && unit < 0xA0)) {
            result[i] = QLatin1Char(' ');
        }
    }
    return result;
}

// `text` must be cleaned: every surrogate is one of a pair.
QList<Symbol> symbolsOf(const QString &text)
{
    QList<Symbol> symbols;
    symbols.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate()) {
            symbols.append({QChar::surrogateToUcs4(unit, text.at(i + 1)), 2, 0});
            ++i;
        } else {
            symbols.append({unit.unicode(), 1, GsmAlphabet::septets(unit.unicode())});
        }
    }
    return symbols;
}

// Where each part ends (symbol indices), or nothing when `symbols` needs more
// than `maxParts` parts. A character is never split between two parts, so an
// escape pair or a surrogate pair stays whole.
std::optional<QList<qsizetype>> split(const QList<Symbol> &symbols, SmsCoding coding, int maxParts)
{
    qint64 total = 0;
    for (const Symbol &symbol : symbols)
        total += cost(symbol, coding);
    if (total <= (coding == SmsCoding::Gsm7 ? singleSeptets : singleUnits))
        return QList<qsizetype>{symbols.size()};

    const int room = coding == SmsCoding::Gsm7 ? partSeptets : partUnits;
    QList<qsizetype> ends;
    int used = 0;
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const int needed = cost(symbols.at(i), coding);
        if (used + needed > room) {
            ends.append(i);
            used = 0;
        }
        used += needed;
        if (ends.size() >= maxParts)
            return std::nullopt;
    }
    ends.append(symbols.size());
    return ends;
}

qsizetype unitsOf(const QList<Symbol> &symbols, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < count; ++i)
        units += symbols.at(i).length;
    return units;
}

struct Plan
{
    SmsCoding coding = SmsCoding::Gsm7;
    qsizetype kept = 0; // symbols of the text sent as they are
    bool cut = false;
    QList<Symbol> sent; // what goes out: the kept symbols, then the cut mark if cut
    QList<qsizetype> ends;
};

// The plan in `coding` for a text whose first `encodable` symbols can be
// written in it; nothing when not even the cut mark would fit.
std::optional<Plan> planIn(const QList<Symbol> &symbols, qsizetype encodable, SmsCoding coding, int maxParts)
{
    if (encodable == symbols.size()) {
        if (auto ends = split(symbols, coding, maxParts))
            return Plan{coding, symbols.size(), false, symbols, *ends};
    }

    const QList<Symbol> mark = symbolsOf(coding == SmsCoding::Gsm7 ? gsmCutMark : ucs2CutMark);
    const auto withMark = [&](qsizetype kept) {
        QList<Symbol> sent = symbols.first(kept);
        sent.append(mark);
        return sent;
    };
    // Every symbol costs at least one, so no more than the room of all parts
    // can fit; between there and nothing, the most that fits with the mark.
    const int room = maxParts == 1 ? (coding == SmsCoding::Gsm7 ? singleSeptets : singleUnits)
                                   : maxParts * (coding == SmsCoding::Gsm7 ? partSeptets : partUnits);
    qsizetype fits = -1;
    qsizetype tooMany = std::min<qsizetype>(encodable, room) + 1;
    while (tooMany - fits > 1) {
        const qsizetype middle = fits + (tooMany - fits) / 2;
        if (split(withMark(middle), coding, maxParts))
            fits = middle;
        else
            tooMany = middle;
    }
    if (fits < 0)
        return std::nullopt;
    // "word ..." reads worse than "word...".
    while (fits > 0 && symbols.at(fits - 1).codePoint == U' ')
        --fits;
    Plan plan{coding, fits, true, withMark(fits), {}};
    plan.ends = *split(plan.sent, coding, maxParts);
    return plan;
}

// GSM 7-bit when the text is written in it. Otherwise UCS-2, unless the text
// must be cut anyway and the part before its first character outside the
// alphabet keeps more of it in GSM 7-bit: the coding follows what is sent.
Plan planFor(const QList<Symbol> &symbols, int maxParts)
{
    const auto firstOutside = std::find_if(symbols.cbegin(), symbols.cend(), [](const Symbol &s) { return s.septets == 0; });
    const qsizetype encodable = firstOutside - symbols.cbegin();
    if (encodable == symbols.size())
        return *planIn(symbols, encodable, SmsCoding::Gsm7, maxParts);
    Plan ucs2 = *planIn(symbols, symbols.size(), SmsCoding::Ucs2, maxParts);
    if (!ucs2.cut)
        return ucs2;
    const std::optional<Plan> gsm = planIn(symbols, encodable, SmsCoding::Gsm7, maxParts);
    if (!gsm)
        return ucs2;
    return unitsOf(symbols, gsm->kept) >= unitsOf(symbols, ucs2.kept) ? *gsm : ucs2;
}

// A number as the user typed it, short enough for a message box.
QString shown(const QString &number)
{
    constexpr int most = 32;
    return number.size() <= most ? number : number.left(most - 1) + QChar(0x2026);
}

// The relative validity period octet for `validity`, rounded up.
quint8 validityOctet(std::chrono::minutes validity)
{
    const auto up = [](qint64 minutes, qint64 step) { return (minutes + step - 1) / step; };
    const qint64 minutes = validity.count();
    if (minutes <= 12 * 60)
        return quint8(up(minutes, 5) - 1);
    if (minutes <= 24 * 60)
        return quint8(143 + up(minutes - 12 * 60, 30));
    if (minutes <= 30 * 24 * 60)
        return quint8(166 + up(minutes, 24 * 60));
    if (minutes <= 63 * 7 * 24 * 60)
        return quint8(192 + up(minutes, 7 * 24 * 60));
    return 255;
}

// Septets packed least significant bit first, from bit `startBit` on (the
// bits before it are left zero for a header to be written over them). The
// length in septets tells the phone where the text ends, so seven spare bits
// in the last octet need no CR to keep them from reading as "@".
QByteArray packedSeptets(const QByteArray &septets, int startBit)
{
    QByteArray packed((startBit + septets.size() * 7 + 7) / 8, '\0');
    int bit = startBit;
    for (const char septet : septets) {
        const quint16 shifted = quint16((quint8(septet) & 0x7F) << (bit % 8));
        packed[bit / 8] = char(quint8(packed.at(bit / 8)) | (shifted & 0xFF));
        if (shifted > 0xFF)
            packed[bit / 8 + 1] = char(quint8(packed.at(bit / 8 + 1)) | (shifted >> 8));
        bit += 7;
    }
    return packed;
}

QByteArray gsmSeptets(QList<Symbol>::const_iterator begin, QList<Symbol>::const_iterator end)
{
    QByteArray septets;
    for (auto symbol = begin; symbol != end; ++symbol) {
        const int basic = GsmAlphabet::basicCode(symbol->codePoint);
        if (basic >= 0) {
            septets.append(char(basic));
        } else {
            septets.append(char(GsmAlphabet::escape));
            septets.append(char(GsmAlphabet::extensionCode(symbol->codePoint)));
        }
    }
    return septets;
}

QByteArray ucs2Octets(QList<Symbol>::const_iterator begin, QList<Symbol>::const_iterator end)
{
    QByteArray octets;
    for (auto symbol = begin; symbol != end; ++symbol) {
        char16_t units[2];
        const int count = QChar::requiresSurrogates(symbol->codePoint) ? 2 : 1;
        if (count == 2) {
            units[0] = QChar::highSurrogate(symbol->codePoint);
            units[1] = QChar::lowSurrogate(symbol->codePoint);
        } else {
            units[0] = char16_t(symbol->codePoint);
        }
        for (int i = 0; i < count; ++i) {
            octets.append(char(units[i] >> 8));
            octets.append(char(units[i] & 0xFF));
        }
    }
    return octets;
}

SmsPduOutcome refusal(SmsPduOutcome::Kind kind, const QString &description)
{
    SmsPduOutcome outcome;
    outcome.kind = kind;
    outcome.description = description;
    if (kind == SmsPduOutcome::Kind::InvalidNumber)
        outcome.heldBy = HeldBy::Number;
    return outcome;
}

} // namespace

QString SmsPduOutcome::summary() const
{
    switch (kind) {
    case Kind::Encoded: {
        QString text = parts.size() == 1 ? QStringLiteral("1 part") : QStringLiteral("%1 parts").arg(parts.size());
        text += coding == SmsCoding::Gsm7 ? QStringLiteral(", GSM 7-bit") : QStringLiteral(", UCS-2");
        if (cut)
            text += QStringLiteral(", cut to fit");
        return text;
    }
    case Kind::InvalidNumber:
        return QStringLiteral("the number to page is not a telephone number");
    case Kind::InvalidServiceCentre:
        return QStringLiteral("the service centre number is not a telephone number");
    case Kind::EmptyText:
        return QStringLiteral("the text is empty");
    case Kind::InvalidPartLimit:
        return QStringLiteral("the most parts allowed is out of range");
    }
    return {};
}

SmsPduOutcome encodeSmsSubmit(const QString &number, const QString &text, const SmsPduOptions &options)
{
    using Kind = SmsPduOutcome::Kind;
    const QString digitsRule = QStringLiteral("use only digits, with a \"+\" in front for an international number "
                                              "(at most %1 digits, or %2 after the \"+\").")
                                   .arg(SmsAddress::mostDigits)
                                   .arg(SmsAddress::mostInternationalDigits);
    if (number.isEmpty())
        return refusal(Kind::InvalidNumber, QStringLiteral("There is no number to send the text message to."));
    if (!SmsAddress::isTelephoneNumber(number))
        return refusal(Kind::InvalidNumber,
                       QStringLiteral("The number to send the text message to, \"%1\", is not a telephone number: %2")
                           .arg(shown(number), digitsRule));
    if (!options.serviceCentre.isEmpty() && !SmsAddress::isTelephoneNumber(options.serviceCentre))
        return refusal(Kind::InvalidServiceCentre,
                       QStringLiteral("The service centre number, \"%1\", is not a telephone number: %2")
                           .arg(shown(options.serviceCentre), digitsRule));
    if (options.maxParts < 1 || options.maxParts > mostParts)
        return refusal(Kind::InvalidPartLimit,
                       QStringLiteral("A text message can be sent in 1 to %1 parts, not %2.")
                           .arg(mostParts)
                           .arg(options.maxParts));
    if (text.isEmpty())
        return refusal(Kind::EmptyText, QStringLiteral("The text message is empty, so there is nothing to send."));

    const QList<Symbol> symbols = symbolsOf(cleaned(text));
    const Plan plan = planFor(symbols, options.maxParts);
    const bool concatenated = plan.ends.size() > 1;
    const bool gsm = plan.coding == SmsCoding::Gsm7;

    QByteArray head(1, char(submit | (options.validity > 0min ? relativeValidity : 0) | (concatenated ? userDataHeader : 0)));
    head.append('\0'); // message reference: the modem sets its own
    head.append(SmsAddress::destinationField(number));
    head.append('\0'); // protocol identifier: a plain short message
    head.append(char(gsm ? dcsGsm7 : dcsUcs2));
    if (options.validity > 0min)
        head.append(char(validityOctet(options.validity)));
    const QByteArray serviceCentre = SmsAddress::serviceCentreField(options.serviceCentre);

    SmsPduOutcome outcome;
    outcome.coding = plan.coding;
    outcome.cut = plan.cut;
    qsizetype begin = 0;
    for (qsizetype part = 0; part < plan.ends.size(); ++part) {
        const auto first = plan.sent.cbegin() + begin;
        const auto last = plan.sent.cbegin() + plan.ends.at(part);
        QByteArray header;
        if (concatenated)
            header = QByteArray::fromRawData("\x05\x00\x03", 3) + char(options.reference)
                + char(plan.ends.size()) + char(part + 1);
        QByteArray userData;
        int length = 0;
        if (gsm) {
            const QByteArray septets = gsmSeptets(first, last);
            const int startBit = concatenated ? headerSeptets * 7 : 0;
            userData = packedSeptets(septets, startBit);
            userData.replace(0, header.size(), header);
            length = int(septets.size()) + (concatenated ? headerSeptets : 0);
        } else {
            userData = header + ucs2Octets(first, last);
            length = int(userData.size());
        }
        const QByteArray tpdu = head + char(length) + userData;
        outcome.parts.append({(serviceCentre + tpdu).toHex().toUpper(), int(tpdu.size())});
        begin = plan.ends.at(part);
    }
    return outcome;
}

SmsFit smsFit(const QString &text, int maxParts)
{
    maxParts = std::clamp(maxParts, 1, mostParts);
    const QList<Symbol> symbols = symbolsOf(cleaned(text));
    const Plan plan = planFor(symbols, maxParts);
    SmsFit fit;
    fit.coding = plan.coding;
    fit.cut = plan.cut;
    fit.fitting = unitsOf(symbols, plan.kept);
    fit.parts = int(plan.ends.size());
    int used = 0;
    for (qsizetype i = plan.ends.size() > 1 ? plan.ends.at(plan.ends.size() - 2) : 0; i < plan.sent.size(); ++i)
        used += cost(plan.sent.at(i), plan.coding);
    const bool gsm = plan.coding == SmsCoding::Gsm7;
    const int room = fit.parts > 1 ? (gsm ? partSeptets : partUnits) : (gsm ? singleSeptets : singleUnits);
    fit.spare = room - used;
    return fit;
}
