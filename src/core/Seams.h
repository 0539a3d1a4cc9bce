// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Settings.h"

#include <QString>
#include <QStringList>

// What the check cycle asks of the other subsystems. Each subsystem implements
// its interface; the program wires them together at start-up.

class DialUp
{
public:
    virtual ~DialUp() = default;
    // The names of the dial-up entries, in the system's order; 0 on success.
    virtual qint32 enumConnections(QStringList &entries) = 0;
    // Brings up the named entry: "" when it is up, otherwise the text to show.
    virtual QString dialConnection(const QString &entryName) = 0;
    // Takes down what the last dialConnection brought up (or tried to).
    virtual void hangUp() = 0;
};

// How one page ended.
struct PageOutcome
{
    enum class Result {
        Sent,
        NoAnswer,    // the modem did not answer "OK" in time
        PortEvent,   // the open port reported an error; `code` is the event code
        Unavailable, // the port could not be opened or written; `description` says why
        ModemResult, // the modem answered the dial with a failing result code; `code` is its
                     // number (ModemResultCode.h), modemResultName(code) its name
    };
    Result result = Result::Sent;
    int code = 0;
    QString description;

    bool sent() const { return result == Result::Sent; }
    // A few words for a log line or the check history: "BUSY", "no answer from
    // the modem", "modem port event 1002", or the description.
    QString summary() const;
};

class Pager
{
public:
    virtual ~Pager() = default;
    // Has the modem on `port` dial `sequence`; returns when the page has ended.
    virtual PageOutcome sendPage(const QString &sequence, const ModemPort &port) = 0;
};
