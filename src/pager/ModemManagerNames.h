// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// ModemManager's names on the bus and the numbers of its states, as its
// D-Bus API has them.
namespace ModemManagerNames {

inline const QString service = QStringLiteral("org.freedesktop.ModemManager1");
inline const QString managerPath = QStringLiteral("/org/freedesktop/ModemManager1");
inline const QString objectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString modemInterface = QStringLiteral("org.freedesktop.ModemManager1.Modem");
inline const QString messagingInterface = QStringLiteral("org.freedesktop.ModemManager1.Modem.Messaging");
inline const QString smsInterface = QStringLiteral("org.freedesktop.ModemManager1.Sms");
inline const QString simInterface = QStringLiteral("org.freedesktop.ModemManager1.Sim");
inline const QString errorPrefix = QStringLiteral("org.freedesktop.ModemManager1.Error.");

// MMModemState
enum ModemState : int {
    modemFailed = -1,
    modemUnknown = 0,
    modemInitializing = 1,
    modemLocked = 2,
    modemDisabled = 3,
    modemDisabling = 4,
    modemEnabling = 5,
    modemEnabled = 6,
};

// MMModemLock, as far as the program reads it
enum ModemLock : uint {
    lockUnknown = 0,
    lockNone = 1,
    lockSimPin = 2,
    lockSimPuk = 4,
};
// What UnlockRetries says for a code whose tries are not known.
constexpr uint unlockRetriesUnknown = 999;

// MMSmsState
enum SmsState : uint {
    smsUnknown = 0,
    smsStored = 1,
    smsReceiving = 2,
    smsReceived = 3,
    smsSending = 4,
    smsSent = 5,
};

} // namespace ModemManagerNames
