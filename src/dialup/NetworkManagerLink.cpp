// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NetworkManagerLink.h"

#include "Activation.h"
#include "DialLog.h"
#include "DialResults.h"
#include "NetworkManagerCalls.h"
#include "NetworkManagerNames.h"
#include "Timings.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <climits>

using namespace NetworkManagerNames;

namespace {

// A profile without the group or the key gives an empty string, because QMap::value returns a
// default value instead of failing. Such a profile is still listed, under an empty name.
QString nameOf(const QMap<QString, QVariantMap> &settings)
{
    return settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString();
}

QString uuidOf(const QMap<QString, QVariantMap> &settings)
{
    return settings.value(QStringLiteral("connection")).value(QStringLiteral("uuid")).toString();
}

// The first of the three groups that is present decides, even when it has no username key, and
// then the result is empty. A profile with none of them also gives an empty name, which is not an
// error.
QString userNameOf(const QMap<QString, QVariantMap> &settings)
{
    for (const QString &kind : {QStringLiteral("gsm"), QStringLiteral("cdma"), QStringLiteral("pppoe")}) {
        if (settings.contains(kind))
            return settings.value(kind).value(QStringLiteral("username")).toString();
    }
    return {};
}

} // namespace

NetworkManagerLink::NetworkManagerLink(const QDBusConnection &bus, const Timings &timings)
    : m_bus(bus), m_timings(timings)
{
}

NetworkManagerLink::~NetworkManagerLink()
{
    // The worker exists only once something was activated. Its event loop must have ended before
    // m_worker is destroyed, since destroying a running QThread aborts the program.
    if (m_worker) {
        m_worker->quit();
        m_worker->wait();
    }
}

QDBusMessage NetworkManagerLink::call(const QDBusMessage &message, QDeadlineTimer deadline) const
{
    // The time left is cut to 1..INT_MAX because the call takes an int, and -1 there would select
    // QtDBus's own default timeout. With 250 ms left the call waits at most 250 ms; with the
    // deadline passed it is still sent but waits only 1 ms.
    const qint64 ms = std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX);
    // Block, not BlockWithGui: the caller's events must not run meanwhile.
    return m_bus.call(message, QDBus::Block, int(ms));
}

// One limit for the whole walk, however many profiles there are.
qint32 NetworkManagerLink::visitProfiles(const ProfileVisitor &visit, QDeadlineTimer deadline)
{
    const QDBusMessage list = call(QDBusMessage::createMethodCall(service, settingsPath, settingsInterface,
                                                                  QStringLiteral("ListConnections")),
                                   deadline);
    // The signature is checked before the cast because qdbus_cast does not report a mismatch. An
    // empty list passes, so the walk succeeds without calling the visitor.
    if (list.type() != QDBusMessage::ReplyMessage || list.signature() != QLatin1String("ao")) {
        qCInfo(lcDialUp) << "NetworkManager does not list its profiles:" << list.errorName() << list.errorMessage();
        return DialResult::CannotOpenPhonebook;
    }

    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(list.arguments().value(0))) {
        const QDBusMessage reply = call(QDBusMessage::createMethodCall(service, path.path(), profileInterface,
                                                                       QStringLiteral("GetSettings")),
                                        deadline);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sa{sv}}")) {
            // A lost service has to end the walk as a failure. If it were skipped like an
            // unreadable profile, the remaining profiles would drop out one by one and a shortened
            // list would be returned as Success.
            if (reply.type() == QDBusMessage::ErrorMessage && NetworkManagerCalls::serviceLost(QDBusError(reply))) {
                qCInfo(lcDialUp) << "NetworkManager stopped answering:" << reply.errorName();
                return DialResult::CannotOpenPhonebook;
            }
            // A profile that vanished meanwhile or is not ours to read.
            qCWarning(lcDialUp) << "Skipping profile" << path.path() << reply.errorName();
            continue;
        }
        const auto settings = qdbus_cast<QMap<QString, QVariantMap>>(reply.arguments().value(0));
        // Stopping early and reaching the end both return Success, so a visitor that searches must
        // record for itself whether it found something.
        if (visit(path.path(), settings))
            break;
    }
    return DialResult::Success;
}

qint32 NetworkManagerLink::entryNames(QStringList &names)
{
    // The caller's list is emptied first and filled only after a complete walk, so a failure
    // leaves it empty rather than partly filled.
    names.clear();
    QStringList found;
    // Returning false keeps the walk going through all profiles. Profiles that share a name are
    // each listed.
    const qint32 result = visitProfiles([&found](const QString &, const QMap<QString, QVariantMap> &settings) {
        found.append(nameOf(settings));
        return false;
    }, QDeadlineTimer(m_timings.busReply));
    if (result == DialResult::Success)
        names = found;
    return result;
}

qint32 NetworkManagerLink::findEntry(const QString &name, DialEntry &entry, QDeadlineTimer deadline)
{
    bool found = false;
    const qint32 result = visitProfiles([&](const QString &path, const QMap<QString, QVariantMap> &settings) {
        // The comparison is exact and case-sensitive. Among profiles with the same name the first
        // one listed wins, and `entry` stays untouched when none matches.
        if (nameOf(settings) != name)
            return false;
        // The values follow the member order of DialEntry. All four are strings, so a swapped pair
        // would still compile.
        entry = {path, name, userNameOf(settings), uuidOf(settings)};
        found = true;
        return true;
    }, deadline);
    if (result != DialResult::Success)
        return result;
    // A successful walk only means that the profiles could be read; this tells a missing name
    // apart from a service that did not answer.
    if (!found) {
        qCInfo(lcDialUp) << "NetworkManager has no profile named" << name;
        return DialResult::CannotFindPhonebookEntry;
    }
    return DialResult::Success;
}

QString NetworkManagerLink::activatedConnectionOf(const QString &profilePath, QDeadlineTimer deadline)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, managerPath, propertiesInterface, QStringLiteral("Get"));
    get << managerInterface << QStringLiteral("ActiveConnections");
    const QDBusMessage list = call(get, deadline);
    if (list.type() != QDBusMessage::ReplyMessage || list.signature() != QLatin1String("v")) {
        qCInfo(lcDialUp) << "Cannot tell which connections are up:" << list.errorName() << list.errorMessage();
        return {};
    }
    // Properties.Get wraps its value in a D-Bus variant, which must be unwrapped before the list
    // of paths can be cast.
    const QVariant paths = list.arguments().value(0).value<QDBusVariant>().variant();
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(paths)) {
        // GetAll brings the profile path and the state in a single reply, so both describe the
        // same moment.
        QDBusMessage getAll =
            QDBusMessage::createMethodCall(service, path.path(), propertiesInterface, QStringLiteral("GetAll"));
        getAll << activeInterface;
        const QDBusMessage reply = call(getAll, deadline);
        // One that went down meanwhile is not up.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sv}"))
            continue;
        const auto properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        // Both must match. An activation of this profile that is still under way, say with State 1
        // instead of 2, does not count as up, and a missing State reads as 0.
        if (properties.value(QStringLiteral("Connection")).value<QDBusObjectPath>().path() == profilePath
            && properties.value(QStringLiteral("State")).toUInt() == activated)
            return path.path();
    }
    return {};
}

DialOutcome NetworkManagerLink::activate(const DialEntry &entry, QDeadlineTimer deadline)
{
    // The thread is started by the first activation and kept for later ones; the destructor ends
    // it.
    if (!m_worker) {
        m_worker = std::make_unique<QThread>();
        m_worker->setObjectName(QStringLiteral("korvelle-dialup"));
        m_worker->start();
    }

    // Shared ownership lets the activation go on using this state after a timeout, when this
    // function has already returned.
    auto shared = std::make_shared<ActivationShared>();
    auto *activation = new Activation(m_bus, entry.path, deadline, m_timings.busReply, shared);
    activation->moveToThread(m_worker.get());
    // The activation lives on the worker, so it is released through deleteLater when that thread
    // finishes, not by the caller.
    QObject::connect(m_worker.get(), &QThread::finished, activation, &QObject::deleteLater);
    // Queued, so that start runs on the worker's event loop; called directly it would run on this
    // blocked thread.
    QMetaObject::invokeMethod(activation, &Activation::start, Qt::QueuedConnection);

    // The semaphore holds this thread outright: no window events and no timer
    // ticks run until the outcome is known or the limit has passed.
    shared->reported.tryAcquire(1, int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));

    // The outcome is judged by hasResult under the lock, not by whether the semaphore was
    // acquired. A result that arrives just after the limit but before this lock is therefore still
    // used.
    QMutexLocker lock(&shared->mutex);
    shared->taken = true;
    // Even on a timeout the handle known so far is passed on, so the caller can take down an
    // activation that was already begun.
    if (!shared->hasResult)
        return {DialResult::RequestTimeout, shared->handle, {}, {}};
    return {shared->result, shared->handle, shared->errorName, shared->errorMessage};
}

qint32 NetworkManagerLink::deactivate(const QString &handle)
{
    // Nothing was brought up, so no call is sent.
    if (handle.isEmpty())
        return DialResult::InvalidHandle;
    const QDBusMessage reply =
        call(NetworkManagerCalls::deactivateConnection(handle), QDeadlineTimer(m_timings.busReply));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return DialResult::Success;
    qCInfo(lcDialUp) << "NetworkManager did not deactivate" << handle << reply.errorName();
    // An activation that has already gone counts as an invalid handle; any other error, a timeout
    // included, becomes DeviceError.
    return reply.errorName() == QLatin1String("org.freedesktop.NetworkManager.ConnectionNotActive")
               ? DialResult::InvalidHandle
               : DialResult::DeviceError;
}

QString NetworkManagerLink::serviceOwner(QDeadlineTimer deadline) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetNameOwner"));
    // The question goes to the bus itself, not to NetworkManager. When nobody owns the name the
    // bus answers with an error, which ends as an empty string below.
    get << service;
    const QDBusMessage reply = call(get, deadline);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("s")) {
        qCInfo(lcDialUp) << "Cannot tell which NetworkManager answers:" << reply.errorName() << reply.errorMessage();
        return {};
    }
    return reply.arguments().value(0).toString();
}
