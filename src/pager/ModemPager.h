// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Seams.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <chrono>

struct Timings;

// Sends a page through the Hayes modem on a serial port: probes it with "AT",
// has it dial the paging sequence, hangs up; a dial that fails or goes
// unanswered is aborted first. Shows nothing and changes no shared state: how
// the page ended is its return value.
class ModemPager final : public Pager
{
public:
    // `timings` is read at each page, so it must outlive the pager.
    explicit ModemPager(const Timings &timings);
    ~ModemPager() override;
    ModemPager(const ModemPager &) = delete;
    ModemPager &operator=(const ModemPager &) = delete;

    PageOutcome sendPage(const QString &sequence, const ModemPort &port) override;

private:
    void openPort(const ModemPort &port);
    void closePort();
    enum class Command { Probe, Dial };

    // `handOverLimit` bounds the wait for the port to take the line.
    void sendCommand(const QByteArray &line, std::chrono::milliseconds handOverLimit);
    // Waits for the modem's answer to the command; a failing result code
    // counts only for the dial.
    void waitModemOk(Command command);
    // Stops a dial that failed or went unanswered, and hangs up.
    void abortDial();
    void MSComm1_OnComm(QSerialPort::SerialPortError error);
    // Keeps the first failure of a page: what follows it is its consequence.
    void fail(PageOutcome outcome);

    const Timings &m_timings;
    QSerialPort MSComm1;
    QString m_device;
    bool m_failed = false;
    PageOutcome m_outcome;
};
