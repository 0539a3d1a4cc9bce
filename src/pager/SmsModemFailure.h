// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "SmsModemOutcome.h"

#include <QLoggingCategory>
#include <QString>

// The GSM modem's log, shared by the files of SmsModem.
Q_DECLARE_LOGGING_CATEGORY(lcGsm)

// How every description of a page that failed through the GSM modem goes on.
inline const QString kNotSent = QStringLiteral(", so the page did not go out.");

// The outcome of a page that failed through the GSM modem.
inline SmsModemOutcome smsModemFailure(SmsModemOutcome::Kind kind, int code, const QString &description,
                                       const QString &summary, bool transient,
                                       HeldBy heldBy = HeldBy::PageSettings)
{
    SmsModemOutcome outcome;
    outcome.kind = kind;
    outcome.code = code;
    outcome.description = description;
    outcome.summary = summary;
    outcome.transient = transient;
    outcome.heldBy = heldBy;
    return outcome;
}
