// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "LogLines.h"
#include "ProgramWorld.h"
#include "ui_frmKorvelle.h"

#include <chrono>

// The program over a fresh configuration folder, its settings window not
// shown, with the mail server on `mailPort`; the keyring's waits shortened.
struct KeyringWorld : ProgramWorld
{
    explicit KeyringWorld(quint16 mailPort = 0)
    {
        timings.keyringReply = std::chrono::seconds(10);
        timings.keyringPrompt = std::chrono::seconds(10);
        start({.mailPort = mailPort, .main = false});
    }

    Ui::frmKorvelle &ui() { return program->mainWindow().controls(); }

    // The settings window's fields as a user fills them in.
    void fill(const ProgramSettingRecord &record)
    {
        program->mainWindow().showSettings(record, false);
    }
};
