// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Seams.h"

#include "ModemResultCode.h"

QString PageOutcome::summary() const
{
    switch (result) {
    case Result::Sent:
        return QStringLiteral("sent");
    case Result::NoAnswer:
        return QStringLiteral("no answer from the modem");
    case Result::PortEvent:
        return QStringLiteral("modem port event %1").arg(code);
    case Result::Unavailable:
        return description;
    case Result::ModemResult:
        if (const QString name = modemResultName(code); !name.isEmpty())
            return name;
        return QStringLiteral("modem result %1").arg(code);
    }
    return description;
}
