// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "QuietHours.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qint64 kDay = 24 * 60 * 60;
constexpr qint64 kWeek = 7 * kDay;

const char *const kDayNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// 0 for Monday … 6 for Sunday; -1 for no day. "Mon", "mon" and "Monday" all name it.
int dayOf(const QString &word)
{
    const QString lower = word.toLower();
    if (lower.size() < 3)
        return -1;
    for (int day = 0; day < 7; ++day) {
        if (QString::fromLatin1(kDayNames[day]).startsWith(lower))
            return day;
    }
    return -1;
}

// Seconds from midnight of "HH:MM", 24:00 (the end of the day) included; -1 when it is no time.
qint64 secondsOf(const QString &hours, const QString &minutes)
{
    const int h = hours.toInt();
    const int m = minutes.toInt();
    if (m > 59 || h > 24 || (h == 24 && m != 0))
        return -1;
    return h * 3600 + m * 60;
}

qint64 secondOfWeek(const QDateTime &local)
{
    return (local.date().dayOfWeek() - 1) * kDay + local.time().msecsSinceStartOfDay() / 1000;
}

const QString kExample = QStringLiteral("Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00");

// What the wall clock shows at `moment`, as a time to compare readings by.
QDateTime reading(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

// The first whole second after `before` and at most `after` at which
// `holds` is true; it is false at `before`, true at `after`, and changes once.
template<typename Holds>
QDateTime firstWhen(QDateTime before, QDateTime after, const Holds &holds)
{
    while (before.secsTo(after) > 1) {
        const QDateTime middle = before.addSecs(before.secsTo(after) / 2);
        (holds(middle) ? after : before) = middle;
    }
    return after.toLocalTime();
}

// The moment the wall clock first shows `wall` (read as a local date and
// time). An hour the clock goes back over shows it twice: the first time
// counts, as the clock shows it first then. A time the clock skips (the
// change to summer time) is never shown: the first valid time after it is
// the moment the clock skips it.
QDateTime firstShowing(const QDateTime &wall)
{
    // A day either side, the zone's offsets before and after any one change.
    const int offsetBefore = wall.addDays(-1).toLocalTime().offsetFromUtc();
    const int offsetAfter = wall.addDays(1).toLocalTime().offsetFromUtc();
    QDateTime first;
    for (const int offset : {offsetBefore, offsetAfter}) {
        const QDateTime moment = wall.addSecs(-offset);
        if (reading(moment) == wall && (!first.isValid() || moment < first))
            first = moment;
    }
    if (first.isValid())
        return first.toLocalTime();
    // Skipped: shown just before under the offset after, just after under the one before.
    return firstWhen(wall.addSecs(-offsetAfter), wall.addSecs(-offsetBefore),
                     [&](const QDateTime &moment) { return reading(moment) >= wall; });
}

// When the wall clock last went back to show again what it shows at
// `local`; invalid when it shows it for the first time.
QDateTime wentBackBefore(const QDateTime &local)
{
    const int offset = local.offsetFromUtc();
    const int offsetBefore = local.addDays(-1).toLocalTime().offsetFromUtc();
    if (offsetBefore <= offset)
        return {};
    const QDateTime twin = local.addSecs(offset - offsetBefore);
    if (reading(twin) != reading(local))
        return {};
    return firstWhen(twin, local, [&](const QDateTime &moment) {
        return moment.toLocalTime().offsetFromUtc() != offsetBefore;
    });
}

} // namespace

QuietHours QuietHours::parse(const QString &text, QString *problem)
{
    static const QRegularExpression part(QStringLiteral(
        R"(^(?:([A-Za-z]+)(?:\s*-\s*([A-Za-z]+))?\s+)?(\d{1,2}):(\d\d)\s*-\s*(\d{1,2}):(\d\d)$)"));
    QuietHours hours;
    QString wrong;
    const QStringList parts = text.split(u',');
    for (qsizetype i = 0; i < parts.size() && wrong.isEmpty(); ++i) {
        const QString piece = parts.at(i).simplified();
        if (piece.isEmpty()) {
            if (parts.size() > 1)
                wrong = QStringLiteral("one of the parts between the commas is empty");
            continue;
        }
        const QRegularExpressionMatch match = part.match(piece);
        if (!match.hasMatch()) {
            wrong = QStringLiteral("\"%1\" is not days and hours such as \"%2\"").arg(piece, kExample);
            break;
        }
        int first = 0;
        int last = 6;
        if (match.hasCaptured(1)) {
            first = dayOf(match.captured(1));
            last = match.hasCaptured(2) ? dayOf(match.captured(2)) : first;
            const QString unknown = first < 0 ? match.captured(1) : last < 0 ? match.captured(2) : QString();
            if (!unknown.isEmpty()) {
                wrong = QStringLiteral("\"%1\" is no day of the week (Mon, Tue, Wed, Thu, Fri, Sat, Sun)").arg(unknown);
                break;
            }
        }
        const qint64 from = secondsOf(match.captured(3), match.captured(4));
        const qint64 to = secondsOf(match.captured(5), match.captured(6));
        if (from < 0 || to < 0 || from == kDay) {
            wrong = QStringLiteral("\"%1\" has a time that is no time of day (00:00 to 24:00)").arg(piece);
            break;
        }
        if (from == to) {
            wrong = QStringLiteral("\"%1\" ends when it starts").arg(piece);
            break;
        }
        for (int day = first;; day = (day + 1) % 7) {
            // An end before the start is on the next day.
            const qint64 start = day * kDay + from;
            const qint64 end = day * kDay + to + (to < from ? kDay : 0);
            hours.m_spans.append({start, end});
            if (day == last)
                break;
        }
    }
    if (problem)
        *problem = wrong.isEmpty() ? QString() : QStringLiteral("The quiet hours cannot be read: %1.").arg(wrong);
    return wrong.isEmpty() ? hours : QuietHours();
}

QString quietHoursProblem(const QString &text)
{
    QString problem;
    QuietHours::parse(text, &problem);
    return problem;
}

bool QuietHours::isQuiet(const QDateTime &local) const
{
    return endOf(local) != local;
}

qint64 QuietHours::endFrom(qint64 secondOfWeek) const
{
    // Walks from span to span while they adjoin or overlap; returns the
    // seconds to the end, 0 when not quiet, -1 when it never ends.
    qint64 advanced = 0;
    for (qsizetype step = 0; step <= 2 * m_spans.size(); ++step) {
        const qint64 here = (secondOfWeek + advanced) % kWeek;
        qint64 longest = 0;
        for (const Span &span : m_spans) {
            for (const qint64 at : {here, here + kWeek}) {
                if (span.start <= at && at < span.end)
                    longest = std::max(longest, span.end - at);
            }
        }
        if (longest == 0)
            return advanced;
        advanced += longest;
        if (advanced >= kWeek)
            return -1;
    }
    return -1;
}

QDateTime QuietHours::endOf(const QDateTime &local) const
{
    const QDateTime end = endByWall(local);
    // In the hour the clock goes back over, what was quiet when it went back
    // stays quiet until its end: quiet that began at 02:15 summer time is not
    // broken off at 02:00 winter time.
    if (const QDateTime wentBack = wentBackBefore(local); wentBack.isValid()) {
        const QDateTime before = endByWall(wentBack.addSecs(-1));
        if (!before.isValid())
            return before;
        if (before > local && (end == local || (end.isValid() && before > end)))
            return before;
    }
    return end;
}

QDateTime QuietHours::endByWall(const QDateTime &local) const
{
    const qint64 from = secondOfWeek(local);
    const qint64 ahead = endFrom(from);
    if (ahead == 0)
        return local;
    if (ahead < 0)
        return {};
    // On the clock of the wall, so that a change to summer time does not move the end.
    const qint64 whole = from % kDay + ahead;
    const QDateTime end = firstShowing(QDateTime(local.date().addDays(whole / kDay),
                                                 QTime::fromMSecsSinceStartOfDay(int(whole % kDay) * 1000), Qt::UTC));
    // Shown already, before the clock went back over it: this quiet has ended, once.
    return end > local ? end : local;
}
