#pragma once

#include "Seams.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

struct Timings;

// Sends a page through the Hayes modem on a serial port: probes it with "AT",
// has it dial the paging sequence, hangs up. Shows nothing and changes no
// shared state: how the page ended is its return value.
class ModemPager final : public Pager
{
public:
    // `timings` is read at each page, so it must outlive the pager.
    explicit ModemPager(const Timings &timings);
    ~ModemPager() override;
    ModemPager(const ModemPager &) = delete;
    ModemPager &operator=(const ModemPager &) = delete;

    PageOutcome SendPage(const QString &sequence, const ModemPort &port) override;

private:
    void openPort(const ModemPort &port);
    void closePort();
    void sendCommand(const QByteArray &line);
    void WaitModemOK();
    void MSComm1_OnComm(QSerialPort::SerialPortError error);
    // Keeps the first failure of a page: what follows it is its consequence.
    void fail(PageOutcome outcome);

    const Timings &m_timings;
    QSerialPort MSComm1;
    QString m_device;
    bool m_failed = false;
    PageOutcome m_outcome;
};
