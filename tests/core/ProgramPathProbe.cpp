// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A program named like a release ("quen-korvelle-3.0"): it writes the
// autostart entry for itself, as the settings window's OK does with "Launch
// with Window" checked, so that a test can see which file the entry names.

#include "Application.h"
#include "SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        SettingsStore::setAutoStart(Application::programPath());
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.boxText()));
        return 1;
    }
    return 0;
}
