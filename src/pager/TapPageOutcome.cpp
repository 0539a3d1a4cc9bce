// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TapPageOutcome.h"

#include "ModemResultCode.h"

namespace {

using Kind = TapPageOutcome::Kind;

// Illegal characters in the pager ID, and no subscriber with that ID.
bool aboutPagerId(int responseCode)
{
    return responseCode == 510 || responseCode == 511;
}

// Only a pager ID the terminal refuses holds the page until the ID changes;
// any other refusal is tried again at the next checks.
void heldForPagerId(TapPageOutcome &outcome)
{
    outcome.transient = !aboutPagerId(outcome.code);
    if (!outcome.transient)
        outcome.heldBy = HeldBy::PagerId;
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

TapPageOutcome tapPageOutcome(TapPageOutcome::Kind kind, int code, const QString &detail)
{
    TapPageOutcome outcome;
    outcome.kind = kind;
    outcome.code = code;
    const QString notSent = QStringLiteral(", so the text page did not go out.");
    const QString codeShown = code ? QStringLiteral(" (%1)").arg(code) : QString();
    switch (kind) {
    case Kind::Sent:
        outcome.summary = QStringLiteral("sent");
        return outcome;
    case Kind::BadRequest:
        outcome.description = QStringLiteral("The text page cannot be sent: %1.").arg(detail);
        outcome.summary = QStringLiteral("not sent: ") + detail;
        return outcome;
    case Kind::PortUnavailable:
        outcome.description = detail;
        outcome.summary = detail;
        outcome.transient = true;
        return outcome;
    case Kind::PortEvent:
        outcome.description = QStringLiteral("Modem Error - %1").arg(code);
        outcome.summary = QStringLiteral("modem port event %1").arg(code);
        outcome.transient = true;
        return outcome;
    case Kind::NoModem:
        outcome.description = QStringLiteral("The modem did not answer, so the text page did not go out.\r\n"
                                             "Please check that the modem is plugged in and switched on.");
        outcome.summary = QStringLiteral("no answer from the modem");
        outcome.transient = true;
        return outcome;
    case Kind::DialFailed: {
        const QString name = modemResultName(code);
        const QString meaning = code == ModemResultCode::Error
            ? QStringLiteral("the modem refused the dial sequence of the paging service")
            : modemResultMeaning(code);
        outcome.description = capitalised(meaning) + QStringLiteral(" (%1)").arg(name) + notSent;
        outcome.summary = name;
        // ERROR too: a modem just switched on may refuse its first dial.
        outcome.transient = true;
        return outcome;
    }
    case Kind::NoConnection:
        outcome.description = QStringLiteral("The paging service's modem did not answer the call") + notSent;
        outcome.summary = QStringLiteral("no connection to the paging service");
        outcome.transient = true;
        return outcome;
    case Kind::NoLogonPrompt:
        outcome.description = QStringLiteral("The paging service answered the call but never asked for a logon")
            + notSent + QStringLiteral("\r\nIf this keeps happening, please check the speed set for the service.");
        outcome.summary = QStringLiteral("no logon prompt from the paging terminal");
        outcome.transient = true;
        return outcome;
    case Kind::LogonRefused:
        outcome.description = QStringLiteral("The paging service refused the logon%1").arg(codeShown) + notSent
            + QStringLiteral("\r\nPlease check the password for the service.");
        outcome.summary = QStringLiteral("logon refused by the paging terminal") + codeShown;
        // A terminal that is busy or starting ends calls at the logon too.
        outcome.transient = true;
        return outcome;
    case Kind::LogonNotTaken:
        outcome.description = QStringLiteral("The paging service did not take the logon") + notSent;
        outcome.summary = QStringLiteral("logon not taken by the paging terminal");
        outcome.transient = true;
        return outcome;
    case Kind::NoReply:
        outcome.description = QStringLiteral("The paging service stopped answering") + notSent;
        outcome.summary = QStringLiteral("no reply from the paging terminal");
        outcome.transient = true;
        return outcome;
    case Kind::BlockRefused:
        outcome.description = QStringLiteral("The paging service refused the page%1").arg(codeShown) + notSent
            + (aboutPagerId(code) ? QStringLiteral("\r\nPlease check the pager ID.") : QString());
        outcome.summary = QStringLiteral("page refused by the paging terminal") + codeShown;
        heldForPagerId(outcome);
        return outcome;
    case Kind::BlockNotTaken:
        outcome.description = QStringLiteral("The paging service could not read the page however often it was sent")
            + notSent + QStringLiteral("\r\nThe telephone line may be noisy.");
        outcome.summary = QStringLiteral("page not taken by the paging terminal");
        outcome.transient = true;
        return outcome;
    case Kind::Disconnected:
        outcome.description = QStringLiteral("The paging service ended the call during the page%1").arg(codeShown) + notSent;
        outcome.summary = QStringLiteral("call ended by the paging terminal") + codeShown;
        heldForPagerId(outcome);
        return outcome;
    case Kind::LineLost:
        outcome.description = QStringLiteral("The line to the paging service dropped during the page") + notSent;
        outcome.summary = QStringLiteral("line dropped (NO CARRIER)");
        outcome.transient = true;
        return outcome;
    }
    return outcome;
}
