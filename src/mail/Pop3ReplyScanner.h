// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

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
    // Starts on a new reply, which begins at the start of the buffer. With
    // `headersOnly` (a multi-line reply holding a whole message), the scanner
    // also notes where the header block ends, so that the body can be dropped
    // as it arrives (discardBody).
    void reset(bool multiLine, bool headersOnly = false);

    // How many bytes at the start of `buffer` make up the reply, or -1 while
    // it is not complete. Between calls (after reset) the buffer may only grow
    // at its end.
    qsizetype replyEnd(const QByteArray &buffer);

    // The reply found is a multi-line command's single "-ERR" line.
    bool errorReply() const { return m_errorReply; }

    // Headers only: the end of the status line and header block, just past
    // the empty line that ends it; -1 while not seen.
    qsizetype headerEnd() const { return m_headerEnd; }
    // Headers only, after replyEnd found no end: removes the body bytes
    // already searched from `buffer`, keeping the header block and the last
    // few bytes, which may begin the terminator. Later calls go on as if
    // nothing had been removed. Returns how many bytes were removed.
    qsizetype discardBody(QByteArray &buffer);

private:
    // Progress of the reply being scanned: where the next search starts, and
    // where the status line of a multi-line reply ends (-1 while unknown).
    bool m_multiLine = false;
    bool m_headersOnly = false;
    bool m_errorReply = false;
    qsizetype m_scanFrom = 0;
    qsizetype m_statusLineEnd = -1;
    qsizetype m_headerScanFrom = 0;
    qsizetype m_headerEnd = -1;
};
