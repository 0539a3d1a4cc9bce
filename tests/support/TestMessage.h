// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds the raw text of one mail message for a test mailbox: header lines in
// the order given, a blank line and a body, lines ended by CR LF.
class TestMessage final
{
public:
    // One header line exactly as given ("Name: value" is up to the caller).
    TestMessage &line(const QByteArray &rawLine)
    {
        m_lines.append(rawLine);
        return *this;
    }
    // "Name: value", the value as UTF-8 bytes (raw, not encoded).
    TestMessage &header(const QByteArray &name, const QString &value)
    {
        return line(name + ": " + value.toUtf8());
    }
    // "Name: value" with the value as the bytes a sender put there (Latin-1,
    // raw UTF-8, an encoded word); a null value writes no line at all.
    TestMessage &rawHeader(const QByteArray &name, const QByteArray &value)
    {
        return value.isNull() ? *this : line(name + ": " + value);
    }
    // The date line most test mail carries.
    TestMessage &dated() { return line("Date: Mon, 1 Jan 2024 10:00:00 +0000"); }
    TestMessage &from(const QString &value) { return header("From", value); }
    TestMessage &resentFrom(const QString &value) { return header("Resent-From", value); }
    TestMessage &subject(const QString &value) { return header("Subject", value); }
    // A subject as one RFC 2047 encoded word in UTF-8, 'B' (base64) or 'Q'.
    TestMessage &encodedSubject(const QString &value, char encoding = 'B')
    {
        return line("Subject: " + encodedWord(value, encoding));
    }
    // A folded header: the first piece on the header's own line, each further
    // piece on a continuation line that begins with a tab.
    TestMessage &folded(const QByteArray &name, const QList<QString> &pieces)
    {
        QByteArray text = name + ":";
        for (qsizetype i = 0; i < pieces.size(); ++i)
            text += (i == 0 ? " " : "\r\n\t") + pieces[i].toUtf8();
        return line(text);
    }
    TestMessage &body(const QByteArray &text)
    {
        m_body = text;
        return *this;
    }

    QByteArray bytes() const
    {
        QByteArray text = headers() + "\r\n" + m_body;
        if (!m_body.endsWith("\r\n"))
            text += "\r\n";
        return text;
    }
    operator QByteArray() const { return bytes(); }
    // The header block alone, as the scripted server takes it: each line
    // ended by CR LF, no blank line and no body.
    QByteArray headers() const
    {
        QByteArray text;
        for (const QByteArray &l : m_lines)
            text += l + "\r\n";
        return text;
    }

    // The header block of a plain piece of mail: a Return-Path (which names
    // no sender), a date, and the sender and the subject as raw bytes, a null
    // one left out.
    static QByteArray plain(const QByteArray &from, const QByteArray &subject)
    {
        return TestMessage()
            .line("Return-Path: <bounce@example.net>")
            .dated()
            .rawHeader("From", from)
            .rawHeader("Subject", subject)
            .headers();
    }

    static QByteArray encodedWord(const QString &text, char encoding = 'B')
    {
        const QByteArray utf8 = text.toUtf8();
        if (encoding == 'B')
            return "=?UTF-8?B?" + utf8.toBase64() + "?=";
        // Q: printable ASCII except "=", "?", "_" and space as is, space as
        // "_", everything else as =XX.
        QByteArray q;
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            if (u == ' ')
                q += '_';
            else if (u > 32 && u < 127 && u != '=' && u != '?' && u != '_')
                q += c;
            else
                q += '=' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        }
        return "=?UTF-8?Q?" + q + "?=";
    }

private:
    QList<QByteArray> m_lines;
    QByteArray m_body = "Nothing to see here.\r\n";
};
