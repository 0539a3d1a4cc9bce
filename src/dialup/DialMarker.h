// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One activation of a profile that this program brought up, told apart from
// any other activation of the same profile.
struct DialledActivation
{
    QString profileName; // for a reader of the file; not compared
    QString profileUuid;
    QString activeConnection; // the active connection's object path
    // NetworkManager hands out the paths of active connections again after it
    // restarts and after a reboot, so a path alone could name the user's own
    // connection: the service's unique name on the bus and the kernel's boot
    // id say which NetworkManager the path was handed out by.
    QString serviceOwner;
    QString boot;

    // The same activation (the profile's name aside); never one whose
    // NetworkManager is unknown.
    bool sameAs(const DialledActivation &other) const;

    // "key value" lines, the values percent-encoded where they need it.
    QByteArray toText() const;
    // Reads that text back; nothing when a value that identifies the
    // activation is missing.
    static std::optional<DialledActivation> fromText(const QByteArray &text);
};

// The kernel's id of the running boot; empty when it cannot be read.
QString currentBootId();

// Remembers, in "Dialled Connection" in the settings folder, the activation
// this program brought up and has not taken down yet, so that a run started
// after a crash takes it down instead of leaving it up as the user's own.
// Mode 0600, written whole or not at all.
class DialMarker final
{
public:
    explicit DialMarker(QString path = defaultPath()) : m_path(std::move(path)) {}
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // Nothing when there is no file, or when it cannot be read (logged).
    std::optional<DialledActivation> read() const;
    // "" when written, otherwise why not (logged).
    QString write(const DialledActivation &activation) const;
    // Removes the file; false when one is left that could not be removed (logged).
    bool remove() const;

private:
    QString m_path;
};
