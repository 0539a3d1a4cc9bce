// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "PtyDevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

// A GSM modem on the far side of a pseudo-terminal, speaking the dialogue of
// a real one byte for byte: it echoes what it gets (until ATE0), answers with
// <CR><LF>-framed lines, asks for a message with "> " and no line break,
// reads the message's hexadecimal text up to Ctrl-Z (Escape cancels it) and
// answers "+CMGS: <reference>" and OK. The SIM may ask for a PIN; the
// network registration is what the test sets. It records every byte it gets.
//
// It keeps a store of received messages, as PDUs in hexadecimal (service
// centre field first) that the test gives, and answers AT+CMGL, AT+CMGR and
// AT+CMGD in PDU mode over it (+CMS ERROR: 321 for an empty index), AT+CNMI
// with OK; a message can arrive during any command, announced by +CMTI.
//
// Its SIM counts the wrong PINs as a card does: three tries at first, one
// less for each wrong PIN, and at none it asks for its PUK and takes no PIN
// at all. It tells the tries left the way the test chooses: AT+CPINR, or one
// maker's own command (answering every other one with ERROR), or not at all.
class PtyGsmModem final : public QObject
{
    Q_OBJECT
public:
    // Where an unsolicited line goes in the answer to a command.
    enum class Moment {
        AfterEcho,   // before anything else of the answer (for AT+CMGS: just before the prompt)
        AfterPdu,    // for AT+CMGS: between the message's Ctrl-Z and +CMGS
        BeforeFinal, // between the information line and the final result
    };

    // Where the modem tells how many tries the SIM has left for its PIN.
    enum class PinCounter {
        Standard,  // AT+CPINR (3GPP TS 27.007)
        Huawei,    // AT^CPIN?
        Quectel,   // AT+QPINC?
        Sierra,    // AT+CPINC?
        Telit,     // AT#PCT
        Zte,       // AT+ZPINPUK=?
        SimCom,    // AT+SPIC
        Ublox,     // AT+UPINCNT
        Cinterion, // AT^SPIC
        None,      // nowhere
    };

    explicit PtyGsmModem(QObject *parent = nullptr);

    // False when no pseudo-terminal could be had; errorString says why.
    bool isValid() const { return m_device.isOpen(); }
    QString errorString() const { return m_device.errorString(); }
    QString devicePath() const { return m_device.devicePath(); }

    void setEcho(bool on) { m_echo = on; }
    // The SIM asks for this PIN until it is given; a wrong one gets
    // +CME ERROR: 16 and costs a try, and the last wrong one blocks the card
    // (SIM PUK).
    void setPin(const QByteArray &pin);
    // The tries the SIM has left for its PIN (3 at first).
    void setPinTriesLeft(int tries) { m_pinTries = tries; }
    int pinTriesLeft() const { return m_pinTries; }
    // The wrong PINs the SIM has counted.
    int wrongPins() const { return m_wrongPins; }
    void setPinCounter(PinCounter counter) { m_pinCounter = counter; }
    // What AT+CPIN? reports ("SIM PUK", "PH-SIM PIN"...).
    void setSimState(const QByteArray &state) { m_simState = state; }
    // What AT+CIMI answers once the SIM is unlocked: a British SIM's IMSI at first.
    void setImsi(const QByteArray &imsi) { m_imsi = imsi; }
    QByteArray simState() const { return m_simState; }
    // The registration states the next AT+CREG? queries report, one each;
    // the last one stays.
    void setRegistration(const QList<int> &states) { m_registration = states; }
    // The same for AT+CEREG? (LTE). Empty, as at first, is a modem without
    // LTE: it answers ERROR.
    void setEpsRegistration(const QList<int> &states) { m_epsRegistration = states; }
    // Every command that starts with `command` is answered with the line
    // `result` ("+CME ERROR: 13") and nothing else; for AT+CMGS the result
    // comes instead of the prompt.
    void failCommand(const QByteArray &command, const QByteArray &result);
    // The message, once read, is answered with `result` instead of +CMGS.
    void failMessage(const QByteArray &result) { m_messageFailure = result; }
    // Forgets what failCommand and failMessage set: it works again.
    void clearFailures()
    {
        m_failures.clear();
        m_messageFailure.clear();
    }
    // Every command that starts with `command` is echoed and never answered.
    void ignoreCommand(const QByteArray &command) { m_ignored.append(command.toUpper()); }
    // Sends nothing at all, not even the echo.
    void setSilent(bool silent) { m_silent = silent; }
    // Closes the line as soon as the first bytes of a message arrive.
    void hangUpDuringMessage() { m_hangUpDuringMessage = true; }
    // Puts `bytes` (a whole unsolicited line with its framing, or any
    // bytes) at `moment` of the answer to every command that starts with `command`.
    void addUnsolicited(const QByteArray &command, Moment moment, const QByteArray &bytes);
    // Writes everything it sends in pieces of at most `bytes`, `gap` apart,
    // so that lines arrive split across writes. 0 writes each answer at once.
    void setPieces(qsizetype bytes, std::chrono::milliseconds gap);

    // Puts a message in the store (`status` 0 received unread, 1 read, 2
    // and 3 kept to send) at the lowest free index from 1, and returns it.
    int storeMessage(const QByteArray &pduHex, int status = 0);
    // The message arrives while the modem answers the next command that
    // starts with `command`: it is stored then, and "+CMTI: "SM",<index>"
    // goes before that answer's final result (for AT+CMGS, between the
    // message's Ctrl-Z and +CMGS), after whatever the answer lists.
    void arriveDuring(const QByteArray &command, const QByteArray &pduHex);
    // Sends "+CMTI: "SM",<index>" now, between commands.
    void announce(int index);
    // Sends `bytes` now, between commands: what a modem still says to an
    // exchange given up, left on the line for whoever opens it next.
    void sayLate(const QByteArray &bytes) { send(bytes); }
    // How many of the bytes it sent the program has not read.
    qsizetype unread() const { return m_device.unreadAtDevice(); }
    // The indexes in the store now, in order.
    QList<int> storedIndexes() const { return m_store.keys(); }

    // Every byte the modem got, in order.
    QByteArray received() const { return m_received; }
    // The command lines it got (without their CR), and the messages' hexadecimal text.
    QList<QByteArray> commands() const { return m_commands; }
    QList<QByteArray> messages() const { return m_messages; }
    // Whether the message prompt is open now.
    bool promptOpen() const { return m_readingMessage; }
    // Whether everything it means to send has been written to the line.
    bool doneSending() const { return m_queue.isEmpty(); }

    // Returns once everything written to the device before the call has
    // reached the modem (false after `limit`); call it before received().
    bool sync(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Closes the modem's side of the line now: the device goes away.
    void hangUp();
    // Whether nobody holds the device open as a serial port now.
    bool isFree() const { return m_device.isFree(); }

Q_SIGNALS:
    void commandReceived(const QByteArray &line);
    void messageReceived(const QByteArray &hex);
    void hungUp();

private:
    struct Injection
    {
        QByteArray command;
        Moment moment;
        QByteArray bytes;
    };
    struct Stored
    {
        QByteArray pdu;
        int status = 0;
    };
    struct Arrival
    {
        QByteArray command;
        QByteArray pdu;
    };
    struct Failure
    {
        QByteArray command;
        QByteArray result;
    };

    void readAvailable(const QByteArray &arrived);
    void take(QByteArrayView bytes);
    void answerCommand(const QByteArray &line);
    void answerMessage();
    QByteArray unsolicited(const QByteArray &command, Moment moment) const;
    QByteArray answer(const QByteArray &command, const QByteArray &information, const QByteArray &final);
    // Stores the messages due to arrive during `command`; their +CMTI lines.
    QByteArray arrivals(const QByteArray &command);
    QByteArray storedAnswer(const QByteArray &upper);
    // The answer to a command that asks for the PIN's tries; none when it is none.
    std::optional<QByteArray> pinCounterAnswer(const QByteArray &upper);
    void send(const QByteArray &bytes);
    void sendPiece();
    void write(const QByteArray &bytes);

    PtyDevice m_device;
    QTimer *m_pieceTimer = nullptr;

    bool m_echo = true;
    bool m_silent = false;
    bool m_hangUpDuringMessage = false;
    QByteArray m_pin;
    QByteArray m_simState = "READY";
    QByteArray m_imsi = "234159876543210";
    int m_wrongPins = 0;
    int m_pinTries = 3;
    PinCounter m_pinCounter = PinCounter::Standard;
    QList<int> m_registration{1};
    QList<int> m_epsRegistration;
    QList<Failure> m_failures;
    QByteArray m_messageFailure;
    QList<QByteArray> m_ignored;
    QList<Injection> m_injections;
    QMap<int, Stored> m_store;
    QList<Arrival> m_arrivals;
    qsizetype m_pieceBytes = 0;
    int m_nextReference = 17;

    QByteArray m_inbox; // the start of a sync mark, perhaps, held back
    bool m_synced = false;
    QByteArray m_received;
    QByteArray m_line;
    bool m_readingMessage = false;
    int m_announcedLength = 0;
    QByteArray m_message;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_messages;
    QByteArray m_queue; // what is still to be written, in pieces
};
