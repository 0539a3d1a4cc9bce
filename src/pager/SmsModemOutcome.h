// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeldBy.h"

#include <QList>
#include <QString>

// How a text page through a GSM modem ended.
struct SmsModemOutcome
{
    enum class Kind {
        Sent,
        Refused,         // bad input (the PIN, the message), nothing was sent to the modem
        PortUnavailable, // the port could not be opened or written
        PortLost,        // the port failed while open (the modem went away)
        NoAnswer,        // the modem did not answer in time; `code` unused
        NoPrompt,        // the modem did not ask for the message after AT+CMGS
        SimPinNeeded,    // the SIM asks for a PIN and none is set
        SimLocked,       // the SIM wants more than its PIN (PUK, PIN2, a phone code); see the description
        PinNotEntered,   // the SIM asks for its PIN and the program did not enter it: the card refused
                         // it before, or has its last try left (`code` the tries left, -1 not asked)
        NotRegistered,   // not on a network; `code` is the registration state of +CREG (2 when +CEREG says searching)
        ModemError,      // +CME ERROR: `code`
        MessageError,    // +CMS ERROR: `code`
        PlainError,      // ERROR, or an error named only by a text
        BadReply,        // an answer that could not be read
    };
    Kind kind = Kind::Sent;
    int code = 0;
    QString description; // for the message box, in the user's words; empty when sent
    QString summary;     // a few words for the log and the check history
    // Whether trying again later may work: the page is then owed, not given up.
    bool transient = false;
    // Otherwise, the setting that must change before it is tried again.
    HeldBy heldBy = HeldBy::PageSettings;
    // The parts the modem took, and the network's reference for each.
    int partsSent = 0;
    QList<int> messageReferences;
    // Where the modem stored the messages it said (+CMTI) had arrived while
    // it was in use: a reply may be among them, to be read by its store.
    QList<int> announcedMessages;

    bool sent() const { return kind == Kind::Sent; }
};
