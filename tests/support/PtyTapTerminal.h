// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "PtyDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

// A paging service on the far side of a pseudo-terminal: the Hayes modem the
// program dials (it answers AT and ATH with OK and the dial with CONNECT, or
// with BUSY and the like), and behind it, once connected, a TAP paging
// terminal. The terminal prompts "ID=" at a CR, checks the logon and its
// password, says "110 1.8" and ACK, gives the go-ahead and checks the
// checksum of every block (a wrong one gets NAK); the script makes it
// misbehave on demand. It records every byte it got and the pages it took.
//
// A page is one transaction of two fields, the pager ID and the text, each
// ended by CR, in one block or several: a block ends with ETX after the
// transaction's last field, with ETB after a field when more fields follow,
// or with US inside a field that goes on in the next block (TAP 1.8). Any
// other shape of transaction (a third field, a pager ID repeated) is refused
// with "515 Message format error" and RS.
//
// Parity on a pty: the program sets its port to 7 data bits and even parity,
// and QSerialPort reports those back, but the Linux pty driver forces CS8
// and clears PARENB whatever is asked (measured: tcgetattr on the device
// afterwards shows CS8 without PARENB, and all 256 byte values pass both
// ways unchanged). Nothing strips or adds an eighth bit, so this terminal
// counts every byte with bit 7 set (eightBitBytes) instead of relying on
// the line: a program that let one through would go unnoticed here and
// garble a real 7-bit line.
class PtyTapTerminal final : public QObject
{
    Q_OBJECT
public:
    enum class DialAnswer { Connect, Busy, NoCarrier, NoDialTone, NoAnswer, Silence };

    struct Script
    {
        DialAnswer dial = DialAnswer::Connect;
        QByteArray connectLine = "CONNECT 1200";
        // The password the logon must carry ("" for none); any other logon
        // is refused with ESC EOT and the line dropped.
        QByteArray password;
        bool promptForId = true; // false: the terminal never prompts
        int crsBeforePrompt = 1; // the prompt comes at this CR
        int nakLogons = 0;       // the first n logons get NAK
        bool goAhead = true;     // false: silence after the logon's ACK
        // Lines sent before the ACK of the logon, after "110 1.8".
        QList<QByteArray> logonMessages;
        // Lines sent with the answer to every block that completes a page.
        QList<QByteArray> pageMessages;
        int nakBlocks = 0; // the first n blocks that arrive get NAK, resent ones included
        // What happens at the block of this number (1 for the first to arrive).
        std::optional<int> refuseBlock;     // "refusalLine" and RS
        std::optional<int> disconnectBlock; // "refusalLine", ESC EOT, the line dropped
        std::optional<int> hangUpInBlock;   // the line drops as the block comes in
        std::optional<int> silentBlock;     // no answer at all
        std::optional<int> closeInBlock;    // the device goes away as the block comes in (unplugged)
        QByteArray refusalLine = "511 Invalid pager ID";
        // Pager IDs it has no subscriber for: their blocks are refused with
        // "511 Invalid pager ID" and RS.
        QList<QByteArray> unknownPagerIds;
        // false: a block that ends inside a field (US) is refused with RS, as
        // by a terminal that takes a page in one block only.
        bool continuedFields = true;
        bool answerLogoff = true;
        // Sets bit 7 of every byte sent to even parity, as an 8-bit port
        // reading a 7E1 line would see it.
        bool parityOnReplies = false;
    };

    struct Page
    {
        QByteArray pagerId;
        QByteArray text;
        friend bool operator==(const Page &, const Page &) = default;
    };

    explicit PtyTapTerminal(QObject *parent = nullptr);

    bool isValid() const { return m_device.isOpen(); }
    QString errorString() const { return m_device.errorString(); }
    QString devicePath() const { return m_device.devicePath(); }

    void setScript(const Script &script) { m_script = script; }
    // The silence around "+++" that takes the modem back to its commands.
    void setEscapeGuard(std::chrono::milliseconds guard) { m_escapeGuard = guard; }

    QByteArray received() const { return m_received; }
    QByteArray sent() const { return m_sent; }
    QList<QByteArray> commands() const { return m_commands; } // AT command lines, without CR
    QList<QByteArray> logons() const { return m_logons; }     // as received, CR included
    QList<QByteArray> blocks() const { return m_blocks; }     // every block as received, resent ones too
    QList<Page> pages() const { return m_pages; }             // the pages it took
    int crsOnline() const { return m_crs; }
    int escapes() const { return m_escapes; } // "+++" taken with its guard times
    int eightBitBytes() const { return m_eightBit; }
    bool loggedOff() const { return m_loggedOff; }

    // Returns once everything written to the device before the call has
    // reached the terminal.
    bool sync(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    enum class State { Command, AwaitingPrompt, Logon, Blocks };

    void readAvailable(const QByteArray &arrived);
    void take(char c);
    void commandLine(const QByteArray &line);
    void logonLine(const QByteArray &line);
    void blockByte(char c);
    void blockComplete(const QByteArray &block);
    void refuseTransaction(const QByteArray &line);
    void dropLine();
    void closeDevice();
    void send(const QByteArray &bytes);

    PtyDevice m_device;
    QTimer *m_escapeTimer = nullptr;
    Script m_script;
    std::chrono::milliseconds m_escapeGuard{50};

    State m_state = State::Command;
    QByteArray m_unread; // may end in the start of a sync mark
    bool m_synced = false;
    QByteArray m_line;
    QByteArray m_block;
    // The fields of the transaction so far, and whether the last one goes on
    // in the next block.
    QList<QByteArray> m_fields;
    bool m_fieldGoesOn = false;
    int m_blocksSeen = 0;
    int m_naksLeft = 0;
    int m_logonNaksLeft = 0;
    int m_crs = 0;
    QElapsedTimer m_sinceByte;
    int m_pluses = 0;
    bool m_plusesAfterSilence = false;

    QByteArray m_received;
    QByteArray m_sent;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_logons;
    QList<QByteArray> m_blocks;
    QList<Page> m_pages;
    int m_escapes = 0;
    int m_eightBit = 0;
    bool m_loggedOff = false;
};
