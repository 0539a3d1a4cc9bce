// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "NotificationArea.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QIcon>
#include <QSystemTrayIcon>

#include <chrono>
#include <memory>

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
    // Asks the session bus which kind of tray this desktop has. Where there is
    // none yet and the platform has no XEmbed trays (Wayland), the icon is
    // made once a StatusNotifier host appears.
    explicit TrayIcon(QObject *parent = nullptr);
    // The icon of the given kind, made at once.
    TrayIcon(TrayKind kind, QObject *parent = nullptr);
    ~TrayIcon() override;

    void ShellTrayAdd() override;
    void HookWindow() override;
    void ShellTrayDelete() override;
    void UnhookWindow() override;

    // Nothing while the icon waits for a tray.
    QSystemTrayIcon *icon() { return m_icon.get(); }

private Q_SLOTS:
    // A StatusNotifier watcher started, or a host registered with it.
    void statusNotifierTrayChanged();

private:
    void makeIcon(TrayKind kind);
    void waitForStatusNotifierTray(const QDBusConnection &bus);
    void stopWaiting();
    void activated(QSystemTrayIcon::ActivationReason reason);

    TrayKind m_kind = TrayKind::XEmbed;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    // Between ShellTrayAdd and ShellTrayDelete, so an icon made late shows.
    bool m_wanted = false;
    bool m_hooked = false;
    std::unique_ptr<QDBusServiceWatcher> m_trayWatch;
    // Since the last activation acted on, on a StatusNotifier host.
    QElapsedTimer m_sinceActed;
};
