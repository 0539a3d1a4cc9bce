// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

namespace Application {

// Title of the program's own boxes and caption of the main window.
inline QString programCaption() { return QStringLiteral("Quen Korvelle 3.0"); }
// The application title, shown by boxes that are given no title of their own.
inline QString title() { return QStringLiteral("Quen Korvelle"); }

QString folder();      // folder of the running executable
QString programPath(); // the running executable itself, as the autostart entry names it

} // namespace Application
