// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QThread;
struct Timings;

// A connection profile of NetworkManager, found by its name (`connection.id`).
struct DialEntry
{
    QString path;     // the profile's object path
    QString name;
    QString userName; // the user name the profile keeps, if its kind has one
    QString uuid;     // `connection.uuid`, which outlasts a restart of NetworkManager
};

struct DialOutcome
{
    qint32 result = 0;
    // The active connection the activation produced, even a failed one;
    // empty when there was none.
    QString handle;
    // The D-Bus error NetworkManager refused the activation with; empty when
    // it did not refuse.
    QString errorName;
    QString errorMessage;
};

// The dial-up phonebook over NetworkManager's D-Bus API: its connection
// profiles are the entries. Every call waits for its answer on the calling
// thread without running that thread's events, and never longer than its
// time limit in `timings`.
class NetworkManagerLink final
{
public:
    NetworkManagerLink(const QDBusConnection &bus, const Timings &timings);
    ~NetworkManagerLink();
    NetworkManagerLink(const NetworkManagerLink &) = delete;
    NetworkManagerLink &operator=(const NetworkManagerLink &) = delete;

    // The names of all profiles, in NetworkManager's order; 0 on success.
    qint32 entryNames(QStringList &names);
    // The first profile of that name; 0 when found.
    qint32 findEntry(const QString &name, DialEntry &entry, QDeadlineTimer deadline);
    // The active connection of the profile at `profilePath` when it is
    // already up (activated); empty when it is not, or when that cannot be read.
    QString activatedConnectionOf(const QString &profilePath, QDeadlineTimer deadline);
    // Activates the profile and waits for the outcome until the deadline.
    DialOutcome activate(const DialEntry &entry, QDeadlineTimer deadline);
    // Takes down an active connection; 0 on success.
    qint32 deactivate(const QString &handle);
    // NetworkManager's unique name on the bus, which changes whenever it
    // restarts; empty when it cannot be read.
    QString serviceOwner(QDeadlineTimer deadline) const;

private:
    using ProfileVisitor = std::function<bool(const QString &path, const QMap<QString, QVariantMap> &settings)>;
    // Shows each profile to `visit` in order until it returns true.
    qint32 visitProfiles(const ProfileVisitor &visit, QDeadlineTimer deadline);
    QDBusMessage call(const QDBusMessage &message, QDeadlineTimer deadline) const;

    QDBusConnection m_bus;
    const Timings &m_timings;
    // Activations wait for NetworkManager's signals here, since the caller's
    // thread does not run its events while it waits.
    std::unique_ptr<QThread> m_worker;
};
