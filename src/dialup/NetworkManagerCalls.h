// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusMessage>
#include <QString>

class QDBusError;

// Requests to NetworkManager that more than one part of the dial-up layer makes.
namespace NetworkManagerCalls {

// Asks NetworkManager to take down an active connection.
QDBusMessage deactivateConnection(const QString &activeConnection);

// The error says NetworkManager is not there (or no longer answers), as
// opposed to refusing one request.
bool serviceLost(const QDBusError &error);

} // namespace NetworkManagerCalls
