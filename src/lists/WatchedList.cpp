// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "WatchedList.h"

#include "Failure.h"
#include "ListFile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringList>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcWatchedList, "korvelle.lists.watch", QtInfoMsg)

WatchedList::WatchedList(const QString &fileName)
    : m_fileName(fileName)
{
}

WatchedList::Stamp WatchedList::stampOf(const QString &path)
{
    Stamp stamp;
    stamp.path = path;
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    // Nanoseconds: two saves of the same size within one second still differ.
    stamp.modifiedSeconds = qint64(status.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
    return stamp;
}

void WatchedList::refresh()
{
    // The folder follows XDG_CONFIG_HOME, so the path is taken afresh too.
    const QString path = ListFile::listPath(m_fileName);
    const Stamp stamp = stampOf(path);
    if (m_current && stamp == m_stamp)
        return;

    QStringList entries;
    bool whole = true;
    if (stamp.exists) {
        ++m_reads;
        try {
            ListFile::readList(m_fileName, entries);
        } catch (const Failure &failure) {
            whole = false;
            qCWarning(lcWatchedList).noquote() << "The list" << m_fileName << "could not be read whole ("
                                                      + failure.boxText() + "); using the"
                                               << entries.size() << "entries read before";
        }
    }
    m_matcher.build(entries);
    // Stamped before reading: a change made while it was read shows at the next refresh.
    m_stamp = stamp;
    m_current = whole;
}
