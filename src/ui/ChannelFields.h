// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// The Modem tab's fields of the text channels: what their key filters let in,
// and what the user is told of a value a page cannot carry (empty when it
// can). The limits are those of the SMS encoder and of the paging terminal.
namespace ChannelFields {

// The mobile number and the service centre: digits and "+", so that the
// blanks of a pasted number drop out.
QString numberCharacters();
constexpr int mostNumberCharacters = 21;
QString digitCharacters();
constexpr int mostPinDigits = 8;
constexpr int mostPartsDigits = 2;
// ASCII letters and digits.
QString pagerIdCharacters();
constexpr int mostTapCharacters = 16;

// Digits, "+" in front of an international number, blanks around it; a
// pager ID of ASCII letters and digits, blanks around it. The Delivery tab's
// second recipient is read by the same rules.
bool isTelephoneNumber(const QString &text);
bool isPagerId(const QString &text);

QString smsNumberRefusal(const QString &number);
QString simPinRefusal(const QString &pin);
QString serviceCentreRefusal(const QString &number);
QString smsPartsRefusal(const QString &parts);
QString pagerIdRefusal(const QString &pagerId);
QString tapPasswordRefusal(const QString &password);

} // namespace ChannelFields
