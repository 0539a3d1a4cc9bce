// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeldBy.h"
#include "ModemManagerModems.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class QDBusObjectPath;
class SimPinGuard;

// How one text through ModemManager ended.
struct ModemManagerSmsOutcome
{
    enum class Kind {
        Sent,
        NoModemManager, // ModemManager is not running (or not installed)
        NoSuchModem,    // no modem with that identity is plugged in
        ModemNotReady,  // the modem offers no messaging: locked, switched off, starting, failed
        Refused,        // ModemManager would not take the text (Create failed)
        SendFailed,     // the modem or network failed it (Send failed)
        TimedOut,       // no answer, or not sent, within the time limit
        ModemGone,      // the modem (or ModemManager) went away while the text was on its way
        PinNotEntered,  // its SIM asks for the PIN, which the program did not enter: the card
                        // refused it before, or has its last try left
        PinRefused,     // its SIM refused the PIN the program entered (SendPin failed)
    };
    Kind kind = Kind::Sent;
    // The D-Bus error ModemManager answered with, where it did.
    QString errorName;
    QString errorMessage;
    // In a user's words, for the box.
    QString description;
    // Trying again later may well succeed: the page is owed, not given up.
    bool transient = false;
    // Otherwise, the setting that must change before it is tried again.
    HeldBy heldBy = HeldBy::PageSettings;

    bool sent() const { return kind == Kind::Sent; }
    // A few words for a log line or the check history.
    QString summary() const;

    // The outcomes of a SIM PIN the program did not enter into the modem
    // named `modem`, or that its card refused (`said` the error's name).
    static ModemManagerSmsOutcome pinRefusedBefore(const QString &modem);
    static ModemManagerSmsOutcome pinLeftToTheUser(const QString &modem);
    static ModemManagerSmsOutcome pinRefused(const QString &modem, const QString &said, const QDBusError &error);
    // A PIN not of 4 to 8 digits, refused before it is entered; its SIM
    // asks for the PUK; its SIM took the PIN, and it cannot send yet.
    static ModemManagerSmsOutcome pinMalformed();
    static ModemManagerSmsOutcome simBlocked(const QString &modem);
    static ModemManagerSmsOutcome unlockedNotReady(const QString &modem);
};

// Every wait on ModemManager has its limit; tests pass short ones.
struct ModemManagerSmsLimits
{
    // One answer to a call (listing the modems, creating or deleting an SMS,
    // reading its state).
    std::chrono::milliseconds busReply{25'000};
    // From Send until the SMS is sent: the modem hands it to the network and
    // waits for the network's acknowledgement.
    std::chrono::milliseconds sending{120'000};
};

// Texts through ModemManager's D-Bus API, for when ModemManager holds the
// modem's serial port. ModemManager splits a text too long for one SMS into
// a multi-part message itself and reports it sent once every part is.
//
// A modem whose SIM waits for its PIN is unlocked with the PIN given (the
// SIM's SendPin), as the modem on a port is: only when the guard knows of no
// refusal of that PIN by this modem's card and ModemManager tells of more
// than one try left (UnlockRetries); the last try is left to the user, and a
// PIN the card refuses goes to the guard.
//
// Every call is made asynchronously and awaited with the program's waitUntil,
// so events keep running and no wait outlasts its limit. Shows nothing and
// changes no shared state but the guard's.
class ModemManagerSms final : public QObject
{
    Q_OBJECT
public:
    // `bus` is the system bus in the program, a private bus in tests;
    // `guard` is shared by everything that enters a PIN and must outlive
    // this; none: a guard of its own.
    explicit ModemManagerSms(const QDBusConnection &bus, ModemManagerSmsLimits limits = {},
                             SimPinGuard *guard = nullptr);
    ~ModemManagerSms() override;

    // The modems ModemManager knows, for the Modem tab to offer.
    ModemManagerListing modems();

    // Sends `text` to `number` through the modem named by `modem`, its
    // equipment identifier (what settings keep) or its object path. Returns
    // once the text is sent or has failed; the SMS object made for it is
    // deleted from the modem's store either way, so the store never fills.
    // `serviceCentre` empty leaves it to the one stored on the SIM;
    // `simPin` empty enters none.
    ModemManagerSmsOutcome send(const QString &modem, const QString &number, const QString &text,
                                const QString &serviceCentre = {}, const QString &simPin = {});

private Q_SLOTS:
    void smsPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void objectRemoved(const QDBusObjectPath &path, const QStringList &interfaces);
    void serviceGone();

private:
    // Enters `pin` into the locked modem's SIM and, once it can, sends.
    ModemManagerSmsOutcome unlockAndSend(const ModemManagerModem &modem, const QString &pin, const QString &number,
                                         const QString &text, const QString &serviceCentre);
    ModemManagerSmsOutcome sendThrough(const ModemManagerModem &modem, const QString &number, const QString &text,
                                       const QString &serviceCentre);
    ModemManagerSmsOutcome followSms(const ModemManagerModem &modem, const QString &smsPath);
    void deleteSms(const QString &modemPath, const QString &smsPath);
    void stateHeard(uint state);

    QDBusConnection m_bus;
    ModemManagerSmsLimits m_limits;
    std::unique_ptr<SimPinGuard> m_ownGuard;
    SimPinGuard &m_guard;
    bool m_busy = false;
    // What the signals of the send under way have told.
    QString m_modemPath;
    std::optional<uint> m_smsState;
    bool m_modemGone = false;
    bool m_serviceGone = false;
};
