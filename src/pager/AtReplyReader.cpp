// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "AtReplyReader.h"

#include <QByteArrayList>

#include <algorithm>

namespace {

constexpr char kCtrlZ = '\x1a';
constexpr char kEscape = '\x1b';

// Spaces and the PDU's Ctrl-Z or Escape, which some modems echo after it,
// around a line.
QByteArrayView trimmed(QByteArrayView line)
{
    const auto spaceLike = [](char c) { return c == ' ' || c == '\t' || c == kCtrlZ || c == kEscape; };
    while (!line.isEmpty() && spaceLike(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && spaceLike(line.back()))
        line.chop(1);
    return line;
}

bool startsWithNoCase(QByteArrayView line, QByteArrayView prefix)
{
    return line.size() >= prefix.size() && line.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// The number after an error result's colon: -1 when it is a text (a modem
// set to verbose errors) or too long to be a code.
int errorCode(QByteArrayView rest)
{
    const QByteArrayView digits = trimmed(rest);
    if (digits.isEmpty() || digits.size() > 5)
        return -1;
    int code = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        code = code * 10 + (c - '0');
    }
    return code;
}

bool isBareNumber(QByteArrayView field)
{
    field = trimmed(field);
    if (field.isEmpty() || field.size() > 5)
        return false;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isHex(QByteArrayView line)
{
    for (const char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return !line.isEmpty();
}

// An IMSI: at most 15 digits, the country and network codes (5 or 6) at least.
bool isImsi(QByteArrayView line)
{
    return line.size() >= 5 && line.size() <= 15
        && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

AtReplyReader::AtReplyReader(qsizetype longestLine)
    : m_longestLine(std::max<qsizetype>(longestLine, 16))
{
}

void AtReplyReader::expect(QByteArrayView command, QByteArrayView informationPrefix, bool prompt, bool pduFollows)
{
    m_command = trimmed(command).toByteArray();
    m_prefix = informationPrefix.toByteArray();
    m_promptDue = prompt;
    m_pduFollows = pduFollows;
    m_pduNext = false;
    m_digitsAnswer = m_command.compare("AT+CIMI", Qt::CaseInsensitive) == 0;
    m_awaiting = true;
}

std::optional<int> AtReplyReader::newMessageIndex(QByteArrayView line)
{
    line = trimmed(line);
    if (!startsWithNoCase(line, "+CMTI:"))
        return std::nullopt;
    // "+CMTI: <mem>,<index>": the memory is quoted and has no comma.
    const qsizetype comma = line.lastIndexOf(',');
    if (comma < 0 || !isBareNumber(line.sliced(comma + 1)))
        return -1;
    return trimmed(line.sliced(comma + 1)).toInt();
}

bool AtReplyReader::isAnswerForm(QByteArrayView prefix, QByteArrayView line)
{
    if (!startsWithNoCase(line, prefix))
        return false;
    if (prefix.compare("+CREG:", Qt::CaseInsensitive) != 0 && prefix.compare("+CEREG:", Qt::CaseInsensitive) != 0)
        return true;
    // The answer is "<n>,<stat>[,...]": two numbers first. Unsolicited, the
    // modem sends "<stat>" alone or "<stat>,"<lac>",...", a quoted second
    // field (LTE's +CEREG the same, with its tracking area for the LAC).
    const QByteArrayList fields = line.sliced(prefix.size()).toByteArray().split(',');
    return fields.size() >= 2 && isBareNumber(fields.at(0)) && isBareNumber(fields.at(1));
}

std::optional<int> AtReplyReader::numberField(QByteArrayView line, int index)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QByteArrayList fields = line.sliced(colon + 1).toByteArray().split(',');
    if (index >= fields.size())
        return std::nullopt;
    bool ok = false;
    const int value = fields.at(index).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QList<AtReplyEvent> AtReplyReader::read(QByteArrayView bytes)
{
    QList<AtReplyEvent> events;
    for (const char byte : bytes) {
        if (byte == '\r' || byte == '\n') {
            endLine(events);
            continue;
        }
        if (m_lineTooLong)
            continue;
        m_line.append(byte);
        // The prompt ends in no line break: it is whole at its space.
        if (m_promptDue && m_awaiting && m_line == "> ") {
            m_line.clear();
            m_promptDue = false;
            events.append({AtReplyEvent::Kind::Prompt, -1, {}});
            continue;
        }
        if (m_line.size() > m_longestLine) {
            m_lineTooLong = true;
            if (m_awaiting)
                events.append({AtReplyEvent::Kind::LineTooLong, -1, m_line.first(40)});
            m_line.clear();
        }
    }
    return events;
}

void AtReplyReader::endLine(QList<AtReplyEvent> &events)
{
    const bool tooLong = m_lineTooLong;
    m_lineTooLong = false;
    const QByteArray line = m_line;
    m_line.clear();
    if (tooLong)
        return;
    if (const std::optional<int> index = newMessageIndex(line)) {
        events.append({AtReplyEvent::Kind::NewMessage, *index, trimmed(line).toByteArray()});
        return;
    }
    if (m_awaiting)
        takeLine(trimmed(line), events);
}

void AtReplyReader::takeLine(QByteArrayView line, QList<AtReplyEvent> &events)
{
    if (line.isEmpty())
        return;
    if (!m_command.isEmpty() && line.compare(m_command, Qt::CaseInsensitive) == 0)
        return; // the echo

    using Kind = AtReplyEvent::Kind;
    const auto final = [&](Kind kind, int code, QByteArrayView text) {
        events.append({kind, code, text.toByteArray()});
        m_awaiting = false;
        m_promptDue = false;
        m_pduNext = false;
    };
    if (line.compare("OK", Qt::CaseInsensitive) == 0)
        final(Kind::Ok, -1, {});
    else if (line.compare("ERROR", Qt::CaseInsensitive) == 0)
        final(Kind::Error, -1, {});
    else if (startsWithNoCase(line, "+CME ERROR:"))
        final(Kind::CmeError, errorCode(line.sliced(11)), trimmed(line.sliced(11)));
    else if (startsWithNoCase(line, "+CMS ERROR:"))
        final(Kind::CmsError, errorCode(line.sliced(11)), trimmed(line.sliced(11)));
    else if (!m_prefix.isEmpty() && isAnswerForm(m_prefix, line)) {
        events.append({Kind::Information, -1, line.toByteArray()});
        m_pduNext = m_pduFollows;
    } else if (m_digitsAnswer && isImsi(line)) {
        events.append({Kind::Information, -1, line.toByteArray()});
        m_digitsAnswer = false;
    } else if (m_pduNext && isHex(line)) {
        events.append({Kind::Pdu, -1, line.toByteArray()});
        m_pduNext = false;
    }
    // Anything else is unsolicited, or the modem's chatter: not the answer.
}
