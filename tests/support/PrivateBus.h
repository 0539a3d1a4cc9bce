// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus daemon of the test's own, in a temporary folder: anyone may own
// any name and talk to anyone, and no service is started on demand, so a
// missing service stays missing. The daemon is a child of the test and ends
// with this object (or with the test process, should it die). The folder
// also serves the peers started on the bus for their own files.
class PrivateBus final
{
public:
    // How long any call or start-up on the bus may take.
    static constexpr int CallLimitMs = 10'000;

    // `connectionName` names this process's connection to the bus.
    explicit PrivateBus(const QString &connectionName);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the daemon and connects to it; false with the reason in error().
    bool start();
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    QDBusConnection connection() const { return QDBusConnection(m_connectionName); }
    // A path in the bus's temporary folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Waits until `service` is (or is no longer) on the bus, at most
    // CallLimitMs; a `stopsWaiting` process that ends gives up at once.
    bool waitForService(const QString &service, bool registered, const QProcess *stopsWaiting = nullptr) const;

    // Children die with the test process, so that a crashed test leaves no bus.
    static void dieWithParent(QProcess &process);
    // Ends a child: politely first, then by force.
    static void stopProcess(QProcess &process);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QString m_error;
};
