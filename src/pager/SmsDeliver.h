// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// A short message that arrived (an SMS-DELIVER, 3GPP TS 23.040), as a modem
// in PDU mode lists it: who sent it, when the service centre took it, and
// its text, or why it cannot be read as text.
struct SmsDeliver
{
    enum class Kind {
        Text,       // `text` holds the message (or this part of it)
        Unreadable, // well formed, but no text: 8-bit data, compressed text, a status report...
        Malformed,  // not a PDU that can be read at all
    };
    enum class Coding { Gsm7, Ucs2, Data };

    Kind kind = Kind::Malformed;
    Coding coding = Coding::Gsm7;
    // "+4917..." for an international number, the digits as they came for
    // any other (with * # a b c where they stand), the name for an
    // alphanumeric sender ("Bank"); empty in a malformed PDU.
    QString from;
    bool alphanumericSender = false;
    QString serviceCentre;
    // The service centre's time stamp with its offset from UTC; invalid when
    // the stamp holds no date.
    QDateTime time;
    QString text;
    // A part of a concatenated message: its reference (8 or 16 bits), its
    // number (1-based) and the parts in all. reference -1: a whole message.
    int reference = -1;
    int part = 1;
    int total = 1;
    // For an unreadable or malformed message, a few words for the log.
    QString why;

    bool isText() const { return kind == Kind::Text; }
    bool isPart() const { return reference >= 0; }
};

// Reads a PDU in hexadecimal, service centre field first, as AT+CMGL and
// AT+CMGR give it. Never reads past the PDU, whatever its lengths claim.
SmsDeliver readSmsDeliver(QByteArrayView hex);
