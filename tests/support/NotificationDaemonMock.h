// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "DbusMockService.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>

// A private session bus with python3-dbusmock's `notification_daemon`
// template on it, standing in for the desktop's notification service. The bus
// and the mock are child processes of the test and end with the fixture (or
// with the test process, should it die).
//
// Typical use: startBus() and startDaemon() once per test program, reset()
// before each test, bus() for the code under test.
class NotificationDaemonMock final
{
public:
    NotificationDaemonMock();
    ~NotificationDaemonMock();
    NotificationDaemonMock(const NotificationDaemonMock &) = delete;
    NotificationDaemonMock &operator=(const NotificationDaemonMock &) = delete;

    // Each returns false and leaves the reason in error() when it fails.
    bool startBus();
    bool startDaemon();
    // Takes the service off the bus, as on a desktop without one. The bus stays.
    void stopDaemon();
    bool isRunning() const { return m_service.isRunning(); }
    QString error() const { return m_service.error(); }

    QDBusConnection bus() const { return m_service.bus(); }

    // Back to the template (its capabilities, Notify answering at once, ids
    // from 1) with an empty call log.
    bool reset();

    // What GetCapabilities answers until the next reset().
    bool setCapabilities(const QStringList &capabilities);
    // Notify, or GetCapabilities, answers only after `delay` (the mock is
    // busy meanwhile) and then as the template does.
    bool scriptSlowNotify(std::chrono::milliseconds delay);
    bool scriptSlowCapabilities(std::chrono::milliseconds delay);

    // The arguments of every call of `method` since the last reset(), oldest first.
    QList<QVariantList> calls(const QString &method) const;

    // Emits a signal of the service's interface from the service.
    bool emitSignal(const QString &name, const QString &signature, const QVariantList &arguments);

    // A notice of another program's; returns the id the service gave it.
    uint notifyAsAnotherProgram(const QString &summary);

private:
    DbusMockService m_service;
};
