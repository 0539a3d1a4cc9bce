// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "ModemManagerSms.h"
#include "ModemPager.h"
#include "Seams.h"
#include "SmsModem.h"
#include "SmsModemLimits.h"
#include "SmsPdu.h"
#include "TapPager.h"

#include <QDBusConnection>
#include <QString>

struct Timings;

// The time limits of the text channels; the numeric page takes its own from
// the program's Timings.
struct ChannelLimits
{
    SmsModemLimits sms;
    TapLimits tap;
    ModemManagerSmsLimits modemManager;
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
// A TAP page is kept to what one block holds (about 230 characters, less the
// pager ID), cut with "..." at the end. A longer text would go in blocks
// ending in ETB that each repeat the pager ID, and paging terminals differ in
// how they read those: some take every block as a page of its own, some
// expect US there, some refuse it. One block is read the same way by all.
//
// Logs one line per text page in "korvelle.pager.channel": the channel, the
// last digits of the number or pager ID, and the outcome; never the PIN, the
// password or (above debug level) the text.
class ChannelPager final : public Pager
{
public:
    // `timings` as ModemPager takes it (read at each page, so it must outlive
    // the pager); `systemBus` is where ModemManager is: the system bus in the
    // program, a private bus in tests.
    ChannelPager(const Timings &timings, const QDBusConnection &systemBus, const ChannelLimits &limits = {});
    ~ChannelPager() override;
    ChannelPager(const ChannelPager &) = delete;
    ChannelPager &operator=(const ChannelPager &) = delete;

    // The numeric page, exactly ModemPager's.
    PageOutcome sendPage(const QString &sequence, const ModemPort &port) override;
    PageOutcome send(const PageRequest &request) override;

    // The modems ModemManager knows, for the Modem tab to offer.
    ModemManagerListing modemManagerModems();

private:
    PageOutcome sendSmsThroughPort(const PageRequest &request, const QString &text);
    // The text as PDUs, or why it cannot be sent: the number and the service
    // centre are checked for either way to the modem.
    static SmsPduOutcome pdusOf(const PageRequest &request, const QString &text, quint8 reference);
    // A text refused before it reached a modem, logged.
    PageOutcome refused(const SmsPduOutcome &encoding, const QString &what);
    PageOutcome sendSmsThroughModemManager(const PageRequest &request, const QString &text);
    PageOutcome sendTap(const PageRequest &request, const QString &text);
    // The text a page says when it would say nothing; the log line of the
    // page then tells so.
    QString saysEmptyPageText();

    ModemPager m_numeric;
    SmsModem m_sms;
    ModemManagerSms m_modemManager;
    TapPager m_tap;
    // Ties the parts of one long SMS together. A phone joins parts by
    // sender and reference, so two messages in a row must not share one;
    // it starts at a random value so a restarted program does not reuse the
    // reference of the message it sent just before.
    quint8 m_reference;
    bool m_busy = false;
    QString m_note; // what the page's log line adds about its text
};
