// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NotificationDaemonMock.h"

#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

NotificationDaemonMock::NotificationDaemonMock()
    : m_service(service, QStringLiteral("notification-mock-%1").arg(quintptr(this)),
                QStringLiteral("notification daemon mock"))
{
}

NotificationDaemonMock::~NotificationDaemonMock() = default;

bool NotificationDaemonMock::startBus()
{
    return m_service.startBus();
}

bool NotificationDaemonMock::startDaemon()
{
    return m_service.start(QStringLiteral("notification_daemon"), {}, DbusMockService::Bus::Session);
}

void NotificationDaemonMock::stopDaemon()
{
    m_service.stop();
}

bool NotificationDaemonMock::reset()
{
    return m_service.mockCall(path, QStringLiteral("Reset")) && m_service.mockCall(path, QStringLiteral("ClearCalls"));
}

bool NotificationDaemonMock::setCapabilities(const QStringList &capabilities)
{
    QStringList quoted;
    for (const QString &capability : capabilities)
        quoted.append(DbusMockService::pythonString(capability));
    return m_service.addMethod(path, interface, QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                               QStringLiteral("ret = [%1]").arg(quoted.join(QStringLiteral(", "))));
}

bool NotificationDaemonMock::scriptSlowNotify(std::chrono::milliseconds delay)
{
    return m_service.addMethod(path, interface, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"),
                               QStringLiteral("u"),
                               QStringLiteral("import time\ntime.sleep(%1 / 1000.0)\nret = 1").arg(delay.count()));
}

bool NotificationDaemonMock::scriptSlowCapabilities(std::chrono::milliseconds delay)
{
    return m_service.addMethod(
        path, interface, QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
        QStringLiteral("import time\ntime.sleep(%1 / 1000.0)\nret = ['body']").arg(delay.count()));
}

QList<QVariantList> NotificationDaemonMock::calls(const QString &method) const
{
    return m_service.methodCalls(path, method);
}

bool NotificationDaemonMock::emitSignal(const QString &name, const QString &signature, const QVariantList &arguments)
{
    return m_service.emitSignal(path, interface, name, signature, arguments);
}

uint NotificationDaemonMock::notifyAsAnotherProgram(const QString &summary)
{
    QVariantList results;
    if (!m_service.call(path, interface, QStringLiteral("Notify"),
                        {QStringLiteral("Another Program"), 0u, QString(), summary, QString(), QStringList(),
                         QVariantMap(), -1},
                        &results))
        return 0;
    return results.value(0).toUInt();
}
