// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Activation.h"

#include "DialLog.h"
#include "DialResults.h"
#include "NetworkManagerCalls.h"
#include "NetworkManagerNames.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMutexLocker>

#include <algorithm>
#include <climits>

using namespace NetworkManagerNames;

namespace {

int remainingMs(const QDeadlineTimer &deadline, std::chrono::milliseconds extra = {})
{
    const qint64 ms = std::max<qint64>(1, deadline.remainingTime()) + extra.count();
    return int(std::min<qint64>(ms, INT_MAX));
}

// QtDBus connects bus signals by slot signature only.
const char *activeStateSlot()
{
    return SLOT(activeStateChanged(uint,uint,QDBusMessage));
}
const char *deviceStateSlot()
{
    return SLOT(deviceStateChanged(uint,uint,uint,QDBusMessage));
}

} // namespace

Activation::Activation(const QDBusConnection &bus, QString profilePath, QDeadlineTimer deadline,
                       std::chrono::milliseconds busReply, std::shared_ptr<ActivationShared> shared)
    : m_bus(bus),
      m_profilePath(std::move(profilePath)),
      m_deadline(deadline),
      m_busReply(busReply),
      m_shared(std::move(shared)),
      m_limit(this)
{
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        qCInfo(lcDialUp) << "No outcome of the activation within its time limit";
        report(DialResult::RequestTimeout);
        settleIfDone();
    });
}

Activation::~Activation()
{
    m_bus.disconnect(service, QString(), activeInterface, QStringLiteral("StateChanged"), this, activeStateSlot());
    m_bus.disconnect(service, QString(), deviceInterface, QStringLiteral("StateChanged"), this, deviceStateSlot());
}

void Activation::start()
{
    // Listen before asking: the activation may be decided, and the signal gone
    // by, before the answer that names the active connection arrives. No path
    // is given, since the path is not known yet.
    const bool activeFollowed = m_bus.connect(service, QString(), activeInterface, QStringLiteral("StateChanged"),
                                              this, activeStateSlot());
    const bool devicesFollowed = m_bus.connect(service, QString(), deviceInterface, QStringLiteral("StateChanged"),
                                               this, deviceStateSlot());
    if (!activeFollowed || !devicesFollowed)
        qCWarning(lcDialUp) << "Cannot follow NetworkManager's state changes:" << m_bus.lastError().message();

    m_limit.start(std::chrono::milliseconds(remainingMs(m_deadline)));

    QDBusMessage message = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                          QStringLiteral("ActivateConnection"));
    message << QVariant::fromValue(QDBusObjectPath(m_profilePath)) << QVariant::fromValue(QDBusObjectPath("/"))
            << QVariant::fromValue(QDBusObjectPath("/"));
    // The answer is awaited a little past the limit, so that an active
    // connection that turns up late can still be taken down.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, remainingMs(m_deadline, m_busReply)), this);
    m_activationPending = true;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &Activation::activationAnswered);
}

void Activation::activationAnswered(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    m_activationPending = false;
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        const QDBusError error = reply.error();
        if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout) {
            qCWarning(lcDialUp) << "NetworkManager did not answer the activation:" << error.name() << error.message();
            report(DialResult::RequestTimeout);
        } else if (NetworkManagerCalls::serviceLost(error)) {
            qCWarning(lcDialUp) << "NetworkManager is gone:" << error.name() << error.message();
            report(DialResult::DeviceError);
        } else {
            // The user is told why; the dial-up layer logs it with the outcome.
            report(DialResult::DeviceError, error);
        }
        settleIfDone();
        return;
    }

    const QString handle = reply.value().path();
    bool abandoned = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        abandoned = m_shared->taken;
        if (!abandoned)
            m_shared->handle = handle;
    }
    if (abandoned) {
        takeDown(handle);
        settleIfDone();
        return;
    }
    m_handle = handle;
    if (m_reported) {
        settleIfDone();
        return;
    }

    // Read its devices, which a failure waits for, and its state: the
    // activation may already be complete, and then no signal comes.
    QDBusMessage get = QDBusMessage::createMethodCall(service, m_handle, propertiesInterface, QStringLiteral("GetAll"));
    get << activeInterface;
    auto *propertiesWatcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, remainingMs(m_deadline)), this);
    connect(propertiesWatcher, &QDBusPendingCallWatcher::finished, this, &Activation::propertiesAnswered);
    decideFromChanges();
    settleIfDone();
}

void Activation::propertiesAnswered(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    m_devicesKnown = true;
    if (m_reported)
        return;
    const QDBusPendingReply<QVariantMap> reply = *watcher;
    if (reply.isError()) {
        // A failure already heard goes by the active connection's reason
        // alone; otherwise its failure would have been heard before it vanished.
        qCWarning(lcDialUp) << "Cannot read the active connection's state:" << reply.error().name();
        decideFromChanges();
        report(DialResult::DeviceError);
        settleIfDone();
        return;
    }
    const QVariantMap properties = reply.value();
    for (const QDBusObjectPath &device : qdbus_cast<QList<QDBusObjectPath>>(properties.value(QStringLiteral("Devices"))))
        m_devices.append(device.path());
    m_changes[m_handle].append({properties.value(QStringLiteral("State")).toUInt(), 0});
    decideFromChanges();
    settleIfDone();
}

void Activation::activeStateChanged(uint state, uint reason, const QDBusMessage &message)
{
    if (m_reported || (!m_handle.isEmpty() && message.path() != m_handle))
        return;
    m_changes[message.path()].append({state, reason});
    if (!m_handle.isEmpty()) {
        decideFromChanges();
        settleIfDone();
    }
}

void Activation::deviceStateChanged(uint newState, uint, uint reason, const QDBusMessage &message)
{
    if (newState == deviceFailed)
        m_deviceFailures.append({message.path(), reason});
}

void Activation::decideFromChanges()
{
    for (const StateChange &change : m_changes.value(m_handle)) {
        if (change.state == activated) {
            report(DialResult::Success);
            return;
        }
        if (change.state == deactivated) {
            // Which device failures are this activation's is known only
            // once its devices are.
            if (m_devicesKnown)
                failed(change.reason);
            return;
        }
    }
}

void Activation::failed(quint32 activeConnectionReason)
{
    // The device's reason is the closer one; the active connection's reason
    // for a modem failure is only "device disconnected". Another device's
    // failure (a second modem, a cable pulled) says nothing about this dial.
    std::optional<quint32> deviceReason;
    for (auto failure = m_deviceFailures.crbegin(); failure != m_deviceFailures.crend(); ++failure) {
        if (m_devices.contains(failure->device)) {
            deviceReason = failure->reason;
            break;
        }
    }
    const qint32 result = failedActivationResult(deviceReason, activeConnectionReason);
    qCInfo(lcDialUp).nospace().noquote()
        << "NetworkManager gave up the activation (active connection reason " << activeConnectionReason
        << ", device reason " << (deviceReason ? QString::number(*deviceReason) : QStringLiteral("none"))
        << "): result " << result;
    report(result);
}

void Activation::report(qint32 result, const QDBusError &refusal)
{
    if (m_reported)
        return;
    m_reported = true;
    m_limit.stop();
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->result = result;
        if (refusal.isValid()) {
            m_shared->errorName = refusal.name();
            m_shared->errorMessage = refusal.message();
        }
        m_shared->hasResult = true;
    }
    m_shared->reported.release();
}

void Activation::settleIfDone()
{
    if (m_reported && !m_activationPending)
        deleteLater();
}

void Activation::takeDown(const QString &handle)
{
    qCInfo(lcDialUp) << "Taking down an activation that was answered after its time limit";
    m_bus.send(NetworkManagerCalls::deactivateConnection(handle));
}
