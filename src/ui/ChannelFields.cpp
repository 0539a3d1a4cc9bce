// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ChannelFields.h"

#include <algorithm>

namespace ChannelFields {

namespace {

constexpr int kMostNationalDigits = 20;
constexpr int kMostInternationalDigits = 15;
constexpr int kLeastNumberDigits = 3;

bool isDigits(const QString &text, qsizetype least, qsizetype most)
{
    return text.size() >= least && text.size() <= most
        && std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

// The blanks around a number are dropped when it is sent. Values come from a
// hand-edited file too, past the key filter.
bool isTelephoneNumber(const QString &text)
{
    const QString number = text.trimmed();
    const bool international = number.startsWith(QLatin1Char('+'));
    return isDigits(international ? number.mid(1) : number, kLeastNumberDigits,
                    international ? kMostInternationalDigits : kMostNationalDigits);
}

bool isPagerId(const QString &text)
{
    // It goes into every block the terminal reads; blanks around it are
    // dropped when it is sent.
    const QString id = text.trimmed();
    return !id.isEmpty() && id.size() <= mostTapCharacters
        && std::all_of(id.begin(), id.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

QString numberCharacters()
{
    return QLatin1Char('+') + digitCharacters();
}

QString digitCharacters()
{
    return QStringLiteral("0123456789");
}

QString pagerIdCharacters()
{
    QString all;
    for (char c = 'A'; c <= 'Z'; ++c)
        all += QLatin1Char(c);
    return all + all.toLower() + digitCharacters();
}

QString smsNumberRefusal(const QString &number)
{
    if (isTelephoneNumber(number))
        return {};
    return QStringLiteral("Mobile Number must be a telephone number: 3 to 20 digits, or + and 3 to 15 digits for an "
                          "international number.");
}

QString simPinRefusal(const QString &pin)
{
    if (pin.isEmpty() || isDigits(pin, 4, mostPinDigits))
        return {};
    return QStringLiteral("SIM PIN must be 4 to 8 digits, or empty when the SIM card asks for none.");
}

QString serviceCentreRefusal(const QString &number)
{
    if (number.trimmed().isEmpty() || isTelephoneNumber(number))
        return {};
    return QStringLiteral("Service Centre must be a telephone number: 3 to 20 digits, or + and 3 to 15 digits for "
                          "an international number.\r\nLeave it empty to use the one stored on the SIM card.");
}

QString smsPartsRefusal(const QString &parts)
{
    if (isDigits(parts, 1, mostPartsDigits) && parts.toInt() >= 1 && parts.toInt() <= 10)
        return {};
    return QStringLiteral("The number of parts a long text may be sent in must be a whole number from 1 to 10.");
}

QString pagerIdRefusal(const QString &pagerId)
{
    if (isPagerId(pagerId))
        return {};
    return QStringLiteral("Pager ID must be letters and digits, 16 at most.");
}

QString tapPasswordRefusal(const QString &password)
{
    // The terminal takes printable ASCII in its logon; a line break would end it early.
    if (password.size() <= mostTapCharacters && std::all_of(password.begin(), password.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() <= 0x7e;
        }))
        return {};
    return QStringLiteral("Service Password must be at most 16 letters, digits or signs of plain ASCII, or empty "
                          "when the paging service asks for none.");
}

} // namespace ChannelFields
