// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The sender and subject lists, and the VIP list of senders who are paged
// even in quiet hours: text files of one entry per line in the
// settings folder, so that the editor and every check find the same file
// wherever the program was started from. The text is UTF-8; a file that is not
// valid UTF-8 (an old list, or one saved by an editor in another encoding) is
// read as Latin-1 rather than losing its letters.
namespace ListFile {

inline QString senderList() { return QStringLiteral("Sender.dat"); }
inline QString subjectList() { return QStringLiteral("Subject.dat"); }
inline QString vipList() { return QStringLiteral("VIP.dat"); }

// Where the list of that bare name lives.
QString listPath(const QString &fileName);
bool listExists(const QString &fileName);

// Appends the file's entries to `entries`, in file order. A line ends at
// CR LF, at a lone LF or at a lone CR; a last line without a line end is an
// entry, and a line end after the last entry adds none. Raises Failure when the
// file cannot be opened or read; the entries read before then stay appended.
void readList(const QString &fileName, QStringList &entries);

// Replaces the file by the entries, in the given order, each followed by CR LF.
// The file is replaced whole or not at all: on failure (Failure is raised) the
// previous file is left as it was.
void writeList(const QString &fileName, const QStringList &entries);

// Where the editor keeps a list whose changes were not saved when the program
// ended without the user being asked: a file beside the list, offered back
// the next time the list is edited. Its format is the list file's.
inline QString unsavedList(const QString &fileName) { return fileName + QStringLiteral(" (unsaved)"); }

// Writes `entries` as the unsaved copy of the list, whole and with the list
// file's permissions. Raises Failure as writeList does.
void keepUnsaved(const QString &fileName, const QStringList &entries);

// The entries that the bytes of a list file hold, by the rules of readList.
QStringList entriesFromBytes(const QByteArray &bytes);
// The lines of a text by the same rules: what it would read back as.
QStringList linesOf(const QString &text);

} // namespace ListFile
