// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The most pages that await an answer at once: the policy forgets the oldest
// beyond them, and a Delivery State that holds more is damaged.
constexpr qsizetype kMostAwaitingAnswers = 99;

// A page sent with a reply code, waiting for its answer.
struct AwaitingAnswer
{
    qint64 pageId = 0;
    qint64 orderId = 0;  // the last order sent for it (the page, or its latest repeat)
    QString code;        // the digits the answer carries
    QString number;      // where it went, and so where the answer comes from
    QString text;        // what it says, without the request for the reply
    QDateTime orderedAt; // when the page was first ordered: an answer cannot be older
    QDateTime sentAt;    // when its last order went out; invalid while the caller still sends it
    qint64 repeatsMade = 0;
    bool escalated = false;

    friend bool operator==(const AwaitingAnswer &, const AwaitingAnswer &) = default;
};

// Matching messages not paged yet: kept by the quiet hours, or waiting for
// the flood window or the hourly limit. The first one's page text stands for all.
struct HeldMail
{
    qint64 messages = 0;
    QString firstText;
    QDateTime firstAt;
    bool vip = false; // one of them is from a VIP sender

    bool isEmpty() const { return messages == 0; }
    // Joins messages to these; the first of all stays the one named.
    void add(const QString &text, const QDateTime &at, bool fromVip, qint64 count = 1);
    void join(const HeldMail &other);
    friend bool operator==(const HeldMail &, const HeldMail &) = default;
};

// A reply code a page asked for, and the day (UTC) it was drawn: a code is
// not drawn again for a month, so that an answer to an old page does not
// answer a new one.
struct UsedCode
{
    QString code;
    QDate day;

    friend bool operator==(const UsedCode &, const UsedCode &) = default;
};

// What the delivery policy must remember across a restart.
struct DeliveryState
{
    // The most codes remembered: past it the oldest are forgotten, and a
    // file holding more is damaged.
    static constexpr qsizetype MostUsedCodes = 5000;

    qint64 nextId = 1;
    QList<AwaitingAnswer> awaiting;
    QList<UsedCode> usedCodes;   // the oldest first
    HeldMail kept;               // by the quiet hours, for their summary
    HeldMail waiting;            // for the flood window or the hourly limit
    QDateTime windowEnds;        // the flood window of the last page for mail
    QList<QDateTime> lastHour;   // when the pages for mail of the last hour were ordered
    qint64 failures = 0;         // attempts of the first channel that failed in a row
    bool deadLineEscalated = false; // the second recipient has been paged for them
    // The file could not be read whole: a page tells the user to look for himself.
    bool damaged = false;

    // Nothing but the id counter: no file is needed.
    bool isEmpty() const;
    // Every time kept here, moved by `msecs`: the wall clock was set by that
    // much, and whatever waits has as long left as before.
    void shiftTimes(qint64 msecs);
    // No time later than `now`, and no flood window ending more than
    // `windowSeconds` after it: times the wall clock has gone back beyond
    // (while the program was stopped) would otherwise hold pages for as long
    // as the clock went back.
    void bringTimesTo(const QDateTime &now, qint64 windowSeconds);
    friend bool operator==(const DeliveryState &, const DeliveryState &) = default;
};

// The state kept in "Delivery State" beside the settings (mode 0600), written whole.
class DeliveryStateFile final
{
public:
    explicit DeliveryStateFile(QString path = defaultPath()) : m_path(std::move(path)) {}
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // What the file holds; none when there is no file. A file that cannot be
    // read whole keeps what could be read and comes back `damaged` (logged).
    DeliveryState read() const;
    // "" when written (an empty state removes the file), otherwise why not (logged).
    QString write(const DeliveryState &state) const;

    static QByteArray toText(const DeliveryState &state);
    static DeliveryState fromText(const QByteArray &text, QString *problem = nullptr);

private:
    QString m_path;
};
