// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// One thing a GSM modem said in answer to the command under way.
struct AtReplyEvent
{
    enum class Kind {
        Ok,          // final: the command went through
        Error,       // final: a plain ERROR, no reason given
        CmeError,    // final: +CME ERROR, `code` its number (-1 when the modem gave a text)
        CmsError,    // final: +CMS ERROR, the same
        Information, // a line of the answer, `text` the whole line ("+CREG: 0,1")
        Prompt,      // "> ": the modem waits for the message
        LineTooLong, // a line longer than any answer, dropped; `text` its start
        Pdu,         // the hexadecimal line that follows an information line of AT+CMGL or AT+CMGR
        NewMessage,  // unsolicited +CMTI: a message arrived; `code` its index (-1 unreadable), `text` the line
    };
    Kind kind = Kind::Ok;
    int code = -1;
    QByteArray text;

    bool isFinal() const { return kind == Kind::Ok || kind == Kind::Error || kind == Kind::CmeError || kind == Kind::CmsError; }
    friend bool operator==(const AtReplyEvent &, const AtReplyEvent &) = default;
};

// Reads a GSM modem's answers (V.250 with the 3GPP TS 27.007 and 27.005
// results) from the bytes it sends, in whatever pieces they come. It is told
// what each command looks like and which information lines answer it; it
// drops the echo of the command, the blank lines and every unsolicited line
// (RING, ^RSSI, an unsolicited +CREG...), which a modem may put between the
// lines of an answer at any point. After the final result, and before the
// first command, it drops everything: nothing then is an answer. The one
// unsolicited line it keeps, at any moment, is +CMTI, which says a message
// has arrived and is stored: whoever reads the modem's messages wants it.
//
// It holds at most one line, of at most `longestLine` bytes, whatever the
// modem sends: a peer that never ends a line cannot make it grow.
class AtReplyReader final
{
public:
    static constexpr qsizetype DefaultLongestLine = 1024;

    explicit AtReplyReader(qsizetype longestLine = DefaultLongestLine);

    // The command just written, as written without its CR (its echo is
    // dropped); `informationPrefix` the start of the lines that answer it
    // ("+CPIN:"), empty when none do, "" too for AT+CIMI, whose answer is a
    // line of digits alone; `prompt` whether a "> " prompt is due;
    // `pduFollows` whether each information line is followed by a message's
    // PDU (AT+CMGL and AT+CMGR in PDU mode).
    void expect(QByteArrayView command, QByteArrayView informationPrefix, bool prompt = false, bool pduFollows = false);

    // Takes the next bytes; returns what they completed, in order.
    QList<AtReplyEvent> read(QByteArrayView bytes);

    // Whether a command's answer is under way (it has had no final result).
    bool awaiting() const { return m_awaiting; }
    // How many bytes of an unfinished line it holds now.
    qsizetype heldBytes() const { return m_line.size(); }

    // Whether `line` is the answer form of an information line with this
    // prefix rather than the unsolicited form of the same name: "+CREG: 0,1"
    // answers AT+CREG?, "+CREG: 1" and "+CREG: 1,"00C3","1A2B"" report a change
    // (and +CEREG the same).
    static bool isAnswerForm(QByteArrayView prefix, QByteArrayView line);
    // The number in the field `index` after an information line's colon
    // ("+CMGS: 12" gives 12 at 0, "+CREG: 0,5" 5 at 1); none when the field
    // is missing or no number.
    static std::optional<int> numberField(QByteArrayView line, int index);
    // The index of a "+CMTI: "SM",3" line, -1 when it names none; nothing
    // when the line is no +CMTI.
    static std::optional<int> newMessageIndex(QByteArrayView line);

private:
    void endLine(QList<AtReplyEvent> &events);
    void takeLine(QByteArrayView line, QList<AtReplyEvent> &events);

    qsizetype m_longestLine;
    QByteArray m_command;
    QByteArray m_prefix;
    bool m_awaiting = false;
    bool m_promptDue = false;
    bool m_pduFollows = false;
    bool m_pduNext = false;
    bool m_digitsAnswer = false; // the answer is a bare line of digits
    QByteArray m_line;
    bool m_lineTooLong = false;
};
