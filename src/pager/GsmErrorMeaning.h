// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "HeldBy.h"

#include <QString>

// The two families of numbered errors a GSM modem reports: +CME ERROR for
// the modem and its SIM (3GPP TS 27.007, 9.2), +CMS ERROR for the message
// service (3GPP TS 27.005, 3.2.5, which takes 0 to 127 from the network's
// RP-causes of TS 24.011 and 128 to 255 from TS 23.040).
enum class GsmErrorFamily { Equipment, MessageService };

// What one error means to the user.
struct GsmErrorMeaning
{
    QString description; // for the message box: what happened, what to do
    QString summary;     // a few words for the log: "+CMS ERROR: 330 (service centre number unknown)"
    bool transient = false; // whether trying again later may work: the page is then owed
    HeldBy heldBy = HeldBy::PageSettings; // otherwise, the setting that must change first
};

GsmErrorMeaning gsmErrorMeaning(GsmErrorFamily family, int code);
