// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DeliveryFields.h"

#include "QuietHours.h"

#include "ChannelFields.h"
#include "PagingSequence.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace DeliveryFields {

namespace {

constexpr qint64 kMinutesInADay = 24 * 60;

bool isNumberFrom(const QString &text, qint64 least, qint64 most, int digits)
{
    if (text.isEmpty() || text.size() > digits
        || !std::all_of(text.begin(), text.end(),
                        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return false;
    const qint64 value = text.toLongLong();
    return value >= least && value <= most;
}

} // namespace


QString ackMinutesRefusal(const QString &minutes)
{
    if (isNumberFrom(minutes, 1, kMinutesInADay, mostMinutesDigits))
        return {};
    return QStringLiteral("The minutes to wait for an answer before a page is repeated must be a whole number from 1 "
                          "to 1440.");
}

QString repeatsRefusal(const QString &repeats)
{
    if (isNumberFrom(repeats, 0, 99, mostRepeatsDigits))
        return {};
    return QStringLiteral("The number of repeats of a page nobody answers must be a whole number from 0 to 99.");
}

QString escalateToRefusal(PageChannel channel, const QString &recipient)
{
    if (recipient.trimmed().isEmpty())
        return {};
    switch (channel) {
    case PageChannel::Sms:
        if (ChannelFields::isTelephoneNumber(recipient))
            return {};
        return QStringLiteral("Escalate To must be a mobile number for a text message: 3 to 20 digits, or + and 3 to "
                              "15 digits for an international number.");
    case PageChannel::Numeric:
        if (const QString problem = pagingSequenceProblem(recipient); !problem.isEmpty())
            return QStringLiteral("Escalate To cannot be sent to the modem: ") + problem + QLatin1Char('.');
        return {};
    case PageChannel::Tap:
        if (ChannelFields::isPagerId(recipient))
            return {};
        return QStringLiteral("Escalate To must be a pager ID for an alphanumeric pager: letters and digits, 16 at "
                              "most.");
    }
    return {};
}

QString escalateAfterFailuresRefusal(const QString &failures)
{
    if (isNumberFrom(failures, 0, 999, mostFailuresDigits))
        return {};
    return QStringLiteral("The number of failed attempts before the second recipient is paged must be a whole number "
                          "from 0 to 999.\r\n0 pages the second recipient only when nobody answers.");
}

QString quietHoursRefusal(const QString &hours)
{
    // Read as the pages will read them, so the window refuses nothing they take.
    const QString problem = quietHoursProblem(hours);
    if (problem.isEmpty())
        return {};
    return problem + QStringLiteral("\r\nWrite days and hours as in Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00, or "
                                    "leave it empty for none.");
}

QString floodMinutesRefusal(const QString &minutes)
{
    if (isNumberFrom(minutes, 1, kMinutesInADay, mostMinutesDigits))
        return {};
    return QStringLiteral("The minutes in which new messages join one page must be a whole number from 1 to 1440.");
}

QString pagesPerHourRefusal(const QString &pages)
{
    if (isNumberFrom(pages, 0, 999, mostPagesDigits))
        return {};
    return QStringLiteral("The most pages in an hour must be a whole number from 0 to 999.\r\n0 sets no limit.");
}

} // namespace DeliveryFields
