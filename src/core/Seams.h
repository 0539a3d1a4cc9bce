// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeldBy.h"
#include "Settings.h"

#include <QDateTime>
#include <QList>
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
        TextFailed,  // a text page (SMS, TAP) did not go out: `description` for the user,
                     // `failure` for the log, `transient` whether to try again
    };
    PageOutcome(Result result = Result::Sent, int code = 0, QString description = {})
        : result(result), code(code), description(std::move(description))
    {
    }

    Result result;
    int code;
    QString description;
    // TextFailed: a few words for the log and the check history.
    QString failure;
    // Trying again later may work, so the page is owed. Only a text channel
    // knows a failure that never heals (a wrong SIM PIN, which must not be
    // tried again: the card would block); a numeric page is always owed.
    bool transient = true;
    // Where it does not heal: the setting that must change first.
    HeldBy heldBy = HeldBy::PageSettings;
    // Messages the paging service sent back (TAP), to be logged and shown.
    QStringList serviceMessages;

    bool sent() const { return result == Result::Sent; }
    // A few words for a log line or the check history: "BUSY", "no answer from
    // the modem", "modem port event 1002", or the description.
    QString summary() const;
};

// One page: where it goes, on which channel, and what it says.
struct PageRequest
{
    PageChannel channel = PageChannel::Numeric;
    ModemPort port;
    // Numeric: the paging sequence. TAP: the sequence that dials the paging service.
    QString sequence;
    // What a text page says, whole: the channel cuts it to its own limit.
    QString text;
    // SMS
    QString number;
    QString simPin;
    QString serviceCentre;
    int parts = 3;
    QString modemManagerModem; // the modem's IMEI when ModemManager holds it
    // Replies: read the SIM's network too (RepliesRead::simNetwork).
    bool simNetworkWanted = false;
    // TAP
    qint32 speed = 1200;
    QString pagerId;
    QString password;
};

// The page the settings describe, saying `text` where the channel shows text.
// The SIM PIN must have been read already where it lives in the keyring.
PageRequest pageRequestFor(const ProgramSettingRecord &settings, const ModemPort &port, const QString &text);

// A text that came in to the paging modem: maybe the answer to a page.
struct ReceivedText
{
    QString from; // the sender's number as the network gave it
    QString text; // whole: a reply of several parts is joined first
    QDateTime at; // when the network took it (the service centre's time stamp)
    // The sender is a name ("Vodafone"), not a number, whatever its characters.
    bool fromName = false;
    // In RepliesRead::unreadable, why it is no text: data, a status report,
    // parts of a long text that never came whole (`text` holds those).
    QString unreadable = {};
};

// What reading the modem's received texts came to. Whatever was read is
// deleted from the modem's store, so it never fills.
struct RepliesRead
{
    bool read = false;     // the store could be read
    QString failure;       // why not, in a few words for the log
    // The texts deleted from the store, also when the read failed later.
    QList<ReceivedText> texts;
    // The messages deleted that hold no text to answer with.
    QList<ReceivedText> unreadable = {};
    // The SIM's mobile country and network codes ("23415"), when asked for
    // and known.
    QString simNetwork = {};
};

class Pager
{
public:
    virtual ~Pager() = default;
    // Has the modem on `port` dial `sequence`; returns when the page has ended.
    virtual PageOutcome sendPage(const QString &sequence, const ModemPort &port) = 0;
    // Sends the page on its channel; a pager that only dials sends numeric
    // pages and refuses the others.
    virtual PageOutcome send(const PageRequest &request);
    // The texts received since the last call by the modem `where` names (its
    // port and SIM PIN, or the ModemManager modem), and those heard of
    // during a send; a pager that reads none answers that it cannot.
    virtual RepliesRead readReplies(const PageRequest &where);
};
