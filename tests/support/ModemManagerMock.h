// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "DbusMockService.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

// A private message bus with our own python3-dbusmock template for
// ModemManager on it (modemmanager_template.py beside this file), standing in
// for ModemManager on the system bus. The bus and the mock run as child
// processes of the test and end with the fixture (or with the test process,
// should it die).
//
// Typical use: startBus() and startModemManager() once per test program,
// reset() before each test, bus() for the code under test.
class ModemManagerMock final
{
public:
    static constexpr auto modemsPath = "/org/freedesktop/ModemManager1";

    ModemManagerMock();
    ~ModemManagerMock();
    ModemManagerMock(const ModemManagerMock &) = delete;
    ModemManagerMock &operator=(const ModemManagerMock &) = delete;

    // Each returns false and leaves the reason in error() when it fails.
    bool startBus();
    bool startModemManager();
    // Takes the service off the bus: calls then fail as on a computer
    // without ModemManager. The bus stays.
    void stopModemManager();
    QString error() const { return m_service.error(); }

    // A connection of the test's own to the private bus.
    QDBusConnection bus() const;
    // Where the bus listens: DBUS_SYSTEM_BUS_ADDRESS for a program that asks the system bus.
    QString busAddress() const { return m_service.privateBus().address(); }

    // Back to the template's state: no modems, Send succeeding, no history.
    bool reset();

    // Adds a modem; `properties` (Modem interface names: "Manufacturer",
    // "EquipmentIdentifier", "State" as int…) replace the template's
    // defaults. Returns its path.
    QString addModem(const QVariantMap &properties = {});
    // Unplugs a modem: it and its SMS go, with InterfacesRemoved.
    bool removeModem(const QString &modemPath);

    // How the next Send calls go (see the template).
    enum class Send { Sent, Later, Silent, Fail, Stuck, Vanish };
    bool scriptSend(Send how, const QString &errorName = {}, const QString &errorMessage = {},
                    std::chrono::milliseconds delay = {});

    // The modem's Messaging.Create answers with the D-Bus error `errorName`
    // and its `message` until the next reset().
    bool scriptCreateRefusal(const QString &modemPath, const QString &errorName, const QString &message);

    // A text the modem received: an SMS object of PduType deliver in
    // `state` (3 received, 2 still receiving), announced by
    // Messaging.Added(path, true). `timestamp` as ModemManager writes it
    // ("2026-03-04T05:06:07+01:00"). Returns its path.
    QString addIncomingText(const QString &modemPath, const QString &number, const QString &text,
                            const QString &timestamp, uint state = 3);
    // Moves an SMS to `state`, with PropertiesChanged.
    bool setSmsState(const QString &smsPath, uint state);

    // The SIM of a modem added as locked ("State" 2) waits for `pin`, with
    // `retries` tries left, and counts them as a card does (see the
    // template). Returns the SIM's path.
    QString lockSim(const QString &modemPath, const QString &pin, uint retries = 3);

    // Create, Send, Delete and SendPin as the mock received them, one line
    // each: "Create <modem> {number='…', text='…'}", "Send <sms>",
    // "Delete <modem> <sms>", "SendPin <sim>".
    QStringList history() const;
    // The SMS the modem keeps (Messaging.List).
    QStringList storedMessages(const QString &modemPath) const;

private:
    DbusMockService m_service;
};
