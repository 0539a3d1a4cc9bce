// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemAnswer.h"

#include "ModemResultCode.h"

namespace {

// Longer than the longest result name, "NO DIALTONE".
constexpr qsizetype kLongestResult = 16;

} // namespace

std::optional<int> ModemAnswer::read(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (m_code)
            break;
        if (m_previous == 'O' && byte == 'K') {
            m_code = ModemResultCode::Ok;
            break;
        }
        m_previous = byte;
        if (byte == '\r') {
            endLine();
        } else if (!m_lineTooLong) {
            m_line.append(byte);
            if (m_line.size() > kLongestResult) {
                m_lineTooLong = true;
                m_line.clear();
            }
        }
    }
    return m_code;
}

void ModemAnswer::endLine()
{
    // The LF that ends a verbose result comes after its CR, so it starts the
    // next line as read here.
    QByteArrayView line = m_line;
    while (line.startsWith('\n'))
        line = line.sliced(1);
    while (line.endsWith('\n'))
        line.chop(1);
    const int code = m_lineTooLong ? -1 : modemResultOfLine(line);
    if (code == ModemResultCode::Ok || (code > 0 && m_failuresCount))
        m_code = code;
    m_line.clear();
    m_lineTooLong = false;
}
