// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The hours of the week without pages, read from a text such as
// "Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00": parts separated by commas, each
// a day or a range of days (Mon … Sun; "Fri-Mon" runs over the weekend) and a
// range of local time. A part without days holds for every day. A time range
// whose end comes before its start runs over midnight into the next day, so
// "Fri 22:00-07:00" ends on Saturday morning; 24:00 is the end of the day.
class QuietHours final
{
public:
    QuietHours() = default;
    // An empty text is no quiet hours; so is one that cannot be read, and
    // `problem` then says what is wrong with it, for the settings window.
    static QuietHours parse(const QString &text, QString *problem = nullptr);

    bool isEmpty() const { return m_spans.isEmpty(); }
    // The local time falls into quiet hours.
    bool isQuiet(const QDateTime &local) const;
    // When the quiet period that `local` falls into ends (adjoining parts
    // taken as one); `local` itself when it is not quiet, and an invalid time
    // when the quiet hours never end (the whole week is quiet). An end the
    // clock skips (the change to summer time) is the moment it skips it; in
    // the hour the clock goes back over, a quiet period ends the first time
    // the clock shows its end, and one under way when the clock went back
    // runs on to its end.
    QDateTime endOf(const QDateTime &local) const;

    friend bool operator==(const QuietHours &, const QuietHours &) = default;

private:
    // Seconds from Monday 00:00; an end may reach into the next week.
    struct Span
    {
        qint64 start = 0;
        qint64 end = 0;
        friend bool operator==(const Span &, const Span &) = default;
    };
    qint64 endFrom(qint64 secondOfWeek) const;
    QDateTime endByWall(const QDateTime &local) const;

    QList<Span> m_spans;
};

// What is wrong with a quiet-hours text, in a sentence for the settings
// window; empty when it reads (an empty text reads as no quiet hours).
QString quietHoursProblem(const QString &text);
