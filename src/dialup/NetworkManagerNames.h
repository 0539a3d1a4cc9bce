// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// Names of NetworkManager's D-Bus API that the dial-up layer uses.
namespace NetworkManagerNames {
// This has the same text as managerInterface but another role: it addresses the program on the
// bus, while managerInterface names an interface of the object at managerPath.
inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
// Spoken by each profile's own object, whose path comes from ListConnections, not by the object at
// settingsPath.
inline const QString profileInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString activeInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
inline const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
// A standard D-Bus interface, through which properties of NetworkManager's objects are read.
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// NMActiveConnectionState
inline constexpr quint32 activated = 2;
// The numbers are fixed by NetworkManager's API.
inline constexpr quint32 deactivated = 4;
// NMDeviceState
inline constexpr quint32 deviceFailed = 120;
} // namespace NetworkManagerNames
