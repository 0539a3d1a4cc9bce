// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "NewMessages.h"
#include "Pop3Connection.h"

#include <QString>

// What reading one message's headers gave.
struct HeaderRead
{
    enum class Kind {
        Headers,    // `reply` is the header block (the reply to TOP n 0, or RETR n read for its headers)
        Unreadable, // the server answered "-ERR", in `reply`; later messages may still be read
        Abandoned,  // a wait was given up: nothing more can be read over this connection
    };
    Kind kind = Kind::Abandoned;
    // The message's number; 0 when the wait given up was the one for the
    // server's capabilities, before any message was asked for.
    qint64 message = 0;
    QString reply;
    // Unreadable and Abandoned: how the wait ended, for the log (the
    // connection's waitEndDescription).
    QString description;
    // Unreadable: the refusal says the message may be read later (RFC 2449
    // and 3206 response codes [SYS/TEMP] and [IN-USE]).
    bool temporary = false;
    // How the wait ended; for Abandoned TimedOut, ConnectionLost, TooLarge or NotSent.
    Pop3Connection::WaitEnd end = Pop3Connection::WaitEnd::Complete;
    // Abandoned: the commands were pipelined and more than one reply was owed
    // when the wait began.
    bool severalOwed = false;

    // A stall of the pipeline rather than of the one message: the server
    // lists PIPELINING and fails at it.
    bool pipeliningFailed() const
    {
        return kind == Kind::Abandoned && severalOwed
            && (end == Pop3Connection::WaitEnd::TimedOut || end == Pop3Connection::WaitEnd::ConnectionLost);
    }
};

// Reads the headers of the given messages over the connection, in order, one
// at a time through next(). Headers are read with TOP n 0; a message is read
// whole (RETR, which marks it read on many servers, its body dropped) only
// from a server whose capabilities leave TOP out, one at a time. With
// pipelining, where the server offers it, the TOP commands go out ahead of
// their replies in a window that starts at FirstWindow and grows by one with
// each reply received, up to the messages left: it doubles every round trip,
// while a caller that stops early has asked little ahead. A caller that stops
// calling next() leaves the replies still owed on the connection, where the
// next command (QUIT) reads them unexamined.
class HeaderReader final
{
public:
    static constexpr qint64 FirstWindow = 8;

    // `connection` must outlive the reader.
    HeaderReader(Pop3Connection &connection, const NewMessages &messages, bool pipelining);

    // Whether messages are left to read, and nothing was abandoned.
    bool hasNext() const;
    // The next message's headers, or why there are none. Only while hasNext().
    HeaderRead next();

private:
    // Asks what the server offers, the first time; false when that wait was given up.
    bool start();
    HeaderRead abandoned(qint64 message, qsizetype owed) const;

    Pop3Connection &m_connection;
    const NewMessages m_messages;
    const bool m_pipeliningAllowed;
    bool m_started = false;
    bool m_useTop = true;
    bool m_pipelined = false;
    bool m_sending = false;   // TOP commands may still be sent ahead
    bool m_ended = false;     // a wait was given up
    qint64 m_window = 1;      // how far ahead of the message read TOP commands may go
    qint64 m_index = 0;       // where in the messages the next one read is
    qint64 m_sent = 0;        // where in the messages the next one asked for ahead is
};
