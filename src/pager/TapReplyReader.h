// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// One thing a paging terminal (or the modem in front of it) said.
struct TapReplyEvent
{
    enum class Kind {
        IdPrompt,     // "ID=": the terminal waits for the logon
        Ack,          // ACK: the logon or the block was taken
        Nak,          // NAK: send it again
        Refused,      // RS: the block is refused, sending it again will not help
        Disconnect,   // ESC EOT: the terminal ends the call
        GoAhead,      // ESC "[p": the terminal takes blocks now
        Response,     // a line with a three-digit response code ("211 Page sent"); `code` is the number
        ModemResult,  // a modem result code line ("BUSY", "NO CARRIER"); `code` as in ModemResultCode.h
        Connect,      // the modem's "CONNECT", with its speed in `text` if it gave one
        Line,         // any other line of text, a banner or a message of the terminal's own
    };
    Kind kind;
    int code = 0;
    // The line as received, control characters left out, cut at
    // TapReplyReader::kMostLineCharacters.
    QByteArray text;

    friend bool operator==(const TapReplyEvent &, const TapReplyEvent &) = default;
};

// Reads what a paging terminal sends, in pieces as they come (a reply may be
// split anywhere), into events. Only 7-bit characters travel on the line, so
// the eighth bit is dropped first: a parity bit passed through by a port set
// wrongly does not change what is read. A control character the dialogue does
// not use is dropped; a line longer than any reply is cut, so what is kept
// for one line never grows beyond a fixed size. "ID=" counts at once, with or
// without a line end after it; ACK, NAK and RS count where they come and end
// the line before them.
class TapReplyReader final
{
public:
    static constexpr qsizetype kMostLineCharacters = 160;

    // Takes the next bytes; returns the events they complete, in order.
    QList<TapReplyEvent> read(QByteArrayView bytes);

private:
    void endLine(QList<TapReplyEvent> &events);

    QByteArray m_line;
    enum class Escape { None, Started, Bracket } m_escape = Escape::None;
    // The last three characters of the line, cut or not, to see "ID=".
    char m_tail[3] = {0, 0, 0};
};
