// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "NotificationArea.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QIcon>
#include <QSystemTrayIcon>

#include <chrono>

// The two ways a Linux desktop hosts tray icons. They report clicks
// differently: an XEmbed tray passes the mouse through, so a double-click
// arrives as Trigger then DoubleClick; a StatusNotifier host only says the
// item was activated (Trigger), once per click or once per double-click.
enum class TrayKind { XEmbed, StatusNotifier };

// Which of the two Qt's tray icon speaks on this desktop. Qt decides it once,
// when the program's first tray icon is made: the StatusNotifier protocol when
// a watcher is on the session bus and a host has registered with it,
// otherwise XEmbed. This asks the same two questions on `sessionBus`, each
// answer awaited at most `limit`.
TrayKind trayKindOn(const QDBusConnection &sessionBus,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

// The program's icon, for the tray and for its windows.
QIcon programIcon();

// The notification area through QSystemTrayIcon: the program's icon with the
// program's name as its tip and no menu. A double-click on it, or an
// activation where the tray knows no double-click, becomes doubleClicked().
class TrayIcon final : public NotificationArea
{
    Q_OBJECT
public:
    // Asks the session bus which kind of tray this desktop has.
    explicit TrayIcon(QObject *parent = nullptr);
    TrayIcon(TrayKind kind, QObject *parent = nullptr);

    void ShellTrayAdd() override;
    void HookWindow() override;
    void ShellTrayDelete() override;
    void UnhookWindow() override;

    TrayKind kind() const { return m_kind; }
    QSystemTrayIcon &icon() { return m_icon; }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    const TrayKind m_kind;
    QSystemTrayIcon m_icon;
    QMetaObject::Connection m_hook;
    // Since the last activation acted on, on a StatusNotifier host.
    QElapsedTimer m_sinceActed;
};
