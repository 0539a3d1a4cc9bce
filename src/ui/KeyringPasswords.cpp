// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "KeyringPasswords.h"

#include "KeyringBusy.h"
#include "PasswordKeyring.h"

QString KeyringPasswords::accountFor(const QString &user, const QString &host) const
{
    return PasswordKeyring::account(user, host);
}

PasswordRead KeyringPasswords::read(const QString &account, PasswordAsking asking)
{
    const KeyringBusy busy(m_busy, m_window);
    const KeyringOutcome read =
        m_keyring.read(account, asking == PasswordAsking::Allowed ? KeyringAsking::Allowed : KeyringAsking::Never);
    if (read.result == KeyringOutcome::Result::Found)
        return {read.password, {}, {}};
    return {std::nullopt, read.summary(), read.reason()};
}
