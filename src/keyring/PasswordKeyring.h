// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

struct Timings;
class SecretServiceLock;

// What one keyring operation came to. The password is only ever in
// `password`; no log line and no `error` text holds it.
struct KeyringOutcome
{
    enum class Result {
        Done,      // written or removed
        Found,     // read; `password` holds it
        NotFound,  // the keyring answers but holds no entry for the account
        NoKeyring, // no keyring service answers on the session bus
        Locked,    // the keyring is locked and was not unlocked, or refused access
        TimedOut,  // no answer within the time limit
        Error,     // anything else; `error` says what
    };
    Result result = Result::Error;
    QString password;
    QString error;

    bool succeeded() const { return result == Result::Done || result == Result::Found; }
    // Why it failed, in sentences for the user's box.
    QString reason() const;
    // The result in a few words, with the keyring's own text, for the log.
    QString summary() const;
};

// Whether an operation may show the keyring's unlock prompt.
enum class KeyringAsking {
    Never,   // background work (a timed check): a locked keyring stays locked
    Allowed, // the user's own action; still asks at most once between successes
};

// The mail password in the desktop's keyring through QtKeychain: service
// "Quen Korvelle", key "user@host". Every operation is awaited with a time
// limit from Timings while events run, and ends in a KeyringOutcome.
//
// A locked Secret Service collection is unlocked over D-Bus before the
// QtKeychain call, so that QtKeychain (through libsecret) never opens an
// unlock prompt by itself: a collection that unlocks without a password
// unlocks at any time; one that needs the user's password asks only when
// `asking` allows it, and at most once until an operation succeeds again.
class PasswordKeyring final
{
public:
    explicit PasswordKeyring(const Timings &timings);
    ~PasswordKeyring();
    PasswordKeyring(const PasswordKeyring &) = delete;
    PasswordKeyring &operator=(const PasswordKeyring &) = delete;

    static QString service();
    // The key of an account: the user name, "@", and the mail server field as given.
    static QString account(const QString &user, const QString &host);

    KeyringOutcome read(const QString &account, KeyringAsking asking);
    KeyringOutcome write(const QString &account, const QString &password, KeyringAsking asking);
    KeyringOutcome remove(const QString &account, KeyringAsking asking);

    // An unlock prompt has been shown since the last success.
    bool askedSinceSuccess() const { return m_asked; }

private:
    // Unlocks what `account` needs, as far as `asking` and the once-only
    // rule allow; an outcome when the keyring stays locked or fails.
    bool unlockFor(const QString &account, bool forReading, KeyringAsking asking, KeyringOutcome &failure);
    KeyringOutcome settle(KeyringOutcome outcome);

    const Timings &m_timings;
    bool m_asked = false;
};
