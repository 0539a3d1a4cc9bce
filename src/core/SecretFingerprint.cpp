// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SecretFingerprint.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

// Measured on a desktop: about 20 ms a fingerprint, paid once per check
// while a page is held, and once before a PIN is entered.
constexpr int kRounds = 20'000;

} // namespace

QByteArray SecretFingerprint::freshSalt()
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

QByteArray SecretFingerprint::of(const QByteArray &value, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, value, salt, kRounds, Bytes);
}
