// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "SmsDeliver.h"
#include "SmsModemOutcome.h"

#include <QList>

// One message read from a GSM modem's store.
struct StoredSms
{
    int index = -1;  // where it was stored
    int status = 0;  // 0 received unread, 1 received read (3GPP TS 27.005 <stat>)
    SmsDeliver message;
    bool deleted = false; // the modem deleted it after it was read
};

// What reading a GSM modem's received messages gave.
struct IncomingTexts
{
    // Kind::Sent when the store was read through (the kind's name is the
    // sender's); else what failed, with a summary for the log. Its
    // description speaks of a page and is not for the user.
    SmsModemOutcome outcome;
    // Every received message read, readable and not, in the order read.
    QList<StoredSms> messages;
    // The SIM's mobile country and network codes, the start of its IMSI
    // (only those: the rest names the subscriber), when asked for and given.
    QString simNetwork;

    bool read() const { return outcome.sent(); }
};
