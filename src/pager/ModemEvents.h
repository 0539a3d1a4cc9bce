// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QString>

// The event code that reports a port error to the user as "Modem Error - <code>",
// 1001 or above for every error the port can report while it is open; 0 for
// NoError, which is no error at all.
int modemEventCode(QSerialPort::SerialPortError error);

// What a pager does with an error its open port reports: logs it as
// "<what> <device> reported event <code>", closes the port at once (a pty
// whose far side has gone repeats ReadError without pause for as long as it
// stays open, and after an error nothing more is written anyway) and returns
// the event code. 0, and nothing done, for NoError (reported whenever the
// error is cleared) and for a port that is not open (errors while it opens
// belong to the opening).
int closeOnPortError(QSerialPort &port, QSerialPort::SerialPortError error, const QString &what,
                     const QString &device, const QLoggingCategory &(*category)());

// Waits until the port has handed every byte written to it to the line, or
// has closed; false when the deadline passed first. A line that takes the
// bytes more slowly than they come (a full output queue) gets them as it can.
bool handedOver(QSerialPort &port, QDeadlineTimer deadline);
