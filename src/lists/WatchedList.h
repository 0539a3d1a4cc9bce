// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "ListMatcher.h"

#include <QString>

#include <sys/types.h>

// One filter list as the checks use it: its matcher, built again only when the
// file has changed since it was last read. A change is a different size,
// modification time, inode or device (a file replaced by a rename, as editors
// and the list editor save it), or the file appearing or going. A list edited
// by hand between two checks is therefore read by the second one; a list left
// alone costs one stat() per check.
class WatchedList final
{
public:
    // The list of that bare name in the settings folder (ListFile::listPath).
    explicit WatchedList(const QString &fileName);

    // Reads the file and builds the matcher when the file changed; otherwise
    // leaves both as they are. A file that cannot be read whole counts with the
    // entries read before the failure, and is read again at the next refresh.
    void refresh();

    const ListMatcher &matcher() const { return m_matcher; }
    // Entries of the last reading; 0 for a missing file.
    qsizetype entryCount() const { return m_matcher.entryCount(); }
    // How many times the file has been read: the cost the watching saves.
    quint64 readCount() const { return m_reads; }

private:
    struct Stamp
    {
        QString path;
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        friend bool operator==(const Stamp &, const Stamp &) = default;
    };
    static Stamp stampOf(const QString &path);

    QString m_fileName;
    bool m_current = false; // m_stamp describes what the matcher was built from
    Stamp m_stamp;
    ListMatcher m_matcher;
    quint64 m_reads = 0;
};
