// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ListFile.h"

#include "Failure.h"
#include "SafeFile.h"
#include "SettingsStore.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLists, "korvelle.lists")

namespace ListFile {

namespace {

QString decodeFile(const QByteArray &bytes, const QString &path)
{
    bool utf8Valid = true;
    QString text = utf8OrLatin1(bytes, &utf8Valid);
    if (!utf8Valid)
        qCInfo(lcLists).noquote() << path << "is not UTF-8; read as Latin-1";
    return text;
}

// Splits text at CR LF, lone LF and lone CR. With `complete`, a last line
// without a line end counts; otherwise it is dropped as cut off.
QStringList splitLines(const QString &text, bool complete)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (complete && start < n)
        lines.append(text.mid(start));
    return lines;
}

QByteArray bytesOf(const QStringList &entries)
{
    QByteArray bytes;
    // Readers skip one leading byte-order mark; a first entry that itself
    // starts with U+FEFF would lose it without a mark in front.
    if (!entries.isEmpty() && entries.first().startsWith(QChar(0xFEFF)))
        bytes += "\xEF\xBB\xBF";
    for (const QString &entry : entries) {
        bytes += entry.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

QString listPath(const QString &fileName)
{
    return SettingsStore::folderPath() + QLatin1Char('/') + fileName;
}

bool listExists(const QString &fileName)
{
    return QFileInfo::exists(listPath(fileName));
}

QStringList entriesFromBytes(const QByteArray &bytes)
{
    return splitLines(utf8OrLatin1(bytes), true);
}

QStringList linesOf(const QString &text)
{
    return splitLines(text, true);
}

void readList(const QString &fileName, QStringList &entries)
{
    const QString path = listPath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(Failure::FileAccess, QStringLiteral("Cannot open ") + path + QLatin1String(": ")
                                               + file.errorString());

    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            // Only whole lines were read before the failure.
            const QString error = file.errorString();
            file.close();
            entries.append(splitLines(decodeFile(bytes, path), false));
            throw Failure(Failure::FileAccess, QStringLiteral("Cannot read ") + path + QLatin1String(": ") + error);
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    file.close();
    entries.append(splitLines(decodeFile(bytes, path), true));
}

namespace {

// The entries written whole to `path`, with the permissions of the file at
// `modeOf` where one is named and there.
void writeEntries(const QString &path, const QStringList &entries, const QString &modeOf = QString())
{
    const QString folder = QFileInfo(path).absolutePath();
    // The folder also holds the settings with the mail password. A folder that
    // cannot be made shows up as the write failing below.
    if (!QFileInfo::exists(folder))
        makeOwnerOnlyFolder(folder);
    const QByteArray bytes = bytesOf(entries);
    const QString error = modeOf.isEmpty() ? writeWholeFile(path, bytes) : writeWholeFileModeOf(path, bytes, modeOf);
    if (!error.isEmpty())
        throw Failure(Failure::FileAccess, QStringLiteral("Cannot write ") + path + QLatin1String(": ") + error);
}

} // namespace

void writeList(const QString &fileName, const QStringList &entries)
{
    writeEntries(listPath(fileName), entries);
}

void keepUnsaved(const QString &fileName, const QStringList &entries)
{
    writeEntries(listPath(unsavedList(fileName)), entries, listPath(fileName));
}

} // namespace ListFile
