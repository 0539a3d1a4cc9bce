// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemManagerMock.h"

#include <QDBusArgument>
#include <QDBusObjectPath>

namespace {

const QString service = QStringLiteral("org.freedesktop.ModemManager1");
const QString modems = QLatin1String(ModemManagerMock::modemsPath);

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

} // namespace

ModemManagerMock::ModemManagerMock()
    : m_service(service, QStringLiteral("modemmanager-mock-%1").arg(quintptr(this)),
                QStringLiteral("ModemManager mock"))
{
}

ModemManagerMock::~ModemManagerMock() = default;

bool ModemManagerMock::startBus()
{
    return m_service.startBus();
}

QDBusConnection ModemManagerMock::bus() const
{
    return m_service.bus();
}

bool ModemManagerMock::startModemManager()
{
    return m_service.start(QStringLiteral(KORVELLE_MODEMMANAGER_TEMPLATE),
                           {QStringLiteral("--logfile"), m_service.privateBus().filePath(QStringLiteral("calls.log"))},
                           DbusMockService::Bus::System);
}

void ModemManagerMock::stopModemManager()
{
    m_service.stop();
}

bool ModemManagerMock::reset()
{
    return m_service.mockCall(modems, QStringLiteral("Reset")) && scriptSend(Send::Sent);
}

QString ModemManagerMock::addModem(const QVariantMap &properties)
{
    QVariantList results;
    if (!m_service.mockCall(modems, QStringLiteral("AddModem"), {properties}, &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}

bool ModemManagerMock::removeModem(const QString &modemPath)
{
    return m_service.mockCall(modems, QStringLiteral("RemoveModem"),
                              {QVariant::fromValue(QDBusObjectPath(modemPath))});
}

bool ModemManagerMock::scriptSend(Send how, const QString &errorName, const QString &errorMessage,
                                  std::chrono::milliseconds delay)
{
    return m_service.mockCall(modems, QStringLiteral("SetSendBehaviour"),
                              {sendBehaviour(how), errorName, errorMessage, quint32(delay.count())});
}

bool ModemManagerMock::scriptCreateRefusal(const QString &modemPath, const QString &errorName, const QString &message)
{
    return m_service.addMethod(modemPath, QStringLiteral("org.freedesktop.ModemManager1.Modem.Messaging"),
                               QStringLiteral("Create"), QStringLiteral("a{sv}"), QStringLiteral("o"),
                               QStringLiteral("import dbus\nraise dbus.exceptions.DBusException(%1, name=%2)")
                                   .arg(DbusMockService::pythonString(message),
                                        DbusMockService::pythonString(errorName)));
}

QStringList ModemManagerMock::history() const
{
    QVariantList results;
    if (!m_service.mockCall(modems, QStringLiteral("History"), {}, &results))
        return {QStringLiteral("(cannot read)")};
    return results.value(0).toStringList();
}

QStringList ModemManagerMock::storedMessages(const QString &modemPath) const
{
    QVariantList results;
    if (!m_service.call(modemPath, QStringLiteral("org.freedesktop.ModemManager1.Modem.Messaging"),
                        QStringLiteral("List"), {}, &results))
        return {QStringLiteral("(cannot read)")};
    QStringList paths;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(results.value(0)))
        paths.append(path.path());
    return paths;
}

QString ModemManagerMock::addIncomingText(const QString &modemPath, const QString &number, const QString &text,
                                          const QString &timestamp, uint state)
{
    QVariantList results;
    if (!m_service.mockCall(modems, QStringLiteral("AddIncomingSms"),
                            {QVariant::fromValue(QDBusObjectPath(modemPath)), number, text, timestamp, state}, &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}

bool ModemManagerMock::setSmsState(const QString &smsPath, uint state)
{
    return m_service.mockCall(modems, QStringLiteral("SetSmsState"), {QVariant::fromValue(QDBusObjectPath(smsPath)), state});
}

QString ModemManagerMock::lockSim(const QString &modemPath, const QString &pin, uint retries)
{
    QVariantList results;
    if (!m_service.mockCall(modems, QStringLiteral("LockSim"), {QVariant::fromValue(QDBusObjectPath(modemPath)), pin, retries},
                            &results))
        return {};
    return results.value(0).value<QDBusObjectPath>().path();
}
