// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "PrivateBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <optional>

// A private session bus with gnome-keyring's Secret Service on it, for the
// keyring tests. gnome-keyring-daemon runs with HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR in a temporary folder and no DISPLAY (with a display a
// locked keyring would open an unlock prompt and wait for ever); the bus
// starts nothing on demand, so no prompter exists and a prompt is dismissed
// at once. The bus and the daemon are children of the test and end with the
// fixture (or with the test process, should it die).
//
// Typical use, once per test program and before anything touches the
// session bus: startBus(), startKeyring(), useAsSessionBus().
class SecretServiceKeyring final
{
public:
    SecretServiceKeyring();
    ~SecretServiceKeyring();
    SecretServiceKeyring(const SecretServiceKeyring &) = delete;
    SecretServiceKeyring &operator=(const SecretServiceKeyring &) = delete;

    // Each returns false and leaves the reason in error() when it fails.
    bool startBus();
    // The daemon with its login keyring created (or unlocked) with `password`.
    bool startKeyring(const QByteArray &password = "korvelle-login");
    QString error() const { return m_error; }
    QString busAddress() const { return m_bus.address(); }

    // Points this process's session bus at the private bus. Qt and libsecret
    // each connect once per process, so call it before either does.
    void useAsSessionBus() const;

    // The login collection, as another program would lock and unlock it.
    bool lock();
    // Unlocks with the login password, as a login does (no prompt).
    bool unlock();
    bool isLocked() const;

    // The secret of the entry QtKeychain keeps for `account` under `service`;
    // nothing when there is none. Needs the keyring unlocked.
    std::optional<QByteArray> secret(const QString &account,
                                     const QString &service = QStringLiteral("Quen Korvelle")) const;
    // How many entries there are for `account`, locked or not.
    int entryCount(const QString &account, const QString &service = QStringLiteral("Quen Korvelle")) const;

private:
    QDBusConnection bus() const;
    QString openPlainSession() const;

    PrivateBus m_bus;
    QProcess m_keyring;
    QByteArray m_password;
    mutable QString m_error;
};
