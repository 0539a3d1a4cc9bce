// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArrayView>
#include <QString>

// The result codes of a Hayes modem (ITU-T V.250) that end a dial command,
// by the number it sends in their place under ATV0.
namespace ModemResultCode {
constexpr int Ok = 0;
constexpr int NoCarrier = 3;
constexpr int Error = 4;
constexpr int NoDialTone = 6;
constexpr int Busy = 7;
constexpr int NoAnswer = 8;
} // namespace ModemResultCode

// The name the modem gives a code under ATV1 ("BUSY" for 7), "" for a code
// not listed above.
QString modemResultName(int code);

// What a failing code means to the user, as a clause ("the paging service was
// busy"), "" for OK and for a code not listed above.
QString modemResultMeaning(int code);

// The code a whole line from the modem stands for, its CR and LF taken off:
// "BUSY" or "7" give 7; -1 for any other line, an echoed command included.
int modemResultOfLine(QByteArrayView line);
