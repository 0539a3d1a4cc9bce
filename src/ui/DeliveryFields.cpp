// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DeliveryFields.h"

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

QString quoted(const QString &text)
{
    return QStringLiteral("\u201c") + text + QStringLiteral("\u201d");
}

std::optional<int> dayOf(const QString &name)
{
    static const std::array<QLatin1String, 7> days = {
        QLatin1String("Mon"), QLatin1String("Tue"), QLatin1String("Wed"), QLatin1String("Thu"),
        QLatin1String("Fri"), QLatin1String("Sat"), QLatin1String("Sun")};
    for (int day = 0; day < int(days.size()); ++day) {
        if (name.compare(days[day], Qt::CaseInsensitive) == 0)
            return day;
    }
    return std::nullopt;
}

// Minutes since midnight of "hh:mm", 00:00 to 24:00.
std::optional<int> minutesOf(const QString &time)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(time);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    if (minutes > 59 || hours > 24 || (hours == 24 && minutes != 0))
        return std::nullopt;
    return hours * 60 + minutes;
}

// One part between commas: a day or a range of days, then the hours.
QString partProblem(const QString &part)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = part.split(blanks, Qt::SkipEmptyParts);
    if (words.size() != 2)
        return quoted(part) + QStringLiteral(" is not a day or days followed by hours");

    const QStringList days = words[0].split(QLatin1Char('-'));
    if (days.size() > 2)
        return quoted(words[0]) + QStringLiteral(" is not a day or a range of days");
    for (const QString &day : days) {
        if (!dayOf(day))
            return quoted(day) + QStringLiteral(" is not a day (Mon, Tue, Wed, Thu, Fri, Sat or Sun)");
    }

    const QStringList times = words[1].split(QLatin1Char('-'));
    if (times.size() != 2)
        return quoted(words[1]) + QStringLiteral(" is not hours from and to, as in 22:00-07:00");
    std::array<int, 2> span{};
    for (int i = 0; i < 2; ++i) {
        const std::optional<int> minutes = minutesOf(times[i]);
        if (!minutes)
            return quoted(times[i]) + QStringLiteral(" is not a time from 00:00 to 24:00");
        span[i] = *minutes;
    }
    if (span[0] == kMinutesInADay)
        return quoted(words[1]) + QStringLiteral(" starts at 24:00; start at 00:00 of the next day");
    if (span[0] == span[1])
        return quoted(words[1]) + QStringLiteral(" ends when it starts");
    return {};
}

} // namespace

QString quietHoursProblem(const QString &hours)
{
    if (hours.trimmed().isEmpty())
        return {};
    for (const QString &part : hours.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            return QStringLiteral("a comma has nothing after it, or nothing before it");
        if (const QString problem = partProblem(trimmed); !problem.isEmpty())
            return problem;
    }
    return {};
}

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
    const QString problem = quietHoursProblem(hours);
    if (problem.isEmpty())
        return {};
    return QStringLiteral("Quiet Hours cannot be read: ") + problem
        + QStringLiteral(".\r\nWrite days and hours as in Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00, or leave it "
                         "empty for none.");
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
