// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>

// Runs a dbus-daemon of the test's own in a temporary folder and keeps a named QtDBus connection
// to it. start() writes the configuration, launches the daemon, reads its address and connects;
// waitForService() needs that connection. The static helpers for child processes serve other
// fixtures' processes as well as the daemon.
PrivateBus::PrivateBus(const QString &connectionName) : m_connectionName(connectionName)
{
    dieWithParent(m_daemon);
}

PrivateBus::~PrivateBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    stopProcess(m_daemon);
}

void PrivateBus::dieWithParent(QProcess &process)
{
    // Call it before the process starts, as the modifier runs in the child just before exec.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void PrivateBus::stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool PrivateBus::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = config.errorString();
        return false;
    }
    // With unix:dir the daemon picks the socket's name itself, so the address is known only once
    // it prints it. The policy lets any client own any name, including one that a real system bus
    // reserves for a service.
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(m_dir.path())
                     .toUtf8());
    // Closing flushes the buffer, so the daemon finds the complete file.
    config.close();

    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon the direct child that m_daemon can stop; --print-address=1 writes
    // the address to standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(CallLimitMs)) {
        m_error = QStringLiteral("dbus-daemon does not start: ") + m_daemon.errorString();
        return false;
    }
    // Data may arrive in pieces, so this waits until a whole line is there.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(CallLimitMs)) {
            m_error = QStringLiteral("dbus-daemon gives no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!QDBusConnection::connectToBus(m_address, m_connectionName).isConnected()) {
        m_error = QStringLiteral("cannot connect to the private bus at ") + m_address;
        return false;
    }
    return true;
}

bool PrivateBus::waitForService(const QString &service, bool registered, const QProcess *stopsWaiting) const
{
    const QDBusConnection bus = connection();
    // Watching begins before the first check, so a change of owner in between still ends
    // loop.exec().
    QDBusServiceWatcher watcher(service, bus);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &loop, &QEventLoop::quit);
    if (stopsWaiting)
        QObject::connect(stopsWaiting, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(CallLimitMs);
    // The name is checked before the limit, so a service already in the wanted state returns at
    // once and one that gets there at the last moment still counts.
    while (bus.interface()->isServiceRegistered(service).value() != registered) {
        if (!limit.isActive() || (stopsWaiting && stopsWaiting->state() == QProcess::NotRunning))
            return false;
        loop.exec();
    }
    return true;
}
