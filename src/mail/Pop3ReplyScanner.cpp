#include "Pop3ReplyScanner.h"

#include <algorithm>

void Pop3ReplyScanner::reset(bool multiLine)
{
    m_multiLine = multiLine;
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
            return -1;
        }
        end = terminator + 5;
    }
    m_scanFrom = 0;
    return end;
}
