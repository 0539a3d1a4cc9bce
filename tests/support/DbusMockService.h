// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

// One python3-dbusmock service on a private bus of its own: the bus, the
// mock started from a template under one well-known name, and the calls of
// the mock's interface (org.freedesktop.DBus.Mock). Both processes are
// children of the test and end with this object (or with the test process,
// should it die). The mocks of this folder build their services on it.
class DbusMockService final
{
public:
    // The bus the service plays: System points the template's system bus
    // at the private bus too, for services that live there.
    enum class Bus { Session, System };

    // `service` is the name the template takes on the bus; `connectionName`
    // names the test's connection to the bus; `logName` starts the warning
    // a failed call leaves.
    DbusMockService(const QString &service, const QString &connectionName, const QString &logName);
    ~DbusMockService();
    DbusMockService(const DbusMockService &) = delete;
    DbusMockService &operator=(const DbusMockService &) = delete;

    // Each returns false and leaves the reason in error() when it fails.
    bool startBus();
    // Runs `python3 -m dbusmock --template <templateName> <arguments>` and
    // waits, at most PrivateBus::CallLimitMs, for the service on the bus. A
    // mock that does not get there is stopped.
    bool start(const QString &templateName, const QStringList &arguments, Bus bus);
    // Takes the service off the bus and waits until its name is gone. The bus stays.
    void stop();
    bool isRunning() const { return m_mock.state() == QProcess::Running; }
    QString error() const { return m_error; }

    const PrivateBus &privateBus() const { return m_bus; }
    QDBusConnection bus() const { return m_bus.connection(); }

    // A call to the service, answered within PrivateBus::CallLimitMs; on a
    // failure the reason goes to error() and to a warning.
    bool call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
              QVariantList *results = nullptr) const;

    // The mock interface on the object at `path`.
    bool mockCall(const QString &path, const QString &method, const QVariantList &arguments = {},
                  QVariantList *results = nullptr) const;
    // Replaces (or adds) `interface`.`name` with Python `code`, run by the mock.
    bool addMethod(const QString &path, const QString &interface, const QString &name, const QString &inSignature,
                   const QString &outSignature, const QString &code) const;
    bool emitSignal(const QString &path, const QString &interface, const QString &name, const QString &signature,
                    const QVariantList &arguments) const;
    // The arguments of every call of `method` the object logged, oldest
    // first, with nested variants and structures opened into plain values.
    // Empty when they cannot be read.
    QList<QVariantList> methodCalls(const QString &path, const QString &method) const;

    // `text` as a Python string literal, for the code given to addMethod().
    static QString pythonString(QString text);

private:
    PrivateBus m_bus;
    QProcess m_mock;
    QString m_service;
    QString m_logName;
    mutable QString m_error;
};
