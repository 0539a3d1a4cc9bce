// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "MessageBoxes.h"
#include "Seams.h"

#include <QObject>
#include <QString>

#include <optional>

// Something the user is told in a box: the outcome of a part, with what the
// text needs (a host name, a dial-up text, a code, a failure's description).
struct Notice
{
    Q_GADGET
public:
    enum class Kind {
        SettingsNotLoaded,  // detail: "number: description"
        SettingsNotSaved,   // detail: "number: description"
        SettingsIncomplete, // at start-up
        CheckNotConfigured, // a check found the settings incomplete
        DialFailed,         // detail: the dial-up layer's text
        CannotConnect,      // detail: host
        CertificateUntrusted, // detail: host; reason: why, in plain words
        CertificateChanged, // detail: host; reason: why the new one is not trusted
        CertificateNotStored, // detail: host; reason: why the trusted certificate could not be written
        StartTlsRefused,    // detail: host; STLS not answered with +OK
        LoginRefused,       // detail: host
        NoAnswerInTime,     // detail: host
        ConnectionLost,     // detail: host
        ReplyTooLarge,      // detail: host
        MailboxNotCounted,  // detail: host; STAT refused
        ModemNoAnswer,
        ModemEvent,         // code: the event code
        ModemUnavailable,   // detail: why the port could not be used
        ModemResult,        // code: the modem's result code to the dial (ModemResultCode.h)
        SystemBusy,         // the icon was double-clicked while a check or a page runs
        KeyringUnreadable,  // detail: "user@host"; reason: why the keyring gave no password
        PageGivenUp,        // detail: since when it was owed; code: attempts; reason: how the last one ended
        TextPageFailed,     // detail: what the channel says went wrong, in sentences; reason: the
                            // paging service's own messages, one per line, where it sent any
    };
    Q_ENUM(Kind)

    Kind kind;
    QString detail;
    int code = 0;
    QString reason = QString(); // why, where the kind says so
    // The page is owed and goes out again at the next check; a modem's result
    // code box says so. Only the caller knows: a Test page is never owed.
    bool pageOwed = false;
    // The page is owed but waits for the settings to change: trying it again
    // as they are would fail the same way.
    bool pageHeld = false;
};

// Turns notices into the user's boxes.
class Reporter
{
public:
    virtual ~Reporter() = default;
    // `messagesAllowed` is the NoMessages rule of the settings in force:
    // notices of background work are shown only when it holds.
    virtual void report(const Notice &notice, bool messagesAllowed) = 0;
};

// The box a notice becomes: its exact text, title and icon, and whether it is
// shown whatever NoMessages holds.
struct NoticeBox
{
    QString text;
    QString title;
    BoxIcon icon;
    bool alwaysShown;
};

NoticeBox boxFor(const Notice &notice);

// The kind's name ("ModemNoAnswer"): a box of a notice takes the place of an
// open one of the same name.
QString kindName(Notice::Kind kind);

// The notice a page that did not go out gives; none for a page that did. A
// caller that owes the page sets pageOwed on it.
std::optional<Notice> pageNotice(const PageOutcome &outcome);

// The program's reporter: every notice as a box through `boxes` that does not
// wait for its OK, so no box keeps the checks after it from running.
class BoxReporter final : public Reporter
{
public:
    explicit BoxReporter(MessageBoxes &boxes) : m_boxes(boxes) {}
    void report(const Notice &notice, bool messagesAllowed) override;
    // The same box, but one that waits for its OK: only where nothing is to
    // run until the user has read it (the warning at a first start).
    void reportAndWait(const Notice &notice, bool messagesAllowed);

private:
    MessageBoxes &m_boxes;
};
