// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A filter list file as the program reads it (UTF-8 or Latin-1, any line
// ends), written back by the list editor's writer and read again, and a
// header matched against it.
//
// Input: byte 0 is the length of the header text at the end of the input;
// the bytes between are the list file.

#include "FuzzSupport.h"
#include "Failure.h"
#include "ListFile.h"
#include "ListMatcher.h"
#include "SettingsStore.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Case-folded by code point. Built a character at a time: QString::fromUcs4
// would read a leading U+FEFF as a byte-order mark and drop it.
QString folded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t code : text.toUcs4())
        out += QStringView(QChar::fromUcs4(QChar::toCaseFolded(code)));
    return out;
}

bool plainMatch(const QStringList &entries, const QString &text)
{
    if (text.isEmpty())
        return false;
    const QString haystack = folded(text);
    for (const QString &entry : entries) {
        if (entry.isEmpty() || haystack.contains(folded(entry)))
            return true;
    }
    return false;
}

QString listName()
{
    return ListFile::senderList();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    // The settings folder of every run, left for the system to clear.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fuzz_list_file-XXXXXX"));
    home.setAutoRemove(false);
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QDir().mkpath(SettingsStore::folderPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t textLength = std::min<size_t>(data[0], size - 1);
    const QByteArray fileBytes = fuzz::bytes(data + 1, size - 1 - textLength);
    const QString text = utf8OrLatin1(fuzz::bytes(data + size - textLength, textLength));

    const QStringList entries = ListFile::entriesFromBytes(fileBytes);
    for (const QString &entry : entries)
        FUZZ_CHECK(!entry.contains(QLatin1Char('\r')) && !entry.contains(QLatin1Char('\n')),
                   QStringLiteral("an entry holds a line end"));

    {
        QFile file(ListFile::listPath(listName()));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(fileBytes) == fileBytes.size(), file.errorString());
    }
    QStringList read;
    try {
        ListFile::readList(listName(), read);
    } catch (const Failure &failure) {
        FUZZ_CHECK(false, failure.boxText());
    }
    FUZZ_CHECK(read == entries, QStringLiteral("the file reads otherwise than its bytes"));

    // What the editor saves, it reads back as it was.
    try {
        ListFile::writeList(listName(), entries);
        read.clear();
        ListFile::readList(listName(), read);
    } catch (const Failure &failure) {
        FUZZ_CHECK(false, failure.boxText());
    }
    FUZZ_CHECK(read == entries, QStringLiteral("saved entries read back otherwise: %1 then %2 entries, first \"%3\"")
                                    .arg(entries.size())
                                    .arg(read.size())
                                    .arg(fuzz::shown(entries.value(0))));

    const ListMatcher matcher(entries);
    FUZZ_CHECK(matcher.entryCount() == entries.size(), QStringLiteral("entry count"));
    FUZZ_CHECK(matcher.matches(text) == plainMatch(entries, text),
               QStringLiteral("\"%1\" matched wrongly").arg(fuzz::shown(text)));
    return 0;
}
