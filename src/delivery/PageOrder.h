// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "PolicySettings.h"

#include <QString>

// A page the delivery policy asks the caller to send now.
struct PageOrder
{
    enum class Kind {
        First,          // the page for mail that came
        Repeat,         // the same page again: nobody answered it
        Escalation,     // to the second recipient: nobody answered, or the first channel is dead
        Summary,        // what the quiet hours kept, paged when they end
        FloodRemainder, // the messages that came within the flood window or over the hourly limit
    };

    qint64 id = 0;     // this order; the caller reports how it went by it
    qint64 pageId = 0; // the page it belongs to: its own id, or the page repeated or escalated
    Kind kind = Kind::First;
    Recipient recipient;
    // What a text page says, the reply code's request included; empty for a numeric page.
    QString text;
    QString replyCode; // empty when no answer is asked for
    qint64 messages = 1; // the matching messages it pages for

    friend bool operator==(const PageOrder &, const PageOrder &) = default;
};

// "first page", "repeat", … as a log line and Last Checks name them.
QString pageOrderKindWords(PageOrder::Kind kind);
