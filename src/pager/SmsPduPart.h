// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>

// One SMS-SUBMIT as a modem in PDU mode takes it: the hexadecimal text that
// follows the AT+CMGS prompt, and the length AT+CMGS announces, which counts
// the octets after the service centre's address.
struct SmsPduPart
{
    QByteArray hex;     // upper-case hexadecimal, service centre field first
    int tpduLength = 0; // octets of the TPDU alone
};
