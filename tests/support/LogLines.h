// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps every log line of the categories that start with `prefix` (all of
// them when it is empty) while it lives, all lines in `everything`, and
// passes each on to the handler before it, so the test's own output still
// shows them.
class LogLines final
{
public:
    struct Entry
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    explicit LogLines(const char *prefix = "") : m_prefix(prefix)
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

    // The lines of the chosen categories written at one of `levels`, and in
    // the category `category` itself when one is named.
    QStringList at(const QList<QtMsgType> &levels, QByteArrayView category = {}) const
    {
        QStringList texts;
        for (const Entry &entry : entries) {
            if (levels.contains(entry.type) && (category.isEmpty() || entry.category == category))
                texts.append(entry.text);
        }
        return texts;
    }
    // How many lines of the chosen categories hold `part`.
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    void clear()
    {
        lines.clear();
        entries.clear();
        everything.clear();
    }

    QStringList lines;      // of the chosen categories
    QList<Entry> entries;   // the same lines with their level and category
    QStringList everything; // of every category

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogLines *const self = s_current;
        if (!self)
            return;
        self->everything.append(text);
        const QByteArrayView category(context.category ? context.category : "");
        if (category.startsWith(QByteArrayView(self->m_prefix))) {
            self->lines.append(text);
            self->entries.append({type, category.toByteArray(), text});
        }
        if (self->m_previous)
            self->m_previous(type, context, text);
    }

    static inline LogLines *s_current = nullptr;
    const char *m_prefix;
    QtMessageHandler m_previous = nullptr;
};
