// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Reads the modem's answer to one command from the bytes it sends back, in
// pieces as they come. "OK" anywhere counts, in the echoed command too, as it
// always has. Other results count only as whole lines, the V.250 way:
// "<CR><LF>BUSY<CR><LF>" verbose, "7<CR>" numeric. So an echo holding "BUSY",
// or the digits of a telephone number, is no answer.
class ModemAnswer final
{
public:
    // With `failuresCount` false only OK ends the answer: to a lone "AT" no
    // modem answers otherwise, so a failing result then is left over from
    // before.
    explicit ModemAnswer(bool failuresCount) : m_failuresCount(failuresCount) {}

    // Takes the next bytes; returns the result code (0 for OK) once the
    // answer is complete, and then keeps returning it.
    std::optional<int> read(QByteArrayView bytes);

private:
    void endLine();

    bool m_failuresCount;
    std::optional<int> m_code;
    char m_previous = 0;
    // The line so far, bounded: a line longer than any result is none.
    QByteArray m_line;
    bool m_lineTooLong = false;
};
