// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "ModemManagerSms.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class QDBusObjectPath;

// A text a modem received, as ModemManager holds it. ModemManager joins the
// parts of a long text itself and shows it only once it is whole.
struct ModemManagerText
{
    QString path;   // its SMS object, gone once deleted
    QString number; // the sender, as the network gave it
    // ModemManager gives a sender's name (an alphanumeric sender) in place
    // of its number: whatever is no phone number is one. A name made of
    // digits alone cannot be told from a number here.
    bool fromName = false;
    QString text;   // empty for data, which no reply is
    QDateTime time; // the service centre's stamp; invalid when ModemManager had none
    bool deleted = false;
};

// What reading a modem's received texts through ModemManager gave.
struct ModemManagerTexts
{
    enum class Kind {
        Read,           // `texts` holds them all, possibly none
        NoModemManager, // ModemManager is not running
        NoSuchModem,    // no such modem is plugged in
        ModemNotReady,  // the modem offers no messaging now (locked, off, starting)
        TimedOut,       // ModemManager did not answer in time
        Failed,         // ModemManager did not list them; `description` says why
    };
    Kind kind = Kind::Read;
    QList<ModemManagerText> texts;
    QString description; // for the log, never a text's content
    // The SIM's mobile country and network codes, when asked for and known.
    QString simNetwork;

    bool read() const { return kind == Kind::Read; }
};

// Reads the texts a modem received through ModemManager's D-Bus API and
// deletes each one read, so the modem's store never fills; and follows
// Messaging.Added so a caller hears of a text as it arrives. Every wait has
// the limit given and lets events run. Shows nothing.
class ModemManagerInbox final : public QObject
{
    Q_OBJECT
public:
    explicit ModemManagerInbox(const QDBusConnection &bus, ModemManagerSmsLimits limits = {});
    ~ModemManagerInbox() override;

    // The received texts of `modem` (its equipment identifier or its object
    // path), each deleted once read. A text still receiving its parts is
    // left for a later reading; texts the user keeps to send are left alone.
    // With `simNetwork`, reads which network the modem's SIM belongs to too.
    ModemManagerTexts readAll(const QString &modem, bool simNetwork = false);

    // Starts hearing of texts that `modem` receives (textAdded), instead of
    // any modem followed before; false when the modem is not known now.
    bool follow(const QString &modem);
    void stopFollowing();
    QString followedModem() const { return m_followedPath; }

Q_SIGNALS:
    // A text arrived at `smsPath`: readAll() reads it once it is whole.
    void textAdded(const QString &smsPath);

private Q_SLOTS:
    void added(const QDBusObjectPath &path, bool received);

private:
    struct Found
    {
        ModemManagerTexts failure; // when `modem` is empty
        ModemManagerModem modem;
        bool found = false;
    };
    Found find(const QString &modem);
    bool deleteText(const QString &modemPath, const QString &smsPath);
    QString simNetworkOf(const ModemManagerModem &modem);

    QDBusConnection m_bus;
    ModemManagerSmsLimits m_limits;
    QString m_followedPath;
};
