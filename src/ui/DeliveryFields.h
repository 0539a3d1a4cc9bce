// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Settings.h"

#include <QString>

// The Delivery tab's fields: how many digits their key filters let in, and
// what the user is told of a value the policy cannot use (empty when it can).
// Values come from a hand-edited file too, past the key filters.
namespace DeliveryFields {

constexpr int mostMinutesDigits = 4;  // 1 to 1440
constexpr int mostRepeatsDigits = 2;  // 0 to 99
constexpr int mostFailuresDigits = 3; // 0 to 999
constexpr int mostPagesDigits = 3;    // 0 to 999

QString ackMinutesRefusal(const QString &minutes);
QString repeatsRefusal(const QString &repeats);
// The second recipient as the channel it is paged on reads it; nobody
// (an empty or blank text) is fine.
QString escalateToRefusal(PageChannel channel, const QString &recipient);
QString escalateAfterFailuresRefusal(const QString &failures);
QString quietHoursRefusal(const QString &hours);
QString floodMinutesRefusal(const QString &minutes);
QString pagesPerHourRefusal(const QString &pages);


} // namespace DeliveryFields
