// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SmsAddress.h"

#include <algorithm>

namespace {

constexpr char international = char(0x91);
constexpr char unknown = char(0x81);

// The type of number, then the digits in semi-octets.
QByteArray addressValue(QStringView digits, bool isInternational)
{
    QByteArray value(1, isInternational ? international : unknown);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int low = digits.at(i).unicode() - u'0';
        const int high = i + 1 < digits.size() ? digits.at(i + 1).unicode() - u'0' : 0xF;
        value.append(char(high << 4 | low));
    }
    return value;
}

QStringView digitsOf(const QString &number)
{
    return QStringView(number).mid(number.startsWith(QLatin1Char('+')) ? 1 : 0);
}

} // namespace

namespace SmsAddress {

bool isTelephoneNumber(const QString &number)
{
    const QStringView digits = digitsOf(number);
    const int most = number.startsWith(QLatin1Char('+')) ? mostInternationalDigits : mostDigits;
    if (digits.isEmpty() || digits.size() > most)
        return false;
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QByteArray destinationField(const QString &number)
{
    const QStringView digits = digitsOf(number);
    return char(digits.size()) + addressValue(digits, number.startsWith(QLatin1Char('+')));
}

QByteArray serviceCentreField(const QString &number)
{
    if (number.isEmpty())
        return QByteArray(1, '\0');
    const QByteArray value = addressValue(digitsOf(number), number.startsWith(QLatin1Char('+')));
    return char(value.size()) + value;
}

} // namespace SmsAddress
