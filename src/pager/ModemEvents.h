// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QSerialPort>

// The event code that reports a port error to the user as "Modem Error - <code>",
// 1001 or above for every error the port can report while it is open; 0 for
// NoError, which is no error at all.
int modemEventCode(QSerialPort::SerialPortError error);
