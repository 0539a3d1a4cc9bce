// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Application.h"

#include <QCoreApplication>

namespace Application {

QString folder()
{
    return QCoreApplication::applicationDirPath();
}

QString programPath()
{
    // The file as it is named, dots and all: a name cut at its last dot
    // ("quen-korvelle-3.0", an AppImage) would name a file that is not there.
    return QCoreApplication::applicationFilePath();
}

} // namespace Application
