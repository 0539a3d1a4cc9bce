// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NetworkManagerMock.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>

namespace {

using ProfileSettings = QMap<QString, QVariantMap>;

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString mainPath = QStringLiteral("/org/freedesktop");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");

// Python run inside the mock's ActivateConnection: makes an active connection
// on the first device in state `state` and leaves its path in `path`.
QString activeConnectionIn(int state)
{
    return QStringLiteral(R"(
import dbus
from gi.repository import GLib
active = self.Get('org.freedesktop.NetworkManager', 'ActiveConnections')
n = 0
while dbus.ObjectPath('/org/freedesktop/NetworkManager/ActiveConnection/%d' % n) in active:
    n += 1
devices = [str(d) for d in self.GetDevices()][:1]
path = objects['/org/freedesktop'].AddActiveConnection(devices, args[0], '/', str(n), %1)
ret = path
)").arg(state);
}

} // namespace

NetworkManagerMock::NetworkManagerMock()
    : m_service(service, QStringLiteral("networkmanager-mock-%1").arg(quintptr(this)),
                QStringLiteral("NetworkManager mock"))
{
    qDBusRegisterMetaType<ProfileSettings>();
}

NetworkManagerMock::~NetworkManagerMock() = default;

bool NetworkManagerMock::startBus()
{
    return m_service.startBus();
}

QDBusConnection NetworkManagerMock::bus() const
{
    return m_service.bus();
}

QString NetworkManagerMock::logPath() const
{
    return m_service.privateBus().filePath(QStringLiteral("calls.log"));
}

bool NetworkManagerMock::startNetworkManager()
{
    return m_service.start(QStringLiteral("networkmanager"), {QStringLiteral("--logfile"), logPath()},
                           DbusMockService::Bus::System);
}

void NetworkManagerMock::stopNetworkManager()
{
    m_service.stop();
}

bool NetworkManagerMock::reset()
{
    if (!m_service.mockCall(mainPath, QStringLiteral("Reset")))
        return false;
    m_logStart = QFileInfo(logPath()).size();
    return true;
}

QString NetworkManagerMock::addConnection(const QString &id, const QString &kind, const QVariantMap &kindSettings,
                                          const QString &uuid)
{
    ProfileSettings settings;
    settings[QStringLiteral("connection")] = {{QStringLiteral("id"), id}, {QStringLiteral("type"), kind}};
    if (!uuid.isEmpty())
        settings[QStringLiteral("connection")][QStringLiteral("uuid")] = uuid;
    settings[kind] = kindSettings;
    QVariantList results;
    if (!m_service.call(QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                        QStringLiteral("org.freedesktop.NetworkManager.Settings"), QStringLiteral("AddConnection"),
                        {QVariant::fromValue(settings)}, &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}

QString NetworkManagerMock::addDevice(const QString &name)
{
    QVariantList results;
    if (!m_service.mockCall(mainPath, QStringLiteral("AddEthernetDevice"), {name, name, 30}, &results))
        return {};
    return results.value(0).toString();
}

QString NetworkManagerMock::activate(const QString &profilePath)
{
    QVariantList results;
    const QVariant none = QVariant::fromValue(QDBusObjectPath("/"));
    if (!m_service.call(managerPath, managerInterface, QStringLiteral("ActivateConnection"),
                        {QVariant::fromValue(QDBusObjectPath(profilePath)), none, none}, &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}

bool NetworkManagerMock::setActiveState(const QString &activeConnection, quint32 state)
{
    return m_service.mockCall(mainPath, QStringLiteral("SetProperty"),
                              {activeConnection, activeInterface, QStringLiteral("State"),
                               QVariant::fromValue(QDBusVariant(QVariant::fromValue(state)))});
}

QStringList NetworkManagerMock::activeConnections() const
{
    QVariantList results;
    if (!m_service.call(managerPath, propertiesInterface, QStringLiteral("Get"),
                        {managerInterface, QStringLiteral("ActiveConnections")}, &results))
        return {QStringLiteral("(cannot read)")};
    QStringList paths;
    const QVariant value = results.value(0).value<QDBusVariant>().variant();
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(value))
        paths.append(path.path());
    return paths;
}

QString NetworkManagerMock::profileOf(const QString &activeConnection) const
{
    QVariantList results;
    if (!m_service.call(activeConnection, propertiesInterface, QStringLiteral("Get"),
                        {activeInterface, QStringLiteral("Connection")}, &results))
        return {};
    return results.value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
}

void NetworkManagerMock::scriptActivation(const QString &pythonBody)
{
    m_service.addMethod(managerPath, managerInterface, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"),
                        QStringLiteral("o"), pythonBody);
}

void NetworkManagerMock::scriptFailure(int deviceReason, quint32 activeReason, Signals when)
{
    QList<DeviceFailure> failures;
    if (deviceReason >= 0)
        failures.append({0, quint32(deviceReason)});
    scriptFailure(failures, activeReason, when);
}

void NetworkManagerMock::scriptFailure(const QList<DeviceFailure> &deviceFailures, quint32 activeReason, Signals when)
{
    QStringList failures;
    for (const DeviceFailure &failure : deviceFailures)
        failures.append(QStringLiteral("(%1, %2)").arg(failure.device).arg(failure.reason));
    // Names the nested function needs come in as defaults: the method body
    // runs under exec(), whose locals a nested function cannot see.
    scriptActivation(activeConnectionIn(1) + QStringLiteral(R"(
def fail(path=path, objects=objects, dbus=dbus, all_devices=[str(d) for d in self.GetDevices()]):
    for device, reason in [%1]:
        objects[all_devices[device]].EmitSignal('org.freedesktop.NetworkManager.Device', 'StateChanged', 'uuu',
                                                [120, 40, reason])
    connection = objects[path]
    connection.Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(4))
    connection.EmitSignal('org.freedesktop.NetworkManager.Connection.Active', 'StateChanged', 'uu', [4, %2])
    return False
if %3:
    fail()
else:
    GLib.idle_add(fail)
)")
                                                 .arg(failures.join(QStringLiteral(", ")))
                                                 .arg(activeReason)
                                                 .arg(when == Signals::BeforeAnswer ? QStringLiteral("True")
                                                                                    : QStringLiteral("False")));
}

void NetworkManagerMock::scriptDelayedSuccess(std::chrono::milliseconds delay)
{
    scriptActivation(activeConnectionIn(1) + QStringLiteral(R"(
def succeed(path=path, objects=objects, dbus=dbus):
    connection = objects[path]
    connection.Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(2))
    connection.EmitSignal('org.freedesktop.NetworkManager.Connection.Active', 'StateChanged', 'uu', [2, 1])
    return False
GLib.timeout_add(%1, succeed)
)")
                                                 .arg(delay.count()));
}

void NetworkManagerMock::scriptNoOutcome()
{
    scriptActivation(activeConnectionIn(1));
}

void NetworkManagerMock::scriptLateAnswer(std::chrono::milliseconds delay)
{
    scriptActivation(QStringLiteral(R"(
import time
time.sleep(%1 / 1000.0)
ret = self.activate_connection(self, args[0], args[1], args[2])
)")
                         .arg(delay.count()));
}

void NetworkManagerMock::scriptRefusal(const QString &errorName, const QString &message)
{
    scriptActivation(QStringLiteral(R"(
import dbus
raise dbus.exceptions.DBusException(%1, name=%2)
)")
                         .arg(DbusMockService::pythonString(message), DbusMockService::pythonString(errorName)));
}

QString NetworkManagerMock::callLog() const
{
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(m_logStart))
        return {};
    return QString::fromUtf8(log.readAll());
}
