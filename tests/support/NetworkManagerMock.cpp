// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NetworkManagerMock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
constexpr int callLimitMs = PrivateBus::CallLimitMs;

// Debian's interpreter: the first python3 on PATH may lack the D-Bus modules.
const QString python = QStringLiteral("/usr/bin/python3");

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

// `text` as a Python string literal.
QString pythonString(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

NetworkManagerMock::NetworkManagerMock() : m_bus(QStringLiteral("networkmanager-mock-%1").arg(quintptr(this)))
{
    qDBusRegisterMetaType<ProfileSettings>();
    PrivateBus::dieWithParent(m_mock);
}

NetworkManagerMock::~NetworkManagerMock()
{
    PrivateBus::stopProcess(m_mock);
}

bool NetworkManagerMock::startBus()
{
    if (!m_bus.start()) {
        m_error = m_bus.error();
        return false;
    }
    return true;
}

QDBusConnection NetworkManagerMock::bus() const
{
    return m_bus.connection();
}

bool NetworkManagerMock::startNetworkManager()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_mock.setProcessEnvironment(environment);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          QStringLiteral("networkmanager"), QStringLiteral("--logfile"),
                          m_bus.filePath(QStringLiteral("calls.log"))});
    if (!m_mock.waitForStarted(callLimitMs)) {
        m_error = QStringLiteral("the mock does not start: ") + m_mock.errorString();
        return false;
    }
    if (!m_bus.waitForService(service, true, &m_mock)) {
        m_error = QStringLiteral("the mock does not appear on the bus (is python3-dbusmock installed?)");
        return false;
    }
    return true;
}

void NetworkManagerMock::stopNetworkManager()
{
    PrivateBus::stopProcess(m_mock);
    m_bus.waitForService(service, false);
}

bool NetworkManagerMock::mockCall(const QString &path, const QString &interface, const QString &method,
                                  const QVariantList &arguments, QVariantList *results) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = method + QStringLiteral(": ") + reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
        qWarning("NetworkManager mock: %s", qPrintable(m_error));
        return false;
    }
    if (results)
        *results = reply.arguments();
    return true;
}

bool NetworkManagerMock::reset()
{
    if (!mockCall(mainPath, mockInterface, QStringLiteral("Reset"), {}))
        return false;
    m_logStart = QFileInfo(m_bus.filePath(QStringLiteral("calls.log"))).size();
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
    if (!mockCall(QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                  QStringLiteral("org.freedesktop.NetworkManager.Settings"), QStringLiteral("AddConnection"),
                  {QVariant::fromValue(settings)}, &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}

QString NetworkManagerMock::addDevice(const QString &name)
{
    QVariantList results;
    if (!mockCall(mainPath, mockInterface, QStringLiteral("AddEthernetDevice"), {name, name, 30}, &results))
        return {};
    return results.value(0).toString();
}

QString NetworkManagerMock::activate(const QString &profilePath)
{
    QVariantList results;
    const QVariant none = QVariant::fromValue(QDBusObjectPath("/"));
    if (!mockCall(managerPath, managerInterface, QStringLiteral("ActivateConnection"),
                  {QVariant::fromValue(QDBusObjectPath(profilePath)), none, none}, &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}

bool NetworkManagerMock::setActiveState(const QString &activeConnection, quint32 state)
{
    return mockCall(mainPath, mockInterface, QStringLiteral("SetProperty"),
                    {activeConnection, activeInterface, QStringLiteral("State"),
                     QVariant::fromValue(QDBusVariant(QVariant::fromValue(state)))});
}

QStringList NetworkManagerMock::activeConnections() const
{
    QVariantList results;
    if (!mockCall(managerPath, propertiesInterface, QStringLiteral("Get"),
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
    if (!mockCall(activeConnection, propertiesInterface, QStringLiteral("Get"),
                  {activeInterface, QStringLiteral("Connection")}, &results))
        return {};
    return results.value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
}

void NetworkManagerMock::scriptActivation(const QString &pythonBody)
{
    mockCall(managerPath, mockInterface, QStringLiteral("AddMethod"),
             {managerInterface, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"),
              pythonBody});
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
                         .arg(pythonString(message), pythonString(errorName)));
}

QString NetworkManagerMock::callLog() const
{
    QFile log(m_bus.filePath(QStringLiteral("calls.log")));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(m_logStart))
        return {};
    return QString::fromUtf8(log.readAll());
}
