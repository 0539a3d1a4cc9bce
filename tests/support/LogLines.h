// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// Keeps every log line of the categories that start with `prefix` (all of
// them when it is empty) while it lives, all lines in `everything`, and
// passes each on to the handler before it, so the test's own output still
// shows them. Lines may come from any thread; while other threads may still
// log, read them through copy() and text().
//
// Silenced, it keeps no line at all and stops the lines of its categories,
// which only onLine sees; lines of other categories still pass on. For a long
// run that would write thousands of lines and must not grow with them.
class LogLines final
{
public:
    enum class Mode { Keep, Silence };

    struct Entry
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    explicit LogLines(const char *prefix = "", Mode mode = Mode::Keep)
        : m_prefix(prefix), m_mode(mode), m_outer(s_current)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogLines::keep);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = m_outer;
    }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    // The lines of the chosen categories written at one of `levels` (at any
    // when none is named), and in the category `category` itself when one is.
    QStringList at(const QList<QtMsgType> &levels, QByteArrayView category = {}) const
    {
        const QMutexLocker lock(&m_mutex);
        QStringList texts;
        for (const Entry &entry : entries) {
            if ((levels.isEmpty() || levels.contains(entry.type)) && (category.isEmpty() || entry.category == category))
                texts.append(entry.text);
        }
        return texts;
    }
    // How many lines of the chosen categories hold `part`.
    int count(const QString &part) const
    {
        const QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    // The lines of the chosen categories so far, and the same as one text.
    QStringList copy() const
    {
        const QMutexLocker lock(&m_mutex);
        return lines;
    }
    QString text() const { return copy().join(QLatin1Char('\n')); }
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        lines.clear();
        entries.clear();
        everything.clear();
    }

    QStringList lines;      // of the chosen categories
    QList<Entry> entries;   // the same lines with their level and category
    QStringList everything; // of every category
    // Runs for each line of the chosen categories as it comes, on the thread
    // that logs it.
    std::function<void(const Entry &)> onLine;

private:
    // Every capture alive takes the line, the innermost first; then the
    // handler from before the outermost one, unless a capture silenced it.
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const QByteArrayView category(context.category ? context.category : "");
        QtMessageHandler before = nullptr;
        bool silenced = false;
        for (LogLines *self = s_current; self; self = self->m_outer) {
            silenced = self->take(type, category, text) || silenced;
            before = self->m_previous;
        }
        if (before && !silenced)
            before(type, context, text);
    }

    // Whether the line is one this capture silences.
    bool take(QtMsgType type, QByteArrayView category, const QString &text)
    {
        const bool chosen = category.startsWith(QByteArrayView(m_prefix));
        if (m_mode == Mode::Keep) {
            const QMutexLocker lock(&m_mutex);
            everything.append(text);
            if (chosen) {
                lines.append(text);
                entries.append({type, category.toByteArray(), text});
            }
        }
        if (chosen && onLine)
            onLine({type, category.toByteArray(), text});
        return chosen && m_mode == Mode::Silence;
    }

    static inline LogLines *s_current = nullptr;
    const char *m_prefix;
    Mode m_mode;
    LogLines *m_outer; // the capture this one sits inside, if any
    mutable QMutex m_mutex;
    QtMessageHandler m_previous = nullptr;
};
