// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "DbusMockService.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>

// A private message bus with python3-dbusmock's `networkmanager` template on
// it, standing in for NetworkManager on the system bus. The bus and the mock
// run as child processes of the test and end with the fixture (or with the
// test process, should it die).
//
// Typical use: startBus() and startNetworkManager() once per test program,
// reset() before each test, bus() for the code under test.
class NetworkManagerMock final
{
public:
    NetworkManagerMock();
    ~NetworkManagerMock();
    NetworkManagerMock(const NetworkManagerMock &) = delete;
    NetworkManagerMock &operator=(const NetworkManagerMock &) = delete;

    // Each returns false and leaves the reason in error() when it fails.
    bool startBus();
    bool startNetworkManager();
    // Takes the service off the bus: calls then fail as on a computer
    // without NetworkManager. The bus stays.
    void stopNetworkManager();
    QString error() const { return m_service.error(); }

    QString busAddress() const { return m_service.privateBus().address(); }
    // A connection of the test's own to the private bus.
    QDBusConnection bus() const;

    // Back to the template's state: no profiles, no devices, no active
    // connections, ActivateConnection as the template has it.
    bool reset();

    // Adds a connection profile; `kindSettings` go into the group named by
    // `kind` (for example {"username": "quen"} for "gsm"). The mock makes up
    // a UUID unless one is given. Returns its path.
    QString addConnection(const QString &id, const QString &kind = QStringLiteral("gsm"),
                          const QVariantMap &kindSettings = {}, const QString &uuid = {});
    // Adds a device, which the template needs to deactivate anything.
    QString addDevice(const QString &name = QStringLiteral("ttyUSB0"));
    // Activates a profile the way another program would.
    QString activate(const QString &profilePath);

    // Sets an active connection's State, as NetworkManager's own changes do
    // (without StateChanged).
    bool setActiveState(const QString &activeConnection, quint32 state);

    QStringList activeConnections() const;
    // The profile an active connection was made from.
    QString profileOf(const QString &activeConnection) const;

    // How the next activations go. Each replaces ActivateConnection until the
    // next reset(). The active connection is made on the first device, if any.
    enum class Signals { BeforeAnswer, AfterAnswer };
    // A device reporting a failure: `device` counts the devices in the order
    // they were added, so 0 is the one the active connection is made on.
    struct DeviceFailure
    {
        int device;
        quint32 reason;
    };
    // Activating, then deactivated: the devices report their failures in
    // the order given, then the active connection changes to deactivated
    // with `activeReason`.
    void scriptFailure(const QList<DeviceFailure> &deviceFailures, quint32 activeReason, Signals when);
    // The same with the first device failing with `deviceReason`, or none
    // when it is negative.
    void scriptFailure(int deviceReason, quint32 activeReason, Signals when);
    // Activating, then activated after `delay`, announced by StateChanged.
    void scriptDelayedSuccess(std::chrono::milliseconds delay);
    // Activating for ever.
    void scriptNoOutcome();
    // The template's activation, answered only after `delay` (the mock is
    // busy meanwhile).
    void scriptLateAnswer(std::chrono::milliseconds delay);
    // No activation: the call is answered with the D-Bus error `errorName`
    // and its `message`, as NetworkManager answers one it refuses.
    void scriptRefusal(const QString &errorName, const QString &message);

    // Every method call the mock has received since the last reset().
    QString callLog() const;

private:
    QString logPath() const;
    void scriptActivation(const QString &pythonBody);

    DbusMockService m_service;
    qint64 m_logStart = 0;
};
