// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CertificatePins.h"
#include "CheckRecord.h"
#include "DeliveryPolicy.h"
#include "DesktopNotices.h"
#include "NewMessages.h"
#include "OwedPages.h"
#include "PageText.h"
#include "Pop3Connection.h"
#include "Seams.h"
#include "SeenLedger.h"
#include "Settings.h"
#include "WatchedList.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>

class Reporter;
struct Notice;
struct Timings;

// What a check makes of a server certificate that the system does not trust.
struct CertificateTrust
{
    // The certificates the user trusted, one per server.
    CertificatePins pins;
    // The user started the check at the window and can be asked: a
    // certificate that is only self-signed is handed back in the result
    // instead of being reported. A timed check never asks.
    bool handBackSelfSigned = false;
};

// What the caller may need of a check that has ended.
struct CheckResult
{
    // The check ended at a certificate the user may choose to trust (only
    // with CertificateTrust::handBackSelfSigned); nothing was reported of it.
    std::optional<CertificateOffer> certificateOffer;
    // How far the check came. NotStarted: the settings were incomplete or a
    // check or a page was under way. Failed: the mailbox could not be read
    // (or not to the end). A page that fails after the mailbox was read
    // leaves it MailboxRead.
    enum class Reach { NotStarted, Failed, MailboxRead };
    Reach reach = Reach::NotStarted;
    // Why it failed, as the log tells it: always when Failed, and when the
    // mailbox was read but a page did not go out or no new message could be
    // read. Empty when the check did all it was for.
    QString failure;
    // What the check found and why it paged or not, for Last Checks; none
    // when no check started (one was running, or the settings are incomplete).
    std::optional<CheckRecord> record;
};

// The check cycle: logs on to the mailbox, counts the mail, reads the headers
// of new messages and matches them against the sender and subject lists,
// announces the count for the caption and, when a message earns it, has the
// pager page. It owns what must outlive one check: the count of the last check
// (LastMailCount), the unique ids of the messages already examined, and the
// busy flag that keeps a second check or page from starting while one runs.
class MailCheck final : public QObject
{
    Q_OBJECT
public:
    // A message whose headers could not be read (a temporary refusal, a
    // reply that never came) is asked for again at the next checks, and
    // skipped only once this many checks in a row could not read it.
    static constexpr int DefeatsBeforeSkipping = 3;

    MailCheck(Reporter &reporter, DialUp &dialUp, Pager &pager, const Timings &timings, QObject *parent = nullptr);

    // One whole check cycle with these settings; returns when it has ended.
    // A page owed from before is tried first; a page the check decides goes
    // out after the hang-up, and the messages it read count as seen only once
    // that page went out or is owed. Its boxes come after it has ended.
    // A call while a check or a page runs returns at once.
    CheckResult checkMailbox(const ProgramSettingRecord &settings, const ModemPort &modem,
                             const CertificateTrust &trust = {});

    // One page on its own (the settings window's Test, the alarm), marked
    // busy while it runs, its failure reported once it has ended. Nothing is
    // owed when it fails. A call while a check or a page runs sends nothing.
    PageOutcome sendPage(const QString &sequence, const ModemPort &modem, bool messagesAllowed);
    // The same on the request's channel (Test on a text channel).
    PageOutcome sendPage(const PageRequest &request, bool messagesAllowed);

    // A check that failed before it could begin (the password could not be
    // had): its outcome line logged and its record kept as any failed
    // check's. Nothing is sent, paged or reported.
    CheckResult failedBeforeStart(const ProgramSettingRecord &settings, const QString &failure) const;

    bool isBusy() const { return m_busy; }
    qint32 lastMailCount() const { return m_lastMailCount; }
    // Start-up begins from 0.
    void setLastMailCount(qint32 count) { m_lastMailCount = count; }

    // The mail server's port when the mail server field names none; 0 (the
    // default) takes the security's own port, 995 or 110.
    void setPort(quint16 port) { m_port = port; }
    // Certificate authorities trusted besides the system's; only tests add any.
    void setTlsOptions(const TlsOptions &tls) { m_tls = tls; }

    // The page owed, kept across restarts.
    OwedPages &owedPages() { return m_owed; }

    // What happens to a page once decided: replies, repeats, escalation,
    // quiet hours, floods. None: every page decided goes out at once.
    void setPolicy(DeliveryPolicy *policy) { m_policy = policy; }
    // The policy's orders whose time has come (a repeat, an escalation, a
    // summary), sent as a check's pages are; a call while a check or a page
    // runs sends nothing. When to call next: m_policy->nextDue(). Returns
    // what became of them, for Last Checks.
    QStringList sendDue(const ProgramSettingRecord &settings, const ModemPort &modem);

    // The filter lists as the checks last read them.
    const WatchedList &senderList() const { return m_senderList; }
    const WatchedList &subjectList() const { return m_subjectList; }

Q_SIGNALS:
    void busyChanged(bool busy);
    // A page starts (true) or has ended (false).
    void pagingChanged(bool paging);
    // The count changed; the main window shows this caption.
    void captionChanged(const QString &caption);
    // A page of a check went out, did not, or was given up: for the desktop notice.
    void pageEnded(const PageNotice &notice);

private:
    struct Mailbox;
    struct Reading;
    struct Ending;
    struct Conversation;
    struct Outcome;
    class Examination;

    // How one conversation with the server goes about its work.
    struct Plan
    {
        bool pipelining = true; // TOP commands may be sent ahead where the server offers it
        bool uniqueIds = true;  // new mail is told by UIDL where the server gives it
    };

    void setBusy(bool busy);
    // What the caller is told of a check that has ended.
    static CheckResult resultOf(const Outcome &outcome, const Conversation &conversation);
    void payOwed(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome);
    // Dials where the settings say so, talks to the server and hangs up; the
    // conversation that counts, its outcome line logged and in the record.
    Conversation runCycle(const ProgramSettingRecord &settings, const CertificateTrust &trust, Outcome &outcome);
    // Talks to the server, and again the plain way after a stall that would
    // come back at every check: the conversation that counts, told after
    // what the first attempt told.
    Conversation talkWorkingRound(const ProgramSettingRecord &settings, const CertificateTrust &trust);
    Conversation talk(const ProgramSettingRecord &settings, const CertificateTrust &trust, const Plan &plan);
    // What the check makes of a connection that was refused.
    Conversation refused(const Pop3Refusal &refusal, quint16 port, const CertificateTrust &trust,
                         const QString &mailServer);
    Conversation logOn(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan);
    Conversation runSession(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan);
    // Tells which of the `count` messages are new and reads them; LastMailCount
    // then moves on to what was examined.
    Conversation readMailbox(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan,
                             qint32 count);
    // None where new mail is told by the count; the connection's abandoned()
    // tells whether that is because a wait was given up.
    std::optional<QList<QByteArray>> listUniqueIds(Pop3Connection &connection, qint32 count,
                                                   const QString &account);
    // Reads the new messages' headers in ascending order until one pages
    // (with both filters off, each pages unread): what reading found, and how
    // the conversation ended where a wait was given up.
    Conversation examine(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan,
                         NewMessages messages, const std::optional<QList<QByteArray>> &ids,
                         const QString &account);
    // With no filter on, what a text page says of the first new message:
    // its headers are read for it, and for nothing else.
    Conversation firstMessageFacts(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan,
                                   const NewMessages &messages);
    // Sends the page decided, or owes it; then the messages read count as seen.
    void deliver(const ProgramSettingRecord &settings, const ModemPort &modem, const Reading &reading,
                 Outcome &outcome);
    // A page did not go out and is owed (or the attempts allowed are used
    // up and it is given up): its box, if any, says which.
    // `sent` is how the page just tried ended, none where it was not tried.
    void stillOwed(const ProgramSettingRecord &settings, const PageRequest &request,
                   const std::optional<PageOutcome> &sent, Outcome &outcome);
    // Texts the paging modem received, matched against the pages awaiting an answer.
    void readReplies(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome);
    void sendDueOrders(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome);
    // Sends an order of the policy's; one to the first recipient that fails
    // is owed as any page.
    void sendOrder(const ProgramSettingRecord &settings, const ModemPort &modem, const PageOrder &order,
                   Outcome &outcome);
    // How a call for the policy's orders ended: Failed counts one attempt,
    // GivenUp tells every order it will not be tried again.
    enum class OrderEnd { Sent, Failed, GivenUp };
    // Failed while the page is still owed, GivenUp once stillOwed() gave it up.
    OrderEnd failedOrGivenUp();
    // Reports the end to the policy, and sends the escalation it asks for.
    void ordersEnded(const ProgramSettingRecord &settings, const ModemPort &modem, const QList<qint64> &orderIds,
                     OrderEnd end, Outcome &outcome);
    // The page an order asks for: the settings' own, or the second recipient's.
    static PageRequest requestFor(const ProgramSettingRecord &settings, const ModemPort &modem,
                                  const PageOrder &order);
    // What holds a page that failed as `sent` tells, asked for as `request`:
    // none when trying again may heal it, and it is owed.
    static std::optional<OwedPageHold> holdFor(const ProgramSettingRecord &settings, const PageRequest &request,
                                               const PageOutcome &sent);
    // The page held is let go when the setting that holds it has another
    // value now than it was held under, however it changed; a page held by
    // an earlier version, which did not say what held it, is let go too
    // unless it might give the SIM a PIN it refused.
    void letGoIfChanged(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome);
    // ... and once the modem took `request`, which gives the setting that
    // holds it the value it was held under: the fault has healed.
    void letGoIfAnswered(const PageRequest &request, const QString &how);
    // What a text page says of the mail the check read; nothing for a numeric page.
    static QString pageTextOf(const ProgramSettingRecord &settings, const std::optional<PageFacts> &paging,
                              qint64 newMessages);
    // The messages of a check that passed, as the policy takes them.
    QList<MatchedMail> matchedMails(const ProgramSettingRecord &settings, const Reading &reading,
                                    const QString &firstText);
    static void noteDecision(const MatchOutcome &decided, const QString &what, Outcome &outcome);
    // The desktop hears how a page ended.
    void tellDesktop(PageNotice::Kind kind, const PageRequest &request, const OwedPages::Words &words,
                     const QString &reason);
    // What a page says and of which mail: the one the check read, or the one owed.
    static OwedPages::Words wordsOf(const QString &text, const Reading &reading);
    static OwedPages::Words wordsOf(const OwedPage &owed);
    PageOutcome page(const PageRequest &request);
    // Logs the check's one line of outcome and returns it.
    QString logOutcome(const QString &host, const Conversation &conversation) const;

    Reporter &m_reporter;
    DialUp &m_dialUp;
    Pager &m_pager;
    const Timings &m_timings;
    quint16 m_port = 0;
    TlsOptions m_tls;
    bool m_busy = false;
    qint32 m_lastMailCount = 0;
    // Where the server lists unique ids, a message is new when its id is not in here.
    SeenLedger m_seen;
    OwedPages m_owed;
    // How many checks in a row could not read a message's headers, by
    // account and unique id (or number, where the count tells what is new).
    QHash<QString, int> m_defeats;
    // Servers ("host port") that list PIPELINING and then fail at it: they
    // get one command at a time for the rest of the run.
    QSet<QString> m_oneAtATime;
    // Read again by a check that examines messages only when their files changed.
    WatchedList m_senderList;
    WatchedList m_subjectList;
    // Senders who page in the quiet hours too.
    WatchedList m_vipList;
    DeliveryPolicy *m_policy = nullptr;
};

// What a text page says when nothing more is known of the mail.
QString newMailText(qint64 messages);

// The main window's caption for a mailbox count.
QString captionFor(qint32 count);
