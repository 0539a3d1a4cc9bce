// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QtGlobal>

#include <chrono>

// Every time limit and pause of the program in one place, so that tests can
// shorten them. The defaults are what the running program uses.
struct Timings
{
    std::chrono::milliseconds connectAndGreeting{30'000};
    // Longest silence while a reply is awaited: every arrival of data for it
    // starts this limit again, so a long listing or message on a slow line
    // is not cut off while it keeps coming.
    std::chrono::milliseconds reply{60'000};
    // The most one reply may take in all, however steadily it trickles in.
    std::chrono::milliseconds replyCeiling{600'000};
    std::chrono::milliseconds modemAnswer{30'000};
    std::chrono::milliseconds dialActivation{120'000};
    // Longest wait for one answer of a service on the message bus (NetworkManager).
    std::chrono::milliseconds busReply{25'000};
    // Longest wait for one answer of the keyring (QtKeychain, the Secret Service).
    std::chrono::milliseconds keyringReply{25'000};
    // Longest wait for the user at the keyring's unlock prompt.
    std::chrono::milliseconds keyringPrompt{120'000};
    // Length of one second in pauseFor(); the pauses after a hang-up and after a
    // modem answer are counted in it.
    std::chrono::milliseconds pauseSecond{1'000};
    // Period of the check timer: one tick is one minute of the interval.
    std::chrono::milliseconds checkTick{60'000};
    // The most one reply of the mail server may grow to; 0 keeps the
    // connection's own cap (Pop3Connection::MaxReplyBytes). Only tests lower it, so
    // that a long run of oversized replies stays fast.
    qsizetype replyBytesCap{0};
};
