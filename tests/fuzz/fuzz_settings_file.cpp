// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The settings file as a hand edit or a damaged disk can leave it, loaded by
// the store. Whatever loads without a failure is saved and loaded again, and
// must come back as it was: a hand-edited value comes back as it stands.
//
// Input: the bytes of the settings file.

#include "FuzzSupport.h"
#include "SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString described(const StoredSettings &settings)
{
    QStringList values;
    for (const SettingRule &rule : ProgramSettingRecord::rules())
        values.append(QString::fromLatin1(rule.name) + QLatin1Char('=') + fuzz::shown(settings.record.*rule.field));
    return values.join(QLatin1String(" | "));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    // The XDG_CONFIG_HOME of every run, left for the system to clear.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fuzz_settings_file-XXXXXX"));
    home.setAutoRemove(false);
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QDir().mkpath(SettingsStore::folderPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input is a new edit: QSettings keeps what it parsed of a file
    // until the file's size or time changes, and runs come faster than the
    // clock's milliseconds.
    static qint64 edits = 0;
    {
        QFile file(SettingsStore::filePath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), file.errorString());
        file.write(fuzz::bytes(data, size));
        file.flush();
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++edits), QFileDevice::FileModificationTime);
    }

    const SettingsStore store;
    const ProgramSettingRecord before = ProgramSettingRecord::defaults();
    const LoadResult first = store.load(before);
    if (first.failure)
        return 0;

    const std::optional<Failure> saved = store.save(first.settings.record, false, QStringLiteral("/usr/bin/quen-korvelle"));
    FUZZ_CHECK(!saved, QStringLiteral("what was loaded cannot be saved: ") + saved->boxText());
    const LoadResult again = store.load(before);
    FUZZ_CHECK(!again.failure, QStringLiteral("what was saved cannot be loaded: ") + again.failure->boxText());
    FUZZ_CHECK(again.settings.record == first.settings.record,
               QStringLiteral("loaded %1\n  saved and loaded %2").arg(described(first.settings), described(again.settings)));
    FUZZ_CHECK(again.settings.ports == first.settings.ports, QStringLiteral("the [Ports] group changed"));
    return 0;
}
