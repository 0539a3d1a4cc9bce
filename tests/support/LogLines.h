// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps every log line of the categories that start with `prefix` while it
// lives (all lines in `everything`), and passes each on to the handler before
// it, so the test's own output still shows them.
class LogLines final
{
public:
    explicit LogLines(const char *prefix) : m_prefix(prefix)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogLines::keep);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    QStringList lines;      // of the chosen categories
    QStringList everything; // of every category

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogLines *const self = s_current;
        if (!self)
            return;
        self->everything.append(text);
        if (context.category && QByteArrayView(context.category).startsWith(QByteArrayView(self->m_prefix)))
            self->lines.append(text);
        if (self->m_previous)
            self->m_previous(type, context, text);
    }

    static inline LogLines *s_current = nullptr;
    const char *m_prefix;
    QtMessageHandler m_previous = nullptr;
};
