// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QObject>

// The program's presence in the desktop's notification area: an icon, and the
// hook that hands a double-click on it to the program.
class NotificationArea : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~NotificationArea() override = default;
    virtual void ShellTrayAdd() = 0;
    virtual void HookWindow() = 0;
    virtual void ShellTrayDelete() = 0;
    virtual void UnhookWindow() = 0;

Q_SIGNALS:
    // The user double-clicked the icon (or activated it, where the tray knows
    // no double-click).
    void doubleClicked();
};
