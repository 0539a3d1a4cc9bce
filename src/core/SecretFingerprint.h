// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>

// What the program writes down in place of a secret (a SIM PIN, a number, a
// password) to tell later whether a value is the same: PBKDF2 over the value
// with a salt of its own. A PIN has four to eight digits, so a plain or
// keyed hash of it next to its salt gives it away at once; the rounds make
// each guess cost some 20 ms. They slow a guesser down, they do not stop one.
namespace SecretFingerprint {

constexpr qsizetype SaltBytes = 16;
constexpr qsizetype Bytes = 32;

// A salt drawn afresh from the system's random source.
QByteArray freshSalt();
QByteArray of(const QByteArray &value, const QByteArray &salt);

} // namespace SecretFingerprint
