// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "SmsDeliver.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>

struct SmsReassemblyLimits
{
    // How long the first part of a message waits for the others; a phone
    // sends them seconds apart, a network may hold one for minutes.
    std::chrono::milliseconds wait = std::chrono::minutes(10);
    // The most messages waiting for parts at once; past it the one waiting
    // longest is given up, so a stream of stray parts cannot grow without end.
    int mostPending = 32;
};

// A whole received text, joined from its parts where it came in several.
struct JoinedSms
{
    QString from;
    QString text;
    QDateTime time; // the stamp of its first part
    int parts = 1;
    bool fromName = false; // an alphanumeric sender
};

// A message given up for want of parts.
struct DroppedSms
{
    QString from;
    int reference = -1;
    int partsHeld = 0;
    int total = 0;
    bool fromName = false;
    QString text; // the parts held, in order, "…" where one is missing
};

// What taking a message gave: texts made whole, and messages given up to
// make room.
struct SmsReassembly
{
    QList<JoinedSms> joined;
    QList<DroppedSms> dropped;
};

// Joins the parts of concatenated texts by their sender and reference (and
// their total, which two messages that happen to share a reference rarely
// share too), whatever order they come in. Reads no clock: the caller says
// what time it is, so a test can move it.
class SmsReassembler final
{
public:
    explicit SmsReassembler(SmsReassemblyLimits limits = {});

    // Takes a received message at `now`: a whole one comes straight back, a
    // part comes back joined once its last missing part has come. A part
    // already held is taken once; a message that is no text is not taken.
    // A new message past the most pending gives up the oldest one.
    SmsReassembly take(const SmsDeliver &message, const QDateTime &now);
    // Gives up the messages whose first part came the wait or longer ago,
    // and says which they were.
    QList<DroppedSms> expire(const QDateTime &now);
    qsizetype pending() const { return m_pending.size(); }

private:
    struct Pending
    {
        QString from;
        bool fromName = false;
        int reference = -1;
        int total = 0;
        QDateTime firstSeen;
        QList<SmsDeliver> parts; // indexed by part number - 1; empty where none came yet
        QList<bool> held;
    };

    DroppedSms droppedOf(const Pending &pending) const;

    SmsReassemblyLimits m_limits;
    QList<Pending> m_pending; // the oldest first
};
