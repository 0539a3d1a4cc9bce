// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "HeaderReader.h"

namespace {

using WaitEnd = Pop3Connection::WaitEnd;
using ReplyMode = Pop3Connection::ReplyMode;

// A refusal that says the message may be read later (RFC 2449 and 3206
// response codes): the server is busy with it, or with itself.
bool temporaryRefusal(const QString &reply)
{
    const QStringView rest = QStringView(reply).sliced(std::min<qsizetype>(reply.size(), 4)).trimmed();
    return rest.startsWith(u"[SYS/TEMP", Qt::CaseInsensitive) || rest.startsWith(u"[IN-USE", Qt::CaseInsensitive);
}

QString top(qint64 n)
{
    return QLatin1String("TOP ") + QString::number(n) + QLatin1String(" 0");
}

QString retr(qint64 n)
{
    return QLatin1String("RETR ") + QString::number(n);
}

} // namespace

HeaderReader::HeaderReader(Pop3Connection &connection, const NewMessages &messages, bool pipelining)
    : m_connection(connection), m_messages(messages), m_pipeliningAllowed(pipelining)
{
}

bool HeaderReader::hasNext() const
{
    return !m_ended && m_index < m_messages.size();
}

bool HeaderReader::start()
{
    m_started = true;
    m_useTop = m_connection.offersTop();
    if (m_connection.abandoned())
        return false;
    // Without TOP each message is read whole, one at a time, its body dropped.
    m_pipelined = m_useTop && m_pipeliningAllowed && m_connection.offersPipelining();
    m_window = m_pipelined ? FirstWindow : 1;
    m_sending = m_useTop;
    return true;
}

HeaderRead HeaderReader::next()
{
    if (!m_started && !start()) {
        m_ended = true;
        return abandoned(0, m_connection.pendingReplies());
    }
    const qint64 total = m_messages.size();
    const qint64 n = m_messages.at(m_index);
    // Replies are handed over strictly in order, each as if its TOP had been
    // sent alone; the window only decides how many are asked for ahead.
    while (m_sending && m_sent < total && m_sent - m_index < m_window) {
        m_sending = m_connection.send(top(m_messages.at(m_sent)), ReplyMode::MultiLine);
        if (m_sending)
            ++m_sent;
    }
    const qsizetype owed = m_connection.pendingReplies();
    WaitEnd end;
    if (!m_useTop)
        end = m_connection.command(retr(n), ReplyMode::HeadersOnly);
    else
        // A TOP that could not be sent ahead fails now as it would have alone.
        end = m_index < m_sent ? m_connection.awaitNextReply() : m_connection.command(top(n), ReplyMode::MultiLine);
    ++m_index;
    if (m_pipelined && (end == WaitEnd::Complete || end == WaitEnd::ErrorReply))
        ++m_window; // the line keeps up: its reply's slot and one more

    HeaderRead read;
    read.message = n;
    read.end = end;
    switch (end) {
    case WaitEnd::Complete:
        read.kind = HeaderRead::Kind::Headers;
        read.reply = m_connection.replyText();
        return read;
    case WaitEnd::ErrorReply:
        read.kind = HeaderRead::Kind::Unreadable;
        read.reply = m_connection.replyText();
        read.description = m_connection.waitEndDescription();
        read.temporary = temporaryRefusal(read.reply);
        return read;
    case WaitEnd::TimedOut:
    case WaitEnd::ConnectionLost:
    case WaitEnd::TooLarge:
    case WaitEnd::NotSent:
        break;
    }
    m_ended = true;
    return abandoned(n, owed);
}

HeaderRead HeaderReader::abandoned(qint64 message, qsizetype owed) const
{
    HeaderRead read;
    read.kind = HeaderRead::Kind::Abandoned;
    read.message = message;
    read.description = m_connection.waitEndDescription();
    read.end = m_connection.lastWaitEnd();
    read.severalOwed = m_pipelined && owed > 1;
    return read;
}
