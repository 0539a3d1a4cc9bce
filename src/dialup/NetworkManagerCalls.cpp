// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NetworkManagerCalls.h"

#include "NetworkManagerNames.h"

#include <QDBusError>
#include <QDBusObjectPath>

using namespace NetworkManagerNames;

// Builds the request that takes an active connection down, and sorts D-Bus errors into a lost
// service or a refused request. Nothing is sent here: the caller sends the message, as
// Activation::takeDown does.
QDBusMessage NetworkManagerCalls::deactivateConnection(const QString &activeConnection)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                          QStringLiteral("DeactivateConnection"));
    message << QVariant::fromValue(QDBusObjectPath(activeConnection));
    return message;
}

bool NetworkManagerCalls::serviceLost(const QDBusError &error)
{
    // Activation handles NoReply and Timeout before it asks here; TimedOut still reaches this
    // switch.
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::NoServer:
        return true;
    default:
        return false;
    }
}
