// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeldBy.h"

#include <QString>
#include <QStringList>

// How one alphanumeric page (TAP) ended.
struct TapPageOutcome
{
    enum class Kind {
        Sent,
        BadRequest,      // the dial sequence, speed, pager ID or password cannot be used; nothing was sent
        PortUnavailable, // the port could not be opened or written
        PortEvent,       // the open port reported an error; `code` is the event code (ModemEvents.h)
        NoModem,         // the modem did not answer "AT" with OK
        DialFailed,      // the modem answered the dial with a failing result; `code` as in ModemResultCode.h
        NoConnection,    // no CONNECT within the limit
        NoLogonPrompt,   // the paging terminal never asked for the logon ("ID=")
        LogonRefused,    // the terminal ended the call at the logon (ESC EOT): a wrong password, say
        LogonNotTaken,   // the terminal asked for the logon again at every try (NAK)
        NoReply,         // the terminal went silent at the logon, before the go-ahead or after a block
        BlockRefused,    // the terminal refused the page (RS); `code` is its response code, 0 if it gave none
        BlockNotTaken,   // the terminal asked for a block again at every try (NAK)
        Disconnected,    // the terminal ended the call during the page (ESC EOT); `code` as for BlockRefused
        LineLost,        // the line dropped during the page (NO CARRIER)
    };
    Kind kind = Kind::Sent;
    int code = 0;
    // What to tell the user, in a box: a sentence or two; empty when sent.
    QString description;
    // A few words for a log line or the check history: "sent", "BUSY",
    // "refused by the paging terminal (511)".
    QString summary;
    // Whether the page should be owed and tried again later rather than
    // held: true for a busy line, a silent terminal or a refused logon,
    // false for a refused pager ID and a request that cannot be sent.
    bool transient = false;
    // Otherwise, the setting that must change before it is tried again.
    HeldBy heldBy = HeldBy::PageSettings;
    // The terminal's own messages with their response codes ("211 Page(s)
    // Sent Successfully", "511 Invalid pager ID"), 7-bit text as it sent
    // them, in order, so the user can be shown what the service said.
    QStringList serviceMessages;

    bool sent() const { return kind == Kind::Sent; }
};

// The outcome of a page that ended as `kind`, with the user's text, the log
// words and whether it is owed: `code` as the kind says, `detail` the reason
// for BadRequest (a clause) and PortUnavailable (a sentence).
TapPageOutcome tapPageOutcome(TapPageOutcome::Kind kind, int code = 0, const QString &detail = {});
