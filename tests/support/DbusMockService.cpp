// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DbusMockService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcessEnvironment>
#include <QVariantMap>

namespace {

const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr int callLimitMs = PrivateBus::CallLimitMs;

// Debian's interpreter: the first python3 on PATH may lack the D-Bus modules.
const QString python = QStringLiteral("/usr/bin/python3");

// A variant as the mock's log hands it over: nested variants and
// structures are opened so that a test compares plain values.
QVariant plain(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QString key;
            QDBusVariant entry;
            argument >> key >> entry;
            argument.endMapEntry();
            map.insert(key, plain(entry.variant()));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(plain(argument.asVariant()));
        argument.endArray();
        return list;
    }
    default:
        return value;
    }
}

} // namespace

DbusMockService::DbusMockService(const QString &service, const QString &connectionName, const QString &logName)
    : m_bus(connectionName), m_service(service), m_logName(logName)
{
    PrivateBus::dieWithParent(m_mock);
}

DbusMockService::~DbusMockService()
{
    PrivateBus::stopProcess(m_mock);
}

bool DbusMockService::startBus()
{
    if (!m_bus.start()) {
        m_error = m_bus.error();
        return false;
    }
    return true;
}

bool DbusMockService::start(const QString &templateName, const QStringList &arguments, Bus bus)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (bus == Bus::System)
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_mock.setProcessEnvironment(environment);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(python, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                     templateName}
                             + arguments);
    if (!m_mock.waitForStarted(callLimitMs)) {
        m_error = QStringLiteral("the mock does not start: ") + m_mock.errorString();
        return false;
    }
    if (!m_bus.waitForService(m_service, true, &m_mock)) {
        m_error = QStringLiteral("the mock does not appear on the bus (is python3-dbusmock installed?)");
        PrivateBus::stopProcess(m_mock);
        return false;
    }
    return true;
}

void DbusMockService::stop()
{
    PrivateBus::stopProcess(m_mock);
    m_bus.waitForService(m_service, false);
}

bool DbusMockService::call(const QString &path, const QString &interface, const QString &method,
                           const QVariantList &arguments, QVariantList *results) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = method + QStringLiteral(": ") + reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
        qWarning("%s: %s", qPrintable(m_logName), qPrintable(m_error));
        return false;
    }
    if (results)
        *results = reply.arguments();
    return true;
}

bool DbusMockService::mockCall(const QString &path, const QString &method, const QVariantList &arguments,
                               QVariantList *results) const
{
    return call(path, mockInterface, method, arguments, results);
}

bool DbusMockService::addMethod(const QString &path, const QString &interface, const QString &name,
                                const QString &inSignature, const QString &outSignature, const QString &code) const
{
    return mockCall(path, QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code});
}

bool DbusMockService::emitSignal(const QString &path, const QString &interface, const QString &name,
                                 const QString &signature, const QVariantList &arguments) const
{
    return mockCall(path, QStringLiteral("EmitSignal"), {interface, name, signature, arguments});
}

QList<QVariantList> DbusMockService::methodCalls(const QString &path, const QString &method) const
{
    QVariantList results;
    if (!mockCall(path, QStringLiteral("GetMethodCalls"), {method}, &results) || results.isEmpty())
        return {};
    // a(tav): when, and the arguments.
    QList<QVariantList> calls;
    const QDBusArgument log = results.first().value<QDBusArgument>();
    log.beginArray();
    while (!log.atEnd()) {
        log.beginStructure();
        quint64 when = 0;
        log >> when;
        QVariantList arguments;
        log.beginArray();
        while (!log.atEnd()) {
            QDBusVariant argument;
            log >> argument;
            arguments.append(plain(argument.variant()));
        }
        log.endArray();
        log.endStructure();
        calls.append(arguments);
    }
    log.endArray();
    return calls;
}

QString DbusMockService::pythonString(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
