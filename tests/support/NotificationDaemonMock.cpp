// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NotificationDaemonMock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr int callLimitMs = PrivateBus::CallLimitMs;

// Debian's interpreter: the first python3 on PATH may lack the D-Bus modules.
const QString python = QStringLiteral("/usr/bin/python3");

QString pythonString(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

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

NotificationDaemonMock::NotificationDaemonMock() : m_bus(QStringLiteral("notification-mock-%1").arg(quintptr(this)))
{
    PrivateBus::dieWithParent(m_mock);
}

NotificationDaemonMock::~NotificationDaemonMock()
{
    PrivateBus::stopProcess(m_mock);
}

bool NotificationDaemonMock::startBus()
{
    if (!m_bus.start()) {
        m_error = m_bus.error();
        return false;
    }
    return true;
}

bool NotificationDaemonMock::startDaemon()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_mock.setProcessEnvironment(environment);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          QStringLiteral("notification_daemon")});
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

void NotificationDaemonMock::stopDaemon()
{
    PrivateBus::stopProcess(m_mock);
    m_bus.waitForService(service, false);
}

bool NotificationDaemonMock::mockCall(const QString &method, const QVariantList &arguments,
                                      QVariantList *results) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, mockInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = method + QStringLiteral(": ") + reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
        qWarning("notification daemon mock: %s", qPrintable(m_error));
        return false;
    }
    if (results)
        *results = reply.arguments();
    return true;
}

bool NotificationDaemonMock::reset()
{
    return mockCall(QStringLiteral("Reset"), {}) && mockCall(QStringLiteral("ClearCalls"), {});
}

bool NotificationDaemonMock::setCapabilities(const QStringList &capabilities)
{
    QStringList quoted;
    for (const QString &capability : capabilities)
        quoted.append(pythonString(capability));
    return mockCall(QStringLiteral("AddMethod"),
                    {interface, QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                     QStringLiteral("ret = [%1]").arg(quoted.join(QStringLiteral(", ")))});
}

bool NotificationDaemonMock::scriptSlowNotify(std::chrono::milliseconds delay)
{
    return mockCall(QStringLiteral("AddMethod"),
                    {interface, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                     QStringLiteral("import time\ntime.sleep(%1 / 1000.0)\nret = 1").arg(delay.count())});
}

bool NotificationDaemonMock::scriptSlowCapabilities(std::chrono::milliseconds delay)
{
    return mockCall(QStringLiteral("AddMethod"),
                    {interface, QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                     QStringLiteral("import time\ntime.sleep(%1 / 1000.0)\nret = ['body']").arg(delay.count())});
}

QList<QVariantList> NotificationDaemonMock::calls(const QString &method) const
{
    QVariantList results;
    if (!mockCall(QStringLiteral("GetMethodCalls"), {method}, &results) || results.isEmpty())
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

bool NotificationDaemonMock::emitSignal(const QString &name, const QString &signature, const QVariantList &arguments)
{
    return mockCall(QStringLiteral("EmitSignal"), {interface, name, signature, arguments});
}

uint NotificationDaemonMock::notifyAsAnotherProgram(const QString &summary)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    message.setArguments({QStringLiteral("Another Program"), 0u, QString(), summary, QString(), QStringList(),
                          QVariantMap(), -1});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("Notify: ") + reply.errorMessage();
        return 0;
    }
    return reply.arguments().value(0).toUInt();
}
