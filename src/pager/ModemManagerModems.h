// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>

// A modem as ModemManager knows it.
struct ModemManagerModem
{
    // Its object path: it changes whenever the modem is plugged in again or
    // ModemManager restarts, so settings keep `equipmentId` instead.
    QString path;
    // The IMEI (ESN or MEID on CDMA modems): the modem's own, the same
    // after a replug, in another USB socket or after a restart.
    QString equipmentId;
    QString manufacturer;
    QString model;
    QString primaryPort; // "ttyUSB2", "cdc-wdm0"
    QStringList ports;
    int state = 0;       // MMModemState
    QString sim;         // its SIM's object path; empty or "/" when it has none
    // It offers sending texts now (ModemManager adds messaging once the
    // modem is enabled and its SIM unlocked).
    bool messaging = false;
    // What its SIM waits for (MMModemLock: 1 nothing, 2 its PIN, 4 its PUK;
    // 0 not known), and the tries left for each code, where the modem tells.
    uint unlockRequired = 0;
    QMap<uint, uint> unlockRetries;
    QString simPath; // its SIM object, empty when it has none

    // "Quectel EC25 (ttyUSB2)": what the Modem tab shows.
    QString name() const;
};

struct ModemManagerListing
{
    enum class Kind {
        Listed,         // `modems` holds them all, possibly none
        NoModemManager, // nobody answers for ModemManager on the system bus
        TimedOut,       // ModemManager did not answer in time
        Failed,         // ModemManager did not list its modems; `description` says why
    };
    Kind kind = Kind::Listed;
    QList<ModemManagerModem> modems;
    QString description;
};

// The modems ModemManager on `bus` knows, waiting for its answer at most
// `limit` while events run.
ModemManagerListing listModemManagerModems(const QDBusConnection &bus, std::chrono::milliseconds limit);
