// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TrayIcon.h"

#include "Application.h"

#include <QApplication>
#include <QGuiApplication>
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
    : NotificationArea(parent)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // An XEmbed tray may start later too: Qt embeds the icon when it does.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        makeIcon(trayKindOn(bus));
        return;
    }
    // Elsewhere only a StatusNotifier tray can show the icon, and Qt looks
    // for one only when the first icon is made (and when asked whether a
    // tray is available): made before the tray is there, the icon would
    // never be seen. So no icon is made, and Qt is not asked, until a
    // watcher runs with a host. Watching starts before the question, so that
    // a tray starting in between is not missed.
    waitForStatusNotifierTray(bus);
    if (trayKindOn(bus) == TrayKind::StatusNotifier) {
        stopWaiting();
        makeIcon(TrayKind::StatusNotifier);
    }
}

TrayIcon::TrayIcon(TrayKind kind, QObject *parent)
    : NotificationArea(parent)
{
    makeIcon(kind);
}

TrayIcon::~TrayIcon()
{
    stopWaiting();
}

void TrayIcon::makeIcon(TrayKind kind)
{
    m_kind = kind;
    m_icon = std::make_unique<QSystemTrayIcon>(programIcon());
    m_icon->setToolTip(Application::programCaption());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    qCDebug(lcTray) << "Tray kind:" << (kind == TrayKind::XEmbed ? "XEmbed" : "StatusNotifier");
    if (m_wanted)
        m_icon->show();
}

void TrayIcon::waitForStatusNotifierTray(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return;
    m_trayWatch =
        std::make_unique<QDBusServiceWatcher>(watcherService, bus, QDBusServiceWatcher::WatchForRegistration);
    connect(m_trayWatch.get(), &QDBusServiceWatcher::serviceRegistered, this, &TrayIcon::statusNotifierTrayChanged);
    // QtDBus connects a bus signal to a slot by its name only.
    QDBusConnection(bus).connect(watcherService, watcherPath, watcherService,
                                 QStringLiteral("StatusNotifierHostRegistered"), this,
                                 SLOT(statusNotifierTrayChanged()));
}

void TrayIcon::stopWaiting()
{
    if (!m_trayWatch)
        return;
    m_trayWatch->connection().disconnect(watcherService, watcherPath, watcherService,
                                         QStringLiteral("StatusNotifierHostRegistered"), this,
                                         SLOT(statusNotifierTrayChanged()));
    m_trayWatch.reset();
}

void TrayIcon::statusNotifierTrayChanged()
{
    // A watcher that has just taken its name may not answer yet, and one
    // without a host shows nothing: its host's registration comes next.
    if (m_icon || !m_trayWatch || trayKindOn(m_trayWatch->connection()) != TrayKind::StatusNotifier)
        return;
    stopWaiting();
    qCInfo(lcTray) << "A StatusNotifier tray has started; the icon goes to it";
    makeIcon(TrayKind::StatusNotifier);
}

void TrayIcon::ShellTrayAdd()
{
    m_wanted = true;
    if (m_icon)
        m_icon->show();
    if (!m_icon || !QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcTray) << "No notification area is running; until one starts, starting the program again"
                          " shows its settings window";
}

void TrayIcon::HookWindow()
{
    m_hooked = true;
}

void TrayIcon::ShellTrayDelete()
{
    m_wanted = false;
    if (m_icon)
        m_icon->hide();
}

void TrayIcon::UnhookWindow()
{
    m_hooked = false;
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_hooked)
        return;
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
