#pragma once

#include <QByteArray>

// Finds where a POP3 reply ends in the bytes received so far, without a
// socket: the session appends what arrives to its buffer and asks again. A
// single-line reply ends at its first CR LF; a multi-line reply at CR LF "."
// CR LF, or at the end of its status line when that is an error ("-ERR").
// Each byte is searched once, however the reply is cut into pieces.
class Pop3ReplyScanner final
{
public:
    // Starts on a new reply, which begins at the start of the buffer.
    void reset(bool multiLine);

    // How many bytes at the start of `buffer` make up the reply, or -1 while
    // it is not complete. Between calls (after reset) the buffer may only grow
    // at its end.
    qsizetype replyEnd(const QByteArray &buffer);

    // The reply found is a multi-line command's single "-ERR" line.
    bool errorReply() const { return m_errorReply; }

private:
    // Progress of the reply being scanned: where the next search starts, and
    // where the status line of a multi-line reply ends (-1 while unknown).
    bool m_multiLine = false;
    bool m_errorReply = false;
    qsizetype m_scanFrom = 0;
    qsizetype m_statusLineEnd = -1;
};
