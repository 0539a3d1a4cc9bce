#pragma once

#include <QDBusMessage>
#include <QString>

// Requests to NetworkManager that more than one part of the dial-up layer makes.
namespace NetworkManagerCalls {

// Asks NetworkManager to take down an active connection.
QDBusMessage deactivateConnection(const QString &activeConnection);

} // namespace NetworkManagerCalls
