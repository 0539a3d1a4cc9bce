#pragma once

#include "Seams.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

class MessageBoxes;
struct SharedValues;

// Sends a page through the Hayes modem on the port that COMPort names: probes
// it with "AT", has it dial PageSequence, hangs up. The outcome is left in
// ModemFailed; CheckBusy is set for the whole page.
class ModemPager final : public Pager
{
public:
    ModemPager(SharedValues &shared, MessageBoxes &boxes);
    ~ModemPager() override;
    ModemPager(const ModemPager &) = delete;
    ModemPager &operator=(const ModemPager &) = delete;

    void SendPage() override;

private:
    void openPort();
    void closePort();
    void sendCommand(const QByteArray &line);
    void WaitModemOK();
    void MSComm1_OnComm(QSerialPort::SerialPortError error);

    SharedValues &m_shared;
    MessageBoxes &m_boxes;
    QSerialPort MSComm1;
    QString m_device;
};
