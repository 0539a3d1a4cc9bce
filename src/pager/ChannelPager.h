// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "ModemManagerInbox.h"
#include "ModemManagerSms.h"
#include "ModemPager.h"
#include "Seams.h"
#include "SimPinGuard.h"
#include "SmsModem.h"
#include "SmsModemLimits.h"
#include "SmsPdu.h"
#include "SmsReassembler.h"
#include "TapPager.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDateTime>
#include <QString>

#include <functional>

struct Timings;

// The time limits of the text channels; the numeric page takes its own from
// the program's Timings.
struct ChannelLimits
{
    SmsModemLimits sms;
    TapLimits tap;
    ModemManagerSmsLimits modemManager;
    // How long the parts of a long reply wait for one another.
    SmsReassemblyLimits replies;
};

// What a text page says when the page template gave nothing: a page that
// arrives blank looks like a fault of the pager, not like news.
QString emptyPageText();

// The pager the program uses: sends each page on the channel its request
// names. The numeric page goes through ModemPager exactly as it always has
// (same bytes, boxes and log lines); a text page goes as an SMS through the
// GSM modem on its port, or through ModemManager when it holds the modem, or
// as a TAP page through a dial-up modem. Every failure of a text page comes
// back as PageOutcome::Result::TextFailed with the user's text, a few words
// for the log and whether the page is owed.
//
// A TAP page carries up to 960 characters (TapLimits::mostTextCharacters),
// cut with "..." at the end, in as many blocks as it takes; a paging
// terminal that refuses a page in several blocks gets it in one (about 235
// characters, less the pager ID's length beyond seven).
//
// Logs one line per text page in "korvelle.pager.channel": the channel, the
// last digits of the number or pager ID, and the outcome; never the PIN, the
// password or (above debug level) the text.
//
// readReplies reads the texts an SMS modem received and deletes them from
// its store. The parts of a long reply read from a port are joined across
// reads and restarts (those waiting are kept in `replyPartsPath`), each part
// waiting at most `ChannelLimits::replies.wait` by the pager's clock;
// ModemManager joins them itself. Unreadable messages (data, status reports,
// texts given up for want of parts) are deleted, counted in the log and
// handed back for the caller to show. Logs one line
// per read: the number of texts and the senders' last digits, never a text.
class ChannelPager final : public Pager
{
public:
    // What time it is: the service centre's stamp of a reply that has none,
    // and the age of the parts waiting for the rest of their message.
    using Now = std::function<QDateTime()>;

    // `timings` as ModemPager takes it (read at each page, so it must outlive
    // the pager); `systemBus` is where ModemManager is: the system bus in the
    // program, a private bus in tests; `now` a clock a test can move;
    // `pinRefusals` the file of the SIM PINs refused (SimPinGuard), empty to
    // keep them in memory only.
    ChannelPager(const Timings &timings, const QDBusConnection &systemBus, const ChannelLimits &limits = {},
                 Now now = &QDateTime::currentDateTimeUtc, const QString &pinRefusals = {},
                 QString replyPartsPath = SmsReassembler::defaultPath());
    ~ChannelPager() override;
    ChannelPager(const ChannelPager &) = delete;
    ChannelPager &operator=(const ChannelPager &) = delete;

    // The numeric page, exactly ModemPager's.
    PageOutcome sendPage(const QString &sequence, const ModemPort &port) override;
    PageOutcome send(const PageRequest &request) override;
    // Refused while a page or a read is under way (the waits let events
    // run), without touching the modem. When the modem fails part way,
    // `read` is false and `texts` still holds what was read (and deleted)
    // before. A read that failed in a way the modem says never heals is not
    // tried again with the same port and PIN until a page with them goes out.
    RepliesRead readReplies(const PageRequest &where) override;

    // The one guard every page and read consults before a SIM PIN is
    // entered, through the port or through ModemManager: a PIN a card
    // refused is not entered into that modem again, across restarts.
    SimPinGuard &simPinGuard() { return m_pinGuard; }
    // The user entered a SIM PIN on the Modem tab: each PIN may be tried
    // once more, by a page or a read.
    void simPinEntered();

    // The modems ModemManager knows, for the Modem tab to offer.
    ModemManagerListing modemManagerModems();
    // ModemManager's word that `modem` received a text (textAdded), for
    // reading the answer at once instead of at the next check; an empty
    // modem follows none.
    ModemManagerInbox &modemManagerInbox() { return m_inbox; }

private:
    PageOutcome sendSmsThroughPort(const PageRequest &request, const QString &text);
    // The text as PDUs, or why it cannot be sent: the number and the service
    // centre are checked for either way to the modem.
    static SmsPduOutcome pdusOf(const PageRequest &request, const QString &text, quint8 reference);
    // A text refused before it reached a modem, logged.
    PageOutcome refused(const SmsPduOutcome &encoding, const QString &what);
    PageOutcome sendSmsThroughModemManager(const PageRequest &request, const QString &text);
    PageOutcome sendTap(const PageRequest &request, const QString &text);
    RepliesRead readRepliesThroughPort(const PageRequest &where);
    RepliesRead readRepliesThroughModemManager(const PageRequest &where);
    // Tells apart the port and PIN a read was refused with, without keeping the PIN.
    static QByteArray keyOf(const PageRequest &where);
    // The text a page says when it would say nothing; the log line of the
    // page then tells so.
    QString saysEmptyPageText();

    SimPinGuard m_pinGuard;
    ModemPager m_numeric;
    SmsModem m_sms;
    ModemManagerSms m_modemManager;
    TapPager m_tap;
    ModemManagerInbox m_inbox;
    Now m_now;
    // Lives as long as the pager, and its file longer: the parts of one
    // reply may be read by different reads, minutes and restarts apart.
    SmsReassembler m_reassembler;
    // The port and PIN whose last read failed for good, and why.
    QByteArray m_refusedKey;
    QString m_refusal;
    // Ties the parts of one long SMS together. A phone joins parts by
    // sender and reference, so two messages in a row must not share one;
    // it starts at a random value so a restarted program does not reuse the
    // reference of the message it sent just before.
    quint8 m_reference;
    bool m_busy = false;
    bool m_reading = false; // readReplies has the modem
    QString m_note; // what the page's log line adds about its text
};
