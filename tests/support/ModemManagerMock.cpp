// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemManagerMock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

const QString service = QStringLiteral("org.freedesktop.ModemManager1");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr int callLimitMs = PrivateBus::CallLimitMs;

// Debian's interpreter: the first python3 on PATH may lack the D-Bus modules.
const QString python = QStringLiteral("/usr/bin/python3");

QString sendBehaviour(ModemManagerMock::Send how)
{
    switch (how) {
    case ModemManagerMock::Send::Sent:
        return QStringLiteral("sent");
    case ModemManagerMock::Send::Later:
        return QStringLiteral("later");
    case ModemManagerMock::Send::Silent:
        return QStringLiteral("silent");
    case ModemManagerMock::Send::Fail:
        return QStringLiteral("fail");
    case ModemManagerMock::Send::Stuck:
        return QStringLiteral("stuck");
    case ModemManagerMock::Send::Vanish:
        return QStringLiteral("vanish");
    }
    return {};
}

// `text` as a Python string literal.
QString pythonString(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

ModemManagerMock::ModemManagerMock() : m_bus(QStringLiteral("modemmanager-mock-%1").arg(quintptr(this)))
{
    PrivateBus::dieWithParent(m_mock);
}

ModemManagerMock::~ModemManagerMock()
{
    PrivateBus::stopProcess(m_mock);
}

bool ModemManagerMock::startBus()
{
    if (!m_bus.start()) {
        m_error = m_bus.error();
        return false;
    }
    return true;
}

QDBusConnection ModemManagerMock::bus() const
{
    return m_bus.connection();
}

bool ModemManagerMock::startModemManager()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_mock.setProcessEnvironment(environment);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          QStringLiteral(KORVELLE_MODEMMANAGER_TEMPLATE), QStringLiteral("--logfile"),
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

void ModemManagerMock::stopModemManager()
{
    PrivateBus::stopProcess(m_mock);
    m_bus.waitForService(service, false);
}

bool ModemManagerMock::mockCall(const QString &path, const QString &interface, const QString &method,
                                const QVariantList &arguments, QVariantList *results) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = method + QStringLiteral(": ") + reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
        qWarning("ModemManager mock: %s", qPrintable(m_error));
        return false;
    }
    if (results)
        *results = reply.arguments();
    return true;
}

bool ModemManagerMock::reset()
{
    return mockCall(QLatin1String(modemsPath), mockInterface, QStringLiteral("Reset"), {})
        && scriptSend(Send::Sent);
}

QString ModemManagerMock::addModem(const QVariantMap &properties)
{
    QVariantList results;
    if (!mockCall(QLatin1String(modemsPath), mockInterface, QStringLiteral("AddModem"), {properties}, &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}

bool ModemManagerMock::removeModem(const QString &modemPath)
{
    return mockCall(QLatin1String(modemsPath), mockInterface, QStringLiteral("RemoveModem"),
                    {QVariant::fromValue(QDBusObjectPath(modemPath))});
}

bool ModemManagerMock::scriptSend(Send how, const QString &errorName, const QString &errorMessage,
                                  std::chrono::milliseconds delay)
{
    return mockCall(QLatin1String(modemsPath), mockInterface, QStringLiteral("SetSendBehaviour"),
                    {sendBehaviour(how), errorName, errorMessage, quint32(delay.count())});
}

bool ModemManagerMock::scriptCreateRefusal(const QString &modemPath, const QString &errorName, const QString &message)
{
    return mockCall(modemPath, mockInterface, QStringLiteral("AddMethod"),
                    {QStringLiteral("org.freedesktop.ModemManager1.Modem.Messaging"), QStringLiteral("Create"),
                     QStringLiteral("a{sv}"), QStringLiteral("o"),
                     QStringLiteral("import dbus\nraise dbus.exceptions.DBusException(%1, name=%2)")
                         .arg(pythonString(message), pythonString(errorName))});
}

QStringList ModemManagerMock::history() const
{
    QVariantList results;
    if (!mockCall(QLatin1String(modemsPath), mockInterface, QStringLiteral("History"), {}, &results))
        return {QStringLiteral("(cannot read)")};
    return results.value(0).toStringList();
}

QStringList ModemManagerMock::storedMessages(const QString &modemPath) const
{
    QVariantList results;
    if (!mockCall(modemPath, QStringLiteral("org.freedesktop.ModemManager1.Modem.Messaging"),
                  QStringLiteral("List"), {}, &results))
        return {QStringLiteral("(cannot read)")};
    QStringList paths;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(results.value(0)))
        paths.append(path.path());
    return paths;
}
