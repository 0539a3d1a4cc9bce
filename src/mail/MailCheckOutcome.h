// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CheckRecord.h"
#include "MailCheck.h"
#include "Notice.h"
#include "PageText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The values of one check, as its parts return them; only the check's own
// files see them.

// What the mailbox held, as STAT and the unique ids told it.
struct MailCheck::Mailbox
{
    qint32 count = 0;
    qint32 before = 0;           // LastMailCount when STAT gave the count
    bool statRefused = false;    // STAT answered with something other than +OK
    bool byIds = false;          // new mail was told by unique ids, not by the count
    qint64 unseen = 0;           // with unique ids: the messages not examined before
};

// What reading the new messages' headers found.
struct MailCheck::Reading
{
    bool page = false;
    qint64 pagingMessage = 0;
    // What a text page says of the message that pages: its sender and
    // subject, and the list entry that let it through. None where its
    // headers were not read (the numeric page reads none when no filter is on).
    std::optional<PageFacts> paging;
    // While the policy may hold a page back, every message that passed (the
    // first hundred, and VIPs' beyond them; none where its headers were not
    // read) and how many did.
    QList<std::optional<PageFacts>> matched;
    qint64 matches = 0;
    qint64 newMessages = 0;        // the new messages of the check, for the page's count
    qint64 examined = 0;
    qint64 readable = 0;           // new messages whose headers were read
    bool listsEmpty = false;
    QStringList skipped;           // messages whose headers neither TOP nor RETR would give, why
    QList<QByteArray> deferredIds; // their unique ids, where unique ids tell what is new
    qint64 firstDeferred = 0;      // the first of them, where the count tells it
    // The ids that count as seen once the page decided is settled (sent or owed).
    std::optional<QList<QByteArray>> remember;
    // Only its messages are filled in: what each message examined made,
    // bounded as Last Checks keeps them; the check's record takes them.
    CheckRecord record;
};

// How a conversation with the server ended.
struct MailCheck::Ending
{
    QString failure;               // why the check came to nothing, for the log
    bool waitAbandoned = false;    // no further command could be sent
    bool pipeliningFailed = false; // a wait was given up with more than one reply owed
    bool uidlAbandoned = false;    // a wait was given up while the unique ids were listed
    QString quitNote;
    std::optional<CertificateOffer> certificateOffer; // handed back to ask the user

    // The end at a wait given up: no further command, not even QUIT.
    static Ending givenUp(const Pop3Connection &connection)
    {
        Ending ending;
        ending.waitAbandoned = true;
        ending.failure = connection.waitEndDescription();
        return ending;
    }
};

// One conversation with the server, from connecting to QUIT: a check that
// does it again the plain way drops the first one whole.
struct MailCheck::Conversation
{
    Mailbox mailbox;
    Reading reading;
    Ending ending;
    QList<Notice> notices; // joined to the check's as the conversation ends
};

// What belongs to the whole check, whatever its conversations.
struct MailCheck::Outcome
{
    QString host;
    QString account;             // "user@host" of the mailbox
    CheckRecord record;          // what the user can look back at
    QList<Notice> notices;       // told once the check has ended and hung up
    bool owedFailed = false;     // the page owed was tried in this check and did not go out
    bool owedSent = false;       // the page owed went out in this check
    bool owedHeld = false;       // the page owed waits for the settings to change; nothing is tried
    QString pageFailure;         // the page decided, or the one owed, did not go out: how it ended
};
