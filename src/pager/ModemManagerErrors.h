// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeldBy.h"

#include <QString>

// What a D-Bus error of ModemManager means for a text that was to be sent.
namespace ModemManagerErrors {

struct Meaning
{
    QString description; // in a user's words, for the box
    bool transient;      // trying again later may well succeed
    HeldBy heldBy = HeldBy::PageSettings; // otherwise, the setting that must change first
};

// `name` is the D-Bus error name ("org.freedesktop.ModemManager1.Error.
// Message.NetworkTimeout"), `message` the text that came with it, which is
// shown only where the name tells nothing of its own.
Meaning meaningOf(const QString &name, const QString &message);

} // namespace ModemManagerErrors
