// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

// What an activation and the thread waiting for it share.
struct ActivationShared
{
    QSemaphore reported; // released once, when `result` holds the outcome
    QMutex mutex;
    bool hasResult = false;
    qint32 result = 0;
    // The D-Bus error NetworkManager refused the activation with; empty when
    // it did not refuse.
    QString errorName;
    QString errorMessage;
    QString handle;
    // The waiting thread has stopped waiting and taken what there was; an
    // active connection that turns up later is the activation's to take down.
    bool taken = false;
};

// One activation of a profile, run in the dial-up layer's worker thread: it
// asks NetworkManager to activate the profile, follows the active connection's
// state until it is up or has failed, and reports the outcome.
class Activation final : public QObject
{
    Q_OBJECT
public:
    Activation(const QDBusConnection &bus, QString profilePath, QDeadlineTimer deadline,
               std::chrono::milliseconds busReply, std::shared_ptr<ActivationShared> shared);
    ~Activation() override;

    // Runs in the worker thread.
    void start();

private Q_SLOTS:
    void activeStateChanged(uint state, uint reason, const QDBusMessage &message);
    void deviceStateChanged(uint newState, uint oldState, uint reason, const QDBusMessage &message);

private:
    struct StateChange
    {
        quint32 state;
        quint32 reason;
    };
    struct DeviceFailure
    {
        QString device;
        quint32 reason;
    };

    void activationAnswered(QDBusPendingCallWatcher *watcher);
    void propertiesAnswered(QDBusPendingCallWatcher *watcher);
    // Reports the outcome once the active connection's changes decide it.
    void decideFromChanges();
    void failed(quint32 activeConnectionReason);
    void report(qint32 result, const QDBusError &refusal = {});
    // Ends the activation once it has reported and expects no further answer.
    void settleIfDone();
    void takeDown(const QString &handle);

    QDBusConnection m_bus;
    QString m_profilePath;
    QDeadlineTimer m_deadline;
    std::chrono::milliseconds m_busReply;
    std::shared_ptr<ActivationShared> m_shared;
    QTimer m_limit;

    QString m_handle;
    // The active connection's devices, once read (or their read failed).
    QStringList m_devices;
    bool m_devicesKnown = false;
    bool m_activationPending = false;
    bool m_reported = false;
    // Every state change heard since the subscription, by active connection:
    // the activation's own may arrive before its path is known.
    QHash<QString, QList<StateChange>> m_changes;
    QList<DeviceFailure> m_deviceFailures;
};
