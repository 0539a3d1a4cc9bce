// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

#include <optional>

// Counts the checks in a row that failed (could not read the mailbox, or
// whose page did not go out) and says when to page the user about them: a
// user who sees no boxes would otherwise take silence for no mail. One alarm
// per run of failures; a check that works ends the run. The count lives in
// memory only.
class Heartbeat final
{
public:
    struct Alarm
    {
        qint64 failures;   // failed checks in a row so far
        QString lastReason; // why the last of them failed
    };

    // A check has ended, having read the mailbox and paged what it decided,
    // or not (`reason` says why not). `alarmAfter` is the number of failures
    // in a row that raise the alarm; 0 never does. Returns the alarm to page
    // while it is due: from the limit on until alarmSent() within one run.
    // Logs the alarm and, when the mailbox is read again, the recovery.
    std::optional<Alarm> checkEnded(bool mailboxRead, const QString &reason, qint64 alarmAfter);
    // The alarm of this run went out: no more of it until a check works
    // again. An alarm page that failed leaves it due at the next failure.
    void alarmSent() { m_alarmed = true; }

    qint64 failuresInRow() const { return m_failures; }

private:
    qint64 m_failures = 0;
    bool m_alarmed = false; // the alarm of this run went out
};

// What the alarm says on a text channel (SMS, TAP): who sends it, how many
// checks failed and that the mail goes unwatched, then why the last one
// failed, cut so that the whole fits one text message in the GSM alphabet. The reason comes last:
// a channel that must cut a text cuts its end.
QString alarmText(const Heartbeat::Alarm &alarm);
