// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TrayIcon.h"

#include "Application.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTray, "korvelle.tray", QtInfoMsg)

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

const char *nameOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Unknown: return "Unknown";
    case QSystemTrayIcon::Context: return "Context";
    case QSystemTrayIcon::DoubleClick: return "DoubleClick";
    case QSystemTrayIcon::Trigger: return "Trigger";
    case QSystemTrayIcon::MiddleClick: return "MiddleClick";
    }
    return "?";
}

} // namespace

TrayKind trayKindOn(const QDBusConnection &sessionBus, std::chrono::milliseconds limit)
{
    if (!sessionBus.isConnected())
        return TrayKind::XEmbed;
    QDBusMessage isOnBus = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    isOnBus << watcherService;
    const QDBusMessage owned = sessionBus.call(isOnBus, QDBus::Block, int(limit.count()));
    if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool() != true)
        return TrayKind::XEmbed;

    QDBusMessage hostQuestion = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    hostQuestion << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage host = sessionBus.call(hostQuestion, QDBus::Block, int(limit.count()));
    if (host.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcTray) << "The StatusNotifier watcher does not say whether a host is registered:"
                       << host.errorName();
        return TrayKind::XEmbed;
    }
    const bool hostRegistered = host.arguments().value(0).value<QDBusVariant>().variant().toBool();
    return hostRegistered ? TrayKind::StatusNotifier : TrayKind::XEmbed;
}

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/icons/quen-korvelle.svg"));
}

TrayIcon::TrayIcon(QObject *parent)
    : TrayIcon(trayKindOn(QDBusConnection::sessionBus()), parent)
{
}

TrayIcon::TrayIcon(TrayKind kind, QObject *parent)
    : NotificationArea(parent), m_kind(kind)
{
    m_icon.setIcon(programIcon());
    m_icon.setToolTip(Application::programCaption());
    qCDebug(lcTray) << "Tray kind:" << (kind == TrayKind::XEmbed ? "XEmbed" : "StatusNotifier");
}

void TrayIcon::ShellTrayAdd()
{
    // Where no tray runs yet, Qt embeds the icon as soon as one appears.
    m_icon.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcTray) << "No notification area is running; until one starts, starting the program again"
                          " shows its settings window";
}

void TrayIcon::HookWindow()
{
    if (!m_hook)
        m_hook = connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

void TrayIcon::ShellTrayDelete()
{
    m_icon.hide();
}

void TrayIcon::UnhookWindow()
{
    disconnect(m_hook);
    m_hook = {};
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (m_kind == TrayKind::XEmbed) {
        // The first click of a double-click comes as Trigger; acting on it
        // would answer every double-click twice.
        if (reason != QSystemTrayIcon::DoubleClick) {
            qCDebug(lcTray) << "Ignored" << nameOf(reason);
            return;
        }
    } else {
        // A StatusNotifier host sends no DoubleClick. Some hosts turn one
        // double-click into two activations: they count as one.
        if (reason != QSystemTrayIcon::Trigger) {
            qCDebug(lcTray) << "Ignored" << nameOf(reason);
            return;
        }
        if (m_sinceActed.isValid() && m_sinceActed.elapsed() < QApplication::doubleClickInterval()) {
            qCDebug(lcTray) << "Ignored a second activation within the double-click interval";
            return;
        }
        // Started before the program answers: the answer may be a box that
        // waits for the user.
        m_sinceActed.start();
    }
    qCDebug(lcTray) << "Acting on" << nameOf(reason);
    Q_EMIT doubleClicked();
}
