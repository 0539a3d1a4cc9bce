// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemResultCode.h"

namespace {

struct Code
{
    int number;
    const char *name;
    const char *meaning;
};

constexpr Code kCodes[] = {
    {ModemResultCode::Ok, "OK", ""},
    {ModemResultCode::NoCarrier, "NO CARRIER", "the paging service did not answer"},
    {ModemResultCode::Error, "ERROR", "the modem refused the paging sequence"},
    {ModemResultCode::NoDialTone, "NO DIALTONE", "the modem heard no dial tone"},
    {ModemResultCode::Busy, "BUSY", "the paging service was busy"},
    {ModemResultCode::NoAnswer, "NO ANSWER", "the paging service did not answer"},
};

const Code *codeNumbered(int number)
{
    for (const Code &code : kCodes) {
        if (code.number == number)
            return &code;
    }
    return nullptr;
}

} // namespace

QString modemResultName(int code)
{
    const Code *known = codeNumbered(code);
    return known ? QString::fromLatin1(known->name) : QString();
}

QString modemResultMeaning(int code)
{
    const Code *known = codeNumbered(code);
    return known ? QString::fromLatin1(known->meaning) : QString();
}

int modemResultOfLine(QByteArrayView line)
{
    // Numeric results are one digit alone on their line; an echoed command
    // starts with "AT", so its digits never stand alone.
    if (line.size() == 1 && line.front() >= '0' && line.front() <= '9') {
        const int number = line.front() - '0';
        return codeNumbered(number) ? number : -1;
    }
    for (const Code &code : kCodes) {
        if (line == QByteArrayView(code.name))
            return code.number;
    }
    return -1;
}
