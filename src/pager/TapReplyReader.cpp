// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TapReplyReader.h"

#include "ModemResultCode.h"
#include "TapBlock.h"

namespace {

using Kind = TapReplyEvent::Kind;

bool isResponseLine(QByteArrayView line)
{
    if (line.size() < 3)
        return false;
    for (qsizetype i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
    }
    return line.size() == 3 || line[3] == ' ';
}

} // namespace

QList<TapReplyEvent> TapReplyReader::read(QByteArrayView bytes)
{
    QList<TapReplyEvent> events;
    for (const char raw : bytes) {
        const char c = char(raw & 0x7f);
        if (m_escape == Escape::Started) {
            m_escape = c == '[' ? Escape::Bracket : Escape::None;
            if (c == TapControl::Eot)
                events.append({Kind::Disconnect, 0, {}});
            continue;
        }
        if (m_escape == Escape::Bracket) {
            m_escape = Escape::None;
            if (c == 'p')
                events.append({Kind::GoAhead, 0, {}});
            continue;
        }

        switch (c) {
        case TapControl::Esc:
            endLine(events);
            m_escape = Escape::Started;
            break;
        case TapControl::Ack:
        case TapControl::Nak:
        case TapControl::Rs:
            endLine(events);
            events.append({c == TapControl::Ack ? Kind::Ack : c == TapControl::Nak ? Kind::Nak : Kind::Refused, 0, {}});
            break;
        case '\r':
        case '\n':
            endLine(events);
            break;
        default:
            if (c < 0x20 || c == 0x7f)
                break;
            if (m_line.size() < kMostLineCharacters)
                m_line.append(c);
            m_tail[0] = m_tail[1];
            m_tail[1] = m_tail[2];
            m_tail[2] = c;
            if (m_tail[0] == 'I' && m_tail[1] == 'D' && m_tail[2] == '=') {
                events.append({Kind::IdPrompt, 0, {}});
                m_line.clear();
                m_tail[0] = m_tail[1] = m_tail[2] = 0;
            }
            break;
        }
    }
    return events;
}

void TapReplyReader::endLine(QList<TapReplyEvent> &events)
{
    m_tail[0] = m_tail[1] = m_tail[2] = 0;
    const QByteArray line = m_line.trimmed();
    m_line.clear();
    if (line.isEmpty())
        return;
    if (isResponseLine(line)) {
        events.append({Kind::Response, line.first(3).toInt(), line});
    } else if (line == "CONNECT" || line.startsWith("CONNECT ")) {
        events.append({Kind::Connect, 0, line.sliced(7).trimmed()});
    } else if (const int code = modemResultOfLine(line); code >= 0) {
        events.append({Kind::ModemResult, code, line});
    } else {
        events.append({Kind::Line, 0, line});
    }
}
