// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CheckRecord.h"
#include "MailCheck.h"
#include "Notice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What one check found and did, as its parts fill it in; only the check's own
// files see it.
struct MailCheck::Outcome
{
    QString host;
    bool page = false;
    qint32 count = 0;
    qint32 before = 0;
    qint64 examined = 0;
    qint64 pagingMessage = 0;
    bool listsEmpty = false;
    bool statRefused = false;    // STAT answered with something other than +OK
    bool byIds = false;          // new mail was told by unique ids, not by the count
    qint64 unseen = 0;           // with unique ids: the messages not examined before
    QStringList skipped;         // messages whose headers neither TOP nor RETR would give, why
    bool waitAbandoned = false;  // no further command could be sent
    QString failure;             // why the check came to nothing, for the log
    std::optional<CertificateOffer> certificateOffer; // handed back to ask the user
    QString quitNote;
    CheckRecord record;          // what the user can look back at
    QList<Notice> notices;       // told once the check has ended and hung up
    QString account;             // "user@host" of the mailbox
    // The ids that count as seen once the page decided is settled (sent or owed).
    std::optional<QList<QByteArray>> remember;
    bool pipeliningFailed = false; // a wait was given up with more than one reply owed
    bool uidlAbandoned = false;    // a wait was given up while the unique ids were listed
    QList<QByteArray> deferredIds; // their unique ids, where unique ids tell what is new
    qint64 firstDeferred = 0;      // the first of them, where the count tells it
    qint64 readable = 0;           // new messages whose headers were read
    bool owedFailed = false;       // the page owed was tried in this check and did not go out
    bool owedSent = false;         // the page owed went out in this check
    QString pageFailure;           // the page decided, or the one owed, did not go out: how it ended
};
