// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

#include <optional>

// Whether reading the password may bring up the keyring's unlock prompt.
enum class PasswordAsking {
    Never,   // nobody is at the window (a timed check): a locked keyring stays locked
    Allowed, // the user is at the settings window
};

// What reading the mail password came to. The password is only ever in
// `password`; neither text holds it.
struct PasswordRead
{
    std::optional<QString> password; // none: it could not be had
    QString summary;                 // why not, in a few words, for the log
    QString reason;                  // why not, in sentences for the user's box
};

// Where a check gets the mail password that the settings file does not hold
// (the keyring, in the program).
class PasswordSource
{
public:
    virtual ~PasswordSource() = default;
    // The name the password of this user on this server is kept under; the
    // texts of a failure name the account by it.
    virtual QString accountFor(const QString &user, const QString &host) const = 0;
    virtual PasswordRead read(const QString &account, PasswordAsking asking) = 0;
};
