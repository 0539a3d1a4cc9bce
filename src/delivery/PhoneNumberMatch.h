// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// Whether two phone numbers, as a user types one and as a network reports
// the other, name the same line. Blanks, dashes, dots and brackets do not
// count. Two numbers in the same form (both international, "+44…" or
// "0044…", or both national) must have the same digits. An international
// number and a national one ("07700 900123") match when the national number
// without its leading 0 is the international one without a country code of
// one to three digits. A sender with no digits (a network's name) matches
// nothing, and neither do numbers of fewer than six digits in different forms:
// too short to tell.
bool samePhoneNumber(const QString &a, const QString &b);
