// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Saves once and ends, for tst_crashsave, which kills it part-way. With
// CRASH_SAVE_STOP=1 in its environment it stops itself (SIGSTOP) just before
// the save, so that the test knows where the save begins. XDG_CONFIG_HOME
// comes from the environment.
//
//   crash_save_child settings old|new on|off   the settings and the autostart switch
//   crash_save_child list old|new              the sender list
//   crash_save_child seen old|new              the messages already examined

#include "CrashSaveContent.h"
#include "Failure.h"
#include "ListFile.h"
#include "SeenLedger.h"
#include "SettingsStore.h"

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s settings old|new on|off | list old|new | seen old|new\n", argv[0]);
        return 2;
    }
    const bool settings = std::strcmp(argv[1], "settings") == 0;
    const bool seen = std::strcmp(argv[1], "seen") == 0;
    const bool later = std::strcmp(argv[2], "new") == 0;
    const bool launch = argc > 3 && std::strcmp(argv[3], "on") == 0;

    // Everything the save needs is made before the stop, so that what the
    // test steps through afterwards is the save alone.
    const ProgramSettingRecord record = CrashSave::record(later);
    const QStringList entries = CrashSave::entries(later);
    const QString programPath = CrashSave::programPath(later);
    const QList<QByteArray> ids = CrashSave::seenIds(later);
    if (qEnvironmentVariableIntValue("CRASH_SAVE_STOP") == 1)
        std::raise(SIGSTOP);

    if (settings) {
        if (const std::optional<Failure> failure = SettingsStore().save(record, launch, programPath)) {
            std::fprintf(stderr, "%s\n", qPrintable(failure->boxText()));
            return 1;
        }
        return 0;
    }
    if (seen) {
        const QString error = SeenLedger().remember(CrashSave::seenAccount(), ids);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    try {
        ListFile::writeList(ListFile::senderList(), entries);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.boxText()));
        return 1;
    }
    return 0;
}
