#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` by `bytes`, whole or not at all: the bytes go to
// a temporary file beside it, which takes the file's place only when every
// byte is on the disk. Returns "" on success, otherwise why it failed (the
// old file is then left as it was).
QString writeWholeFile(const QString &path, const QByteArray &bytes);

// Makes the folder (and its parents) when missing, and leaves it readable by
// its owner only, also when it existed with a wider mode: it holds the
// settings with the mail password. False when it cannot be made.
bool makeOwnerOnlyFolder(const QString &path);
