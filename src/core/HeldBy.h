// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// The setting a page failure lays on when trying again cannot heal it (a SIM
// PIN the card refused, a number or pager ID the service does not know): the
// page waits until that setting holds another value. PageSettings stands for
// all of them at once, for a failure that names none.
enum class HeldBy { PageSettings, SimPin, Number, PagerId };

// "the SIM PIN", as a log line or Last Checks names what a page waits for.
inline QString heldByWords(HeldBy setting)
{
    switch (setting) {
    case HeldBy::SimPin:
        return QStringLiteral("the SIM PIN");
    case HeldBy::Number:
        return QStringLiteral("the mobile number");
    case HeldBy::PagerId:
        return QStringLiteral("the pager ID");
    case HeldBy::PageSettings:
        break;
    }
    return QStringLiteral("the settings");
}
