// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/types.h>

// Replaces the file at `path` by `bytes`, whole or not at all: the bytes go to
// a temporary file beside it, which takes the file's place only when every
// byte is on the disk. Returns "" on success, otherwise why it failed (the
// old file is then left as it was).
QString writeWholeFile(const QString &path, const QByteArray &bytes);

// writeWholeFile for a file that only its owner may read or write, from its
// first byte on: an existing file is made owner-only before it is replaced
// (a replacement takes the mode of the file it replaces), and a first file is
// created under OwnerOnlyCreation.
QString writeOwnerOnlyFile(const QString &path, const QByteArray &bytes);

// writeOwnerOnlyFile into the settings folder or another that may not exist
// yet: the folder is made first, owner-only, as makeOwnerOnlyFolder makes it.
QString writeOwnerOnlyFileMakingFolder(const QString &path, const QByteArray &bytes);

// writeWholeFile for a file that is to have the permissions of the file at
// `model` from its first byte on; without a file there, as writeWholeFile.
QString writeWholeFileModeOf(const QString &path, const QByteArray &bytes, const QString &model);

// While it lives, files the process creates get no permissions for group or
// others, whatever the umask would give them.
class OwnerOnlyCreation final
{
public:
    OwnerOnlyCreation();
    ~OwnerOnlyCreation();
    OwnerOnlyCreation(const OwnerOnlyCreation &) = delete;
    OwnerOnlyCreation &operator=(const OwnerOnlyCreation &) = delete;

private:
    mode_t m_previous;
};

// Makes the folder (and its parents) when missing, and leaves it readable by
// its owner only, also when it existed with a wider mode: it holds the
// settings with the mail password. False when it cannot be made.
bool makeOwnerOnlyFolder(const QString &path);

// The whole of a file of the program's own that holds a few lines: its bytes,
// or why they could not be had (larger than `mostBytes`, so none of ours;
// unreadable). `exists` false: there is no such file.
struct SmallFileRead
{
    bool exists = false;
    QByteArray bytes;
    QString problem;
};
SmallFileRead readSmallFile(const QString &path, qint64 mostBytes);

// The fields of such a file's lines, separated by spaces: a text
// percent-encoded, "-" for an empty one; a time in UTC to the millisecond,
// "-" for none. A reading is false when the field is neither.
QByteArray textField(const QString &text);
QString textOfField(const QByteArray &field);
QByteArray timeField(const QDateTime &time);
bool readTimeField(const QByteArray &field, QDateTime *time);
