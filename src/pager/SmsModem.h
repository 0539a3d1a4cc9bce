// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "AtReplyReader.h"
#include "IncomingTexts.h"
#include "Settings.h"
#include "SmsModemLimits.h"
#include "SmsModemOutcome.h"
#include "SmsPduPart.h"

#include <QByteArray>
#include <QList>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class SimPinGuard;

// Sends a text page through a GSM or LTE modem on a serial port, in PDU mode
// (3GPP TS 27.005 and 27.007): checks that the modem answers, enters the SIM
// PIN when the card asks for it, checks that the modem is on a network, and
// hands it each part of the message. Shows nothing and changes no shared
// state but the guard's: how the page ended is its return value. The port is
// open only while a page is under way.
//
// A PIN is entered only when the card asks for one, the guard knows of no
// refusal of that PIN by this modem's card, and the card has more than one
// try left where the modem tells (AT+CPINR, or a maker's own form): the last
// try is left to the user. A PIN the card then refuses goes to the guard.
class SmsModem final
{
public:
    // `guard` is shared by everything that enters a PIN and must outlive
    // the modem; none: a guard of its own, for this modem's life.
    explicit SmsModem(const SmsModemLimits &limits = {}, SimPinGuard *guard = nullptr);
    ~SmsModem();
    SmsModem(const SmsModem &) = delete;
    SmsModem &operator=(const SmsModem &) = delete;

    // `simPin` is empty when none is set; the PIN is never logged.
    SmsModemOutcome send(const ModemPort &port, const QString &simPin, const QList<SmsPduPart> &parts);

    // Reads every received message in the modem's store (AT+CMGL=4) and the
    // ones it announces meanwhile (AT+CMGR), and deletes each one read,
    // readable or not, so the store never fills. Sets the modem to store
    // what arrives and announce it with +CMTI. Needs no network, only the
    // SIM unlocked; messages the user stored to send are left alone. With
    // `simNetwork`, asks the SIM's IMSI too (AT+CIMI), for its network.
    IncomingTexts readAll(const ModemPort &port, const QString &simPin, bool simNetwork = false);

private:
    // What the modem answered to one command.
    struct Answer
    {
        std::optional<SmsModemOutcome> broken; // the command could not be written
        std::optional<AtReplyEvent> final;
        QList<QByteArray> information;
        QList<QByteArray> pdus; // for each information line, the PDU that followed it, if any
        bool prompt = false;
    };
    using Step = std::optional<SmsModemOutcome>; // a failure, or nothing when the step went through

    // Nothing of an exchange before is left: the port's name, its events, the reader.
    void resetFor(const ModemPort &port);
    Step openPort(const ModemPort &port);
    void closePort();
    // `shown` is what the log says was written.
    Step write(const QByteArray &bytes, const QString &shown);
    // Writes `line` and a CR, and waits for the final result or the prompt.
    Answer command(const QByteArray &line, QByteArrayView informationPrefix, std::chrono::milliseconds limit,
                   bool promptDue = false, bool secret = false, bool pduFollows = false);
    Answer await(std::chrono::milliseconds limit, bool untilPrompt, bool secret);
    Step probe();
    Step unlockSim(const QString &pin);
    // How many tries the card has left for its PIN, where the modem tells.
    std::optional<int> pinTriesLeft();
    // The PIN went to the card and was not taken.
    void pinRefused(const Answer &entered, const QString &pin, SmsModemOutcome &failure);
    Step checkRegistration();
    // The steps every exchange starts with: a PIN that can be given, the
    // port, the modem's answer, the SIM.
    Step start(const ModemPort &port, const QString &simPin);
    void readStored(int index, int status, const QByteArray &pdu, IncomingTexts &texts);
    bool deleteStored(int index);
    Step sendPart(const SmsPduPart &part, int number, int count, SmsModemOutcome &progress);
    // The failure an answer without a good final result stands for; `what`
    // names the command for the user ("the PIN", "AT+CMGF=0").
    SmsModemOutcome failureOf(const Answer &answer, const QString &what) const;
    SmsModemOutcome portLost() const;
    void onPortError(QSerialPort::SerialPortError error);
    void noteNewMessage(int index);

    SmsModemLimits m_limits;
    std::unique_ptr<SimPinGuard> m_ownGuard;
    SimPinGuard &m_guard;
    QSerialPort m_port;
    AtReplyReader m_reader;
    QString m_device;
    int m_lostEvent = 0; // the event code of the port's failure, 0 while it works
    bool m_promptOpen = false;
    QList<int> m_announced; // +CMTI indexes heard in this exchange, each once, in order
    QList<int> m_heard;     // every +CMTI index heard, in order: a deleted index is used again
};

// The outcome of a page whose SIM PIN the program did not enter because the
// card refused it before (`refusal`: how, in a few words)...
SmsModemOutcome pinRefusedBefore(const QString &refusal);
// ... or because the card has `triesLeft` (0 or 1) tries left for it.
SmsModemOutcome pinLeftToTheUser(int triesLeft);
