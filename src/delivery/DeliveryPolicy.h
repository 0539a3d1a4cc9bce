// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Clock.h"
#include "DeliveryState.h"
#include "PageOrder.h"
#include "PolicySettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// A message that passed the filters, as the check found it.
struct MatchedMail
{
    QString sender;
    QString subject;
    QString text;        // the page text as the channel would say it; empty for a numeric page
    bool vip = false;    // the sender is on the VIP list: pages in quiet hours too
    QDateTime receivedAt;
};

// What became of the messages of one mailMatched().
struct MatchOutcome
{
    QList<PageOrder> orders; // to send now: none or one
    qint64 kept = 0;         // kept by the quiet hours for their summary
    qint64 silenced = 0;     // in quiet hours, and no summary is wanted
    qint64 joined = 0;       // wait for the next page: the flood window or the hourly limit
    // The Delivery State reached the disk: false when what it now holds
    // (mail kept or joined above, say) lives in memory only and a restart
    // would lose it.
    bool stateWritten = true;
};

// Where an incoming text came from, beyond the sender the network gave.
struct ReplySource
{
    // The network gave a name ("Vodafone"), not a number: whatever it says,
    // nobody's phone sent it.
    bool fromName = false;
    // The mobile country and network codes of the SIM it came to ("23415"),
    // for numbers in national form; empty when not known.
    QString simNetwork;
};

// What an incoming text did.
struct ReplyOutcome
{
    enum class Result {
        Acknowledged,   // the page awaiting an answer from that number with that code
        WrongNumber,    // no page awaits an answer from that number
        WrongCode,      // pages await an answer from it, but the text carries none of their codes
        TooOld,         // it carries a code, but was written before that page was sent: an answer to an older one
        FromName,       // the sender is a name, not a number: it answers nothing
        TooManyCodes,   // it names more numbers than an answer would: it answers nothing
        CountryUnknown, // its number has the digits of the one paged, in the other form, and the country is not known
    };
    Result result = Result::WrongNumber;
    qint64 pageId = 0;
    QString code;
    QString from;
    QDateTime at;
    QString pageText; // what the page acknowledged said
    qint64 repeatsMade = 0;
};

// Limits of the delivery policy; tests may narrow them.
struct DeliveryLimits
{
    // How much earlier than the page an answer's time stamp may read and
    // still count: the network's clock and this machine's may differ.
    qint64 replyClockSkewSeconds = 5 * 60;
    // A page text kept for later is cut to this: the longest text message
    // is shorter, and the state file stays small.
    qsizetype mostTextChars = 1600;
};

// What happens to pages after a check decided them: replies asked for and
// matched, repeats and escalation, quiet hours and their summary, floods
// joined into one page and the hourly limit. It sends nothing itself: it
// returns orders, the caller sends them and reports how each went, and it
// calls due() when nextDue() comes (one timer, no polling). Time comes from
// the clock alone; the state is written whole after every change. Waits and
// windows keep their length when the wall clock is set back or forward;
// quiet hours go by the wall clock, as they are meant.
//
// Repeats and escalations follow a page already under way, so neither quiet
// hours, the flood window nor the hourly limit hold them back; those limit
// the pages for new mail (first pages, summaries, flood remainders).
class DeliveryPolicy final
{
public:
    DeliveryPolicy(PolicySettings settings, const Clock &clock, QString statePath = DeliveryStateFile::defaultPath(),
                   DeliveryLimits limits = {});
    // The state as the file holds it, judged against no settings yet: a
    // program that has not read its own settings gives them with the first
    // setSettings(), before anything else is asked of the policy. Defaults
    // in their place would end what awaits an answer and the hour's count.
    explicit DeliveryPolicy(const Clock &clock, QString statePath = DeliveryStateFile::defaultPath(),
                            DeliveryLimits limits = {});

    // New settings: with replies turned off nothing awaits one any more;
    // mail held by a switch now off is paged at the next due().
    void setSettings(const PolicySettings &settings);
    const PolicySettings &settings() const { return m_settings; }

    MatchOutcome mailMatched(const QList<MatchedMail> &mails);
    // How an order went. Call pageFailed once for every attempt that failed,
    // the retries of an owed page included; `givenUp` when it is tried no
    // more. Returns the escalation when the first channel has now failed
    // the attempts set.
    void pageSent(qint64 id);
    QList<PageOrder> pageFailed(qint64 id, bool givenUp = false);
    // A text that came in: `at` is its time stamp (invalid when not known).
    // It answers the page awaiting an answer from that number whose code it
    // carries as a word of its own ("ok 4821", "#4821": the code with no
    // letter or digit touching it); codes are distinct among those pages. A
    // text naming more than a few numbers answers none, and neither does one
    // from a sender that is a name.
    ReplyOutcome replyReceived(const QString &from, const QString &text, const QDateTime &at,
                               const ReplySource &source = {});
    // A page awaits an answer to a number in national form: the SIM's
    // country tells which line that is.
    bool wantsSimNetwork() const;

    // The orders whose time has come, and when to call due() again (invalid: not until something happens).
    // Both follow a step of the wall clock first, as every call here does.
    QList<PageOrder> due();
    QDateTime nextDue();

    const DeliveryState &state() const { return m_state; }
    // The mail held back (for the summary or the flood limits) is on the
    // disk as it is in memory: a restart would hold the same.
    bool heldMailWritten() const { return m_state.kept == m_written.kept && m_state.waiting == m_written.waiting; }
    // The time the policy goes by, for what its callers date.
    const Clock &clock() const { return m_clock; }

private:
    PageOrder order(PageOrder::Kind kind, const Recipient &to, const QString &text, qint64 messages,
                    qint64 pageId = 0);
    PageOrder pageForMail(PageOrder::Kind kind, const QString &text, qint64 messages);
    QString freeCode();
    QString withReplyRequest(const QString &text, const QString &code) const;
    bool quietNow() const;
    bool mayPageNow();
    QDateTime pageAllowedAt() const;
    void pagedForMail();
    // What the page of an order says of the mail, without a request for the reply.
    QString mailTextOf(const PageOrder &made) const;
    // `text` is what the page said of the mail, without a request for the reply.
    void escalateForFailures(const QString &text, QList<PageOrder> &orders);
    void followClock();
    // Writes the state when it changed; false when it could not be written.
    bool save();

    PolicySettings m_settings;
    const Clock &m_clock;
    DeliveryLimits m_limits;
    DeliveryStateFile m_file;
    DeliveryState m_state;
    DeliveryState m_written;
    // The orders out with the caller, not reported yet (not kept across a restart).
    QHash<qint64, PageOrder> m_issued;
    // Both readings of the clock when the state's times last agreed with the wall clock.
    QDateTime m_wallSeen;
    std::chrono::milliseconds m_runningSeen{};
};

// "3 new: Mail from boss: Server down (+2 more)"; the first text alone for one message.
QString floodPageText(const QString &firstText, qint64 messages);
