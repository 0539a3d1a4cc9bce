// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Failure.h"
#include "Settings.h"

#include <QString>

#include <optional>

// What the settings file and the autostart entry hold.
struct StoredSettings
{
    ProgramSettingRecord record;
    bool launchAtLogin = false; // the autostart entry exists
    ModemPorts ports;
};

struct LoadResult
{
    StoredSettings settings;
    // Set when the load stopped part-way; the values after the failing one
    // then keep what the record held before.
    std::optional<Failure> failure;
};

// Keeps the settings in "$XDG_CONFIG_HOME/Quen Korvelle/Quen Korvelle.conf"
// and the start-at-login switch as an XDG autostart entry. Each operation opens
// the file afresh and is done with it before it returns.
class SettingsStore final
{
public:
    // Reads the file into a copy of `previous`, creating an empty file (and
    // its folder) when there is none.
    LoadResult load(const ProgramSettingRecord &previous) const;
    // Writes the values in the order of the settings table, then the
    // autostart entry. On a failure what was written before it stays and
    // nothing after it is written. With record.PasswordInKeyring the file
    // holds an empty password and the marker PasswordInKeyring=1 instead;
    // without it, the password scrambled.
    std::optional<Failure> save(const ProgramSettingRecord &record, bool launchAtLogin,
                                const QString &programPath) const;

    // Both raise Failure when the entry cannot be written or removed.
    static void setAutoStart(const QString &programPath);
    static void clearAutoStart();

    static QString folderPath();
    static QString filePath();
    static QString autostartPath();
    // The Exec= value for a program path, quoted as desktop entries require.
    static QString desktopExec(const QString &programPath);
};
