// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The SIM PINs a modem's card refused. A card counts every wrong PIN and
// blocks after a few (usually three) until its PUK is entered, which only a
// person can do; so a PIN one card refused is never entered into that modem
// again, by any page, read or restart, until the user enters a PIN on the
// Modem tab. Kept in "SIM PIN Refusals" beside the settings (mode 0600,
// written whole), so that a restart does not cost the card another try.
//
// The file holds no PIN: each refusal is a fingerprint of the modem and the
// PIN (SecretFingerprint), salted by a random salt of the file's own. A PIN
// of 4 to 8 digits could still be found by trying them all, slowly; the file's
// mode keeps it from other users.
class SimPinGuard final
{
public:
    // `path` empty: the refusals are kept in memory only, for this run.
    explicit SimPinGuard(QString path = {});
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // Why `pin` is not to be entered into the card of `modem` (its port, or
    // ModemManager's identity for it): how the card refused it, in a few
    // words. None when it may be entered. The file is read at the first call.
    std::optional<QString> refusalOf(const QString &modem, const QString &pin);
    // The card of `modem` refused `pin` (or may have counted it as wrong):
    // `why` in a few words. Written to the file before it returns; "" when
    // written, otherwise why not (logged; the refusal holds for this run).
    QString refused(const QString &modem, const QString &pin, const QString &why);
    // The user entered a PIN: every refusal is forgotten, each PIN may be
    // tried once more.
    QString forgetAll();

    // Refusals kept at most; the oldest goes first.
    static constexpr qsizetype MostRefusals = 16;

private:
    struct Refusal
    {
        QByteArray fingerprint;
        QDateTime at;
        QString why;
    };

    QByteArray fingerprintOf(const QString &modem, const QString &pin) const;
    void load();
    QString save();

    QString m_path;
    bool m_loaded = false;
    QByteArray m_salt;
    QList<Refusal> m_refusals;
};
