// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QtGlobal>

#include <chrono>

// How long a text page through a GSM modem waits for each thing. Every wait
// on the modem has its limit; tests shorten them.
struct SmsModemLimits
{
    // An answer to a command the modem settles alone (AT, AT+CREG?...).
    std::chrono::milliseconds answer{10'000};
    // The answer to the PIN: a SIM takes some seconds to check it.
    std::chrono::milliseconds pinAnswer{20'000};
    // The "> " prompt after AT+CMGS.
    std::chrono::milliseconds prompt{10'000};
    // The +CMGS answer after the message: the network's round trip.
    std::chrono::milliseconds messageSent{60'000};
    // The listing of the messages in the store: a full one is some
    // kilobytes, seconds at 9600 bit/s.
    std::chrono::milliseconds listing{60'000};
    // For the port to take what is written to it.
    std::chrono::milliseconds handOver{10'000};
    // While the modem is still searching for a network (right after the PIN,
    // it always is for some seconds), it is asked again every
    // registrationPoll until this has passed. 0 asks once.
    std::chrono::milliseconds registrationWait{30'000};
    std::chrono::milliseconds registrationPoll{2'000};
    // The longest line an answer may have.
    qsizetype longestLine{1024};
};
