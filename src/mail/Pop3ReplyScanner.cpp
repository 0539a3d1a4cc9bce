// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Pop3ReplyScanner.h"

#include <algorithm>

void Pop3ReplyScanner::reset(bool multiLine, bool headersOnly)
{
    m_multiLine = multiLine;
    m_headersOnly = multiLine && headersOnly;
    m_headerScanFrom = 0;
    m_headerEnd = -1;
    m_errorReply = false;
    m_scanFrom = 0;
    m_statusLineEnd = -1;
}

qsizetype Pop3ReplyScanner::replyEnd(const QByteArray &buffer)
{
    const qsizetype size = buffer.size();
    qsizetype end = -1;

    if (!m_multiLine || m_statusLineEnd < 0) {
        // The first CR LF: the end of a single-line reply, or of the status line.
        const qsizetype lineEnd = buffer.indexOf("\r\n", m_scanFrom);
        if (lineEnd < 0) {
            m_scanFrom = std::max<qsizetype>(0, size - 1);
            return -1;
        }
        if (!m_multiLine) {
            end = lineEnd + 2;
        } else if (lineEnd >= 4 && qstrnicmp(buffer.constData(), "-ERR", 4) == 0) {
            end = lineEnd + 2;
            m_errorReply = true;
        } else {
            m_statusLineEnd = lineEnd + 2;
            m_scanFrom = lineEnd; // the terminator may begin with this very CR LF
        }
    }
    if (end < 0) {
        const qsizetype terminator = buffer.indexOf("\r\n.\r\n", m_scanFrom);
        if (terminator < 0) {
            m_scanFrom = std::max(m_statusLineEnd - 2, size - 4);
            if (m_headersOnly && m_headerEnd < 0) {
                // The empty line may follow the status line at once: no headers.
                const qsizetype blank = buffer.indexOf("\r\n\r\n", std::max(m_statusLineEnd - 2, m_headerScanFrom));
                if (blank >= 0)
                    m_headerEnd = blank + 4;
                else
                    m_headerScanFrom = std::max(m_statusLineEnd - 2, size - 3);
            }
            return -1;
        }
        end = terminator + 5;
        if (m_headersOnly && m_headerEnd < 0) {
            const qsizetype blank = buffer.indexOf("\r\n\r\n", std::max(m_statusLineEnd - 2, m_headerScanFrom));
            if (blank >= 0 && blank + 4 <= end)
                m_headerEnd = blank + 4;
        }
    }
    m_scanFrom = 0;
    return end;
}

qsizetype Pop3ReplyScanner::discardBody(QByteArray &buffer)
{
    // Every position before m_scanFrom has been searched for the terminator,
    // so the bytes from the header end up to there can go; the search goes on
    // from the header end, never across the seam into the header block.
    if (!m_headersOnly || m_headerEnd < 0 || m_scanFrom <= m_headerEnd)
        return 0;
    const qsizetype removed = m_scanFrom - m_headerEnd;
    buffer.remove(m_headerEnd, removed);
    m_scanFrom = m_headerEnd;
    return removed;
}
