// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "PasswordSource.h"

class PasswordKeyring;
class QWidget;

// The keyring as the checks' source of the mail password. While it reads,
// `busy` is set and the settings window rests (see KeyringBusy).
class KeyringPasswords final : public PasswordSource
{
public:
    KeyringPasswords(PasswordKeyring &keyring, bool &busy, QWidget &window)
        : m_keyring(keyring), m_busy(busy), m_window(window)
    {
    }

    QString accountFor(const QString &user, const QString &host) const override;
    PasswordRead read(const QString &account, PasswordAsking asking) override;

private:
    PasswordKeyring &m_keyring;
    bool &m_busy;
    QWidget &m_window;
};
