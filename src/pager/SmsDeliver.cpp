// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SmsDeliver.h"

#include "GsmAlphabet.h"
#include "NumericText.h"

#include <QByteArray>
#include <QTimeZone>

#include <optional>

namespace {

using Kind = SmsDeliver::Kind;
using Coding = SmsDeliver::Coding;

constexpr quint8 typeMask = 0x03;
constexpr quint8 typeDeliver = 0x00;
constexpr quint8 userDataHeader = 0x40;
constexpr int mostAddressDigits = 20;
constexpr int mostCentreOctets = 11; // the type and ten octets of digits

std::optional<QByteArray> octetsOf(QByteArrayView hex)
{
    QByteArray octets;
    octets.reserve(hex.size() / 2);
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        octets.append(char(high << 4 | low));
    }
    return octets;
}

// Reads octets front to back and says so when one is missing.
class Octets
{
public:
    explicit Octets(const QByteArray &octets) : m_octets(octets) {}
    bool has(qsizetype count) const { return count >= 0 && m_at + count <= m_octets.size(); }
    quint8 next() { return quint8(m_octets.at(m_at++)); }
    QByteArray take(qsizetype count)
    {
        const QByteArray part = m_octets.mid(m_at, count);
        m_at += count;
        return part;
    }

private:
    const QByteArray &m_octets;
    qsizetype m_at = 0;
};

// Septets packed least significant bit first, from septet `first` on.
QByteArray unpackedSeptets(const QByteArray &octets, int first, int count)
{
    QByteArray septets;
    septets.reserve(count);
    for (int index = first; index < first + count; ++index) {
        const int bit = index * 7;
        const int at = bit / 8;
        if (at >= octets.size())
            break;
        quint16 pair = quint8(octets.at(at));
        if (at + 1 < octets.size())
            pair |= quint16(quint8(octets.at(at + 1))) << 8;
        septets.append(char((pair >> (bit % 8)) & 0x7F));
    }
    return septets;
}

QString gsmText(const QByteArray &septets)
{
    QString text;
    text.reserve(septets.size());
    for (qsizetype i = 0; i < septets.size(); ++i) {
        const quint8 septet = quint8(septets.at(i));
        if (septet != GsmAlphabet::escape) {
            text.append(QChar(GsmAlphabet::basicCharacter(septet)));
            continue;
        }
        // An escape at the very end stands for nothing; one the extension
        // table does not know reads as the default table's character, as a
        // phone shows it.
        if (++i >= septets.size())
            break;
        const quint8 extended = quint8(septets.at(i));
        const char16_t character = GsmAlphabet::extensionCharacter(extended);
        text.append(QChar(character != 0 ? character : GsmAlphabet::basicCharacter(extended)));
    }
    return text;
}

QString ucs2Text(const QByteArray &octets)
{
    QString text;
    text.reserve(octets.size() / 2);
    for (qsizetype i = 0; i + 1 < octets.size(); i += 2)
        text.append(QChar(char16_t(quint8(octets.at(i)) << 8 | quint8(octets.at(i + 1)))));
    // A pair cut in two (a part boundary a phone got wrong) must not reach
    // the rest of the program as half a character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

QString digitsOf(const QByteArray &semiOctets, int count)
{
    static constexpr char digits[] = "0123456789*#abc";
    QString number;
    for (int i = 0; i < count; ++i) {
        const quint8 octet = quint8(semiOctets.at(i / 2));
        const int value = i % 2 == 0 ? octet & 0x0F : octet >> 4;
        if (value == 0x0F)
            break; // the filler of an odd count
        number.append(QLatin1Char(digits[value]));
    }
    return number;
}

// The number (or name) of an address field's type of number and value.
QString addressOf(quint8 type, const QByteArray &value, int digits, bool &alphanumeric)
{
    const int typeOfNumber = (type >> 4) & 0x07;
    alphanumeric = typeOfNumber == 0x05;
    if (alphanumeric)
        return gsmText(unpackedSeptets(value, 0, digits * 4 / 7));
    const QString number = digitsOf(value, digits);
    return typeOfNumber == 0x01 && !number.isEmpty() ? QLatin1Char('+') + number : number;
}

// The service centre's time stamp: semi-octets, low nibble first, for year,
// month, day, hour, minute, second and the offset in quarter hours, whose
// sign is bit 3.
QDateTime timeOf(const QByteArray &stamp)
{
    int fields[6];
    for (int i = 0; i < 6; ++i) {
        const quint8 octet = quint8(stamp.at(i));
        const int tens = octet & 0x0F;
        const int units = octet >> 4;
        if (tens > 9 || units > 9)
            return {};
        fields[i] = tens * 10 + units;
    }
    const quint8 zone = quint8(stamp.at(6));
    const int tens = zone & 0x07;
    const int units = zone >> 4;
    if (units > 9)
        return {};
    const int quarters = tens * 10 + units;
    const int offset = (zone & 0x08 ? -quarters : quarters) * 15 * 60;
    const QDate date(2000 + fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid() || quarters > 14 * 4)
        return {};
    return QDateTime(date, time, QTimeZone(offset));
}

struct DataCoding
{
    Coding coding = Coding::Gsm7;
    bool compressed = false;
};

DataCoding dataCodingOf(quint8 scheme)
{
    const int group = scheme >> 4;
    if (group <= 0x07) { // general data coding, with or without automatic deletion
        const int alphabet = (scheme >> 2) & 0x03;
        return {alphabet == 1 ? Coding::Data : alphabet == 2 ? Coding::Ucs2 : Coding::Gsm7, (scheme & 0x20) != 0};
    }
    if (group == 0x0E)
        return {Coding::Ucs2, false}; // message waiting, store, UCS-2
    if (group == 0x0F)
        return {scheme & 0x04 ? Coding::Data : Coding::Gsm7, false};
    // Message waiting groups (GSM 7-bit), and the reserved groups, which a
    // phone reads as the default alphabet.
    return {Coding::Gsm7, false};
}

// Takes the concatenation element out of a user data header, if it has one
// the message can be joined by.
void readHeader(const QByteArray &header, SmsDeliver &message)
{
    qsizetype at = 0;
    while (at + 2 <= header.size()) {
        const quint8 element = quint8(header.at(at));
        const int length = quint8(header.at(at + 1));
        if (at + 2 + length > header.size())
            return;
        const QByteArray value = header.mid(at + 2, length);
        at += 2 + length;
        int reference = -1;
        int total = 0;
        int part = 0;
        if (element == 0x00 && length == 3) {
            reference = quint8(value.at(0));
            total = quint8(value.at(1));
            part = quint8(value.at(2));
        } else if (element == 0x08 && length == 4) {
            reference = quint8(value.at(0)) << 8 | quint8(value.at(1));
            total = quint8(value.at(2));
            part = quint8(value.at(3));
        } else {
            continue;
        }
        // A total or a number of zero, or a number past the total, is an
        // element to ignore: the message is read as it stands.
        if (total == 0 || part == 0 || part > total)
            continue;
        message.reference = reference;
        message.total = total;
        message.part = part;
    }
}

SmsDeliver failed(SmsDeliver message, Kind kind, const QString &why)
{
    message.kind = kind;
    message.why = why;
    message.text.clear();
    return message;
}

} // namespace

SmsDeliver readSmsDeliver(QByteArrayView hex)
{
    SmsDeliver message;
    const std::optional<QByteArray> decoded = octetsOf(hex);
    if (!decoded)
        return failed(message, Kind::Malformed, QStringLiteral("not hexadecimal"));
    const QByteArray &bytes = *decoded;
    Octets pdu(bytes);

    const auto truncated = [&] { return failed(message, Kind::Malformed, QStringLiteral("cut short")); };
    if (!pdu.has(1))
        return truncated();
    const int centreLength = pdu.next();
    if (centreLength > mostCentreOctets || !pdu.has(centreLength))
        return failed(message, Kind::Malformed, QStringLiteral("service centre field too long"));
    if (centreLength > 0) {
        const quint8 type = pdu.next();
        bool alphanumeric = false;
        message.serviceCentre = addressOf(type, pdu.take(centreLength - 1), (centreLength - 1) * 2, alphanumeric);
    }

    if (!pdu.has(1))
        return truncated();
    const quint8 first = pdu.next();
    if ((first & typeMask) != typeDeliver)
        return failed(message, Kind::Unreadable,
                      (first & typeMask) == 0x02 ? QStringLiteral("a status report") : QStringLiteral("not a received message"));

    if (!pdu.has(2))
        return truncated();
    const int digits = pdu.next();
    const quint8 type = pdu.next();
    if (digits > mostAddressDigits)
        return failed(message, Kind::Malformed, QStringLiteral("sender address too long"));
    if (!pdu.has((digits + 1) / 2))
        return truncated();
    message.from = addressOf(type, pdu.take((digits + 1) / 2), digits, message.alphanumericSender);

    if (!pdu.has(2 + 7 + 1))
        return truncated();
    pdu.next(); // protocol identifier: a plain message or not, read the same
    const DataCoding coding = dataCodingOf(pdu.next());
    message.coding = coding.coding;
    message.time = timeOf(pdu.take(7));
    const int length = pdu.next();

    const bool hasHeader = first & userDataHeader;
    const int octets = coding.coding == Coding::Gsm7 ? (length * 7 + 7) / 8 : length;
    if (!pdu.has(octets))
        return truncated();
    const QByteArray userData = pdu.take(octets);
    int headerOctets = 0;
    if (hasHeader) {
        if (userData.isEmpty())
            return truncated();
        headerOctets = 1 + quint8(userData.at(0));
        if (headerOctets > userData.size())
            return failed(message, Kind::Malformed, QStringLiteral("header longer than the message"));
        readHeader(userData.mid(1, headerOctets - 1), message);
    }

    if (coding.compressed)
        return failed(message, Kind::Unreadable, QStringLiteral("compressed text"));
    switch (coding.coding) {
    case Coding::Data:
        return failed(message, Kind::Unreadable, QStringLiteral("8-bit data"));
    case Coding::Ucs2:
        message.text = ucs2Text(userData.mid(headerOctets));
        break;
    case Coding::Gsm7: {
        // The text starts at the first septet after the header and its fill bits.
        const int headerSeptets = (headerOctets * 8 + 6) / 7;
        if (headerSeptets > length)
            return failed(message, Kind::Malformed, QStringLiteral("header longer than the message"));
        message.text = gsmText(unpackedSeptets(userData, headerSeptets, length - headerSeptets));
        break;
    }
    }
    message.kind = Kind::Text;
    return message;
}
