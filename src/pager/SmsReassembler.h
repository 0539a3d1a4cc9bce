// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "SmsDeliver.h"

#include <QByteArray>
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
    // The most parts held at once, all messages together, the same way: what
    // is held stays a file of some hundred kilobytes at most. A message of
    // the most parts a text can have (255) still fits.
    int mostParts = 300;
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
//
// With a path, the parts held are kept in that file (mode 0600, written
// whole by save()) and read from it when it is made: a modem deletes each
// part once it is read, so a restart between the parts of one reply must not
// lose the first.
class SmsReassembler final
{
public:
    explicit SmsReassembler(SmsReassemblyLimits limits = {}, QString path = {});
    // "Reply Parts" beside the settings.
    static QString defaultPath();

    // Takes a received message at `now`: a whole one comes straight back, a
    // part comes back joined once its last missing part has come. A part
    // already held is taken once; a message that is no text is not taken.
    // A part past the most pending or the most parts gives up the oldest
    // messages.
    SmsReassembly take(const SmsDeliver &message, const QDateTime &now);
    // Gives up the messages whose first part came the wait or longer ago,
    // and says which they were.
    QList<DroppedSms> expire(const QDateTime &now);
    qsizetype pending() const { return m_pending.size(); }

    // Writes what is held to the file when it changed since it was read or
    // last written; no parts, no file. "" when done (or without a path),
    // otherwise why not (logged).
    QString save();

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
    qsizetype indexOf(const SmsDeliver &part) const;
    // Places `part` in its message, starting one seen at `firstSeen` if it is
    // the first; false when that part was held already.
    bool hold(const SmsDeliver &part, const QDateTime &firstSeen);
    // Gives up the oldest messages while more are held than the limits allow.
    QList<DroppedSms> keepWithinLimits();
    QByteArray toText() const;
    void load();

    SmsReassemblyLimits m_limits;
    QString m_path;
    QList<Pending> m_pending; // the oldest first
    bool m_changed = false;   // since the file was read or written
};
