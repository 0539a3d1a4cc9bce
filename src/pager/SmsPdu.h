// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeldBy.h"
#include "SmsPduPart.h"

#include <QList>
#include <QString>

#include <chrono>

// How the text of a message is coded: the GSM 7-bit default alphabet with its
// extension table, or UCS-2 (UTF-16 big-endian) once one character is in
// neither table.
enum class SmsCoding { Gsm7, Ucs2 };

struct SmsPduOptions
{
    // The most parts one message may take; a longer text is cut to fit.
    int maxParts = 3;
    // Digits, with a leading "+" for an international number; empty leaves
    // the service centre to the one stored in the modem.
    QString serviceCentre;
    // Ties the parts of one concatenated message together; the caller picks
    // it so that two messages in a row differ.
    quint8 reference = 0;
    // How long the service centre keeps trying to deliver, rounded up to a
    // step it can express (at most 63 weeks); zero or less leaves it to the
    // centre's own default. A day: a page about mail that has not reached the
    // phone by then is no news any more.
    std::chrono::minutes validity = std::chrono::hours(24);
};

// What became of a text: the PDUs to send, or why there are none.
struct SmsPduOutcome
{
    enum class Kind {
        Encoded,
        InvalidNumber,        // the destination is not a telephone number
        InvalidServiceCentre, // the service centre given is not a telephone number
        EmptyText,
        InvalidPartLimit, // maxParts outside 1..255
    };
    Kind kind = Kind::Encoded;
    QList<SmsPduPart> parts; // in the order they are sent, when encoded
    SmsCoding coding = SmsCoding::Gsm7;
    bool cut = false; // the text was too long for maxParts and ends in the cut mark
    QString description; // what went wrong, in the user's words, for a message box
    // Never: the same number and text are refused again, so a page refused
    // here waits for the setting that is wrong to change.
    bool transient = false;
    HeldBy heldBy = HeldBy::PageSettings;

    bool encoded() const { return kind == Kind::Encoded; }
    // A few words for a log line: "2 parts, GSM 7-bit", "1 part, UCS-2, cut
    // to fit", or why it was refused. Holds neither number nor text.
    QString summary() const;
};

// Turns a page into the SMS-SUBMIT PDUs a modem takes in PDU mode (AT+CMGS).
// Control characters other than line feed, carriage return and form feed go
// out as spaces (a phone shows them as boxes, and one would force UCS-2);
// a lone surrogate goes out as U+FFFD.
SmsPduOutcome encodeSmsSubmit(const QString &number, const QString &text, const SmsPduOptions &options = {});

// How much of a text goes into at most `maxParts` parts (clamped to 1..255),
// as encodeSmsSubmit would send it.
struct SmsFit
{
    SmsCoding coding = SmsCoding::Gsm7;
    // UTF-16 units at the start of the text that go out as they stand: the
    // whole length unless the text is cut.
    qsizetype fitting = 0;
    bool cut = false;
    int parts = 0;
    // Room left in the last part, in septets (GSM 7-bit) or UTF-16 units
    // (UCS-2), before another part would be needed.
    int spare = 0;
};
SmsFit smsFit(const QString &text, int maxParts = 3);
