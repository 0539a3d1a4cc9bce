// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemEvents.h"

#include "Wait.h"

namespace {

struct Event
{
    QSerialPort::SerialPortError error;
    int code;
};

// Users quote these numbers when they ask for help, so a code never changes
// its meaning; new errors get new numbers.
constexpr Event kEvents[] = {
    {QSerialPort::ResourceError, 1001},             // the device went away (unplugged)
    {QSerialPort::ReadError, 1002},                 // reading failed; a pty whose far side closed
    {QSerialPort::WriteError, 1003},                // writing failed
    {QSerialPort::UnsupportedOperationError, 1004}, // the device refused a line operation
    {QSerialPort::TimeoutError, 1005},
    {QSerialPort::PermissionError, 1006},
    {QSerialPort::DeviceNotFoundError, 1007},
    {QSerialPort::OpenError, 1008},
    {QSerialPort::NotOpenError, 1009},
    {QSerialPort::UnknownError, 1010},
};

} // namespace

int modemEventCode(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return 0;
    for (const Event &event : kEvents) {
        if (event.error == error)
            return event.code;
    }
    return 1010; // an error this Qt does not name yet counts as unknown
}

int closeOnPortError(QSerialPort &port, QSerialPort::SerialPortError error, const QString &what,
                     const QString &device, const QLoggingCategory &(*category)())
{
    if (error == QSerialPort::NoError || !port.isOpen())
        return 0;
    const int code = modemEventCode(error);
    qCWarning(category).noquote() << what << device << "reported event" << code << "(" << port.errorString() << ")";
    port.close();
    return code;
}

bool handedOver(QSerialPort &port, QDeadlineTimer deadline)
{
    return waitUntil([&port] { return !port.isOpen() || port.bytesToWrite() == 0; }, deadline);
}
