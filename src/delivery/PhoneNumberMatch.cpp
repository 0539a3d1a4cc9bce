// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PhoneNumberMatch.h"

namespace {

struct Digits
{
    QString digits;
    bool international = false;
    bool valid = false;
};

Digits digitsOf(const QString &number)
{
    Digits result;
    QString kept;
    for (const QChar c : number.trimmed()) {
        if (c.isDigit() && c.unicode() < 128)
            kept.append(c);
        else if (c == u'+' && kept.isEmpty() && !result.international)
            result.international = true;
        else if (c != u' ' && c != u'-' && c != u'.' && c != u'(' && c != u')' && c != u'/')
            return result; // letters: a name, not a number
    }
    if (!result.international && kept.startsWith(QLatin1String("00"))) {
        result.international = true;
        kept.remove(0, 2);
    } else if (!result.international && kept.startsWith(u'0')) {
        kept.remove(0, 1); // the national trunk prefix
    }
    result.digits = kept;
    result.valid = !kept.isEmpty();
    return result;
}

} // namespace

bool samePhoneNumber(const QString &a, const QString &b)
{
    const Digits first = digitsOf(a);
    const Digits second = digitsOf(b);
    if (!first.valid || !second.valid)
        return false;
    if (first.international == second.international)
        return first.digits == second.digits;
    const Digits &wide = first.international ? first : second;
    const Digits &national = first.international ? second : first;
    const qsizetype countryCode = wide.digits.size() - national.digits.size();
    return national.digits.size() >= 6 && countryCode >= 1 && countryCode <= 3
        && wide.digits.endsWith(national.digits);
}
