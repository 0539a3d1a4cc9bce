// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QString>

// Telephone numbers in a short message's PDU: the destination and the service
// centre.
namespace SmsAddress {

// At most this many digits: ten octets of semi-octets; after a "+", as many
// as an international number has.
constexpr int mostDigits = 20;
constexpr int mostInternationalDigits = 15;

// Only the digits 0-9, with a "+" in front for an international number, and
// at least one digit.
bool isTelephoneNumber(const QString &number);

// The destination address field: the count of digits, the type of number
// (0x91 international, 0x81 unknown: national or a short code, as the
// network reads it), then the digits in semi-octets, low nibble first, an odd
// count padded with F. `number` must be a telephone number.
QByteArray destinationField(const QString &number);

// The service centre field that starts a PDU for AT+CMGS: the count of
// octets that follow, the type of number and the digits; for an empty number
// the single octet 0, which has the modem put in the centre it has stored.
QByteArray serviceCentreField(const QString &number);

} // namespace SmsAddress
