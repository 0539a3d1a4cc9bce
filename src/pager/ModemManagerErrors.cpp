// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemManagerErrors.h"

#include "ModemManagerNames.h"

#include <QHash>

#include <optional>

namespace ModemManagerErrors {

namespace {

// Only a number the modem will not take holds the page (until the number
// changes); everything else is tried again at the next checks: the program
// gives ModemManager no PIN, so no retry can cost the SIM anything, and a
// modem just started refuses much for a while.
struct Entry
{
    const char *description;
    bool transient;
};

// What the modem or the network said (the +CMS and +CME errors of 3GPP TS
// 27.005 and 27.007, which ModemManager passes on under Error.Message. and
// Error.MobileEquipment. with the same names where both have one).
const QHash<QString, Entry> &modemErrors()
{
    static const QHash<QString, Entry> table{
        {QStringLiteral("NoNetwork"), {"The modem has no mobile network to send the text through.", true}},
        {QStringLiteral("NetworkTimeout"), {"The mobile network did not answer the modem in time.", true}},
        {QStringLiteral("NetworkNotAllowed"),
         {"The mobile network allows the modem emergency calls only, so it cannot send the text.", true}},
        {QStringLiteral("SmscAddressUnknown"),
         {"The SIM card holds no number of its message centre (SMSC), so the modem cannot send the text. "
          "Your mobile provider can tell you the message centre's number.",
          true}},
        {QStringLiteral("SimNotInserted"), {"There is no SIM card in the modem.", true}},
        {QStringLiteral("SimPin"), {"The modem's SIM card is locked and needs its PIN.", true}},
        {QStringLiteral("PhSimPin"), {"The modem is locked to another SIM card and needs its code.", true}},
        {QStringLiteral("SimPuk"), {"The modem's SIM card is blocked and needs its PUK.", true}},
        {QStringLiteral("SimPin2"), {"The modem's SIM card needs its PIN2.", true}},
        {QStringLiteral("SimPuk2"), {"The modem's SIM card needs its PUK2.", true}},
        {QStringLiteral("SimBusy"), {"The modem's SIM card is busy.", true}},
        {QStringLiteral("SimFailure"), {"The modem's SIM card does not work.", true}},
        {QStringLiteral("SimWrong"), {"The modem does not accept its SIM card.", true}},
        {QStringLiteral("MemoryFull"), {"The modem's message store is full.", true}},
        {QStringLiteral("NotAllowed"), {"The modem or the mobile network does not allow sending this text.", true}},
        {QStringLiteral("NotSupported"), {"The modem cannot send texts.", true}},
        {QStringLiteral("InvalidPduParameter"), {"The modem refused the text as ModemManager put it.", true}},
        {QStringLiteral("InvalidTextParameter"), {"The modem refused the text as ModemManager put it.", true}},
        {QStringLiteral("TextTooLong"), {"The text is too long for the modem.", true}},
        {QStringLiteral("InvalidChars"), {"The text holds characters the modem cannot send.", true}},
        {QStringLiteral("DialStringTooLong"), {"The number is too long for the modem.", false}},
        {QStringLiteral("InvalidDialString"), {"The modem does not accept the number.", false}},
    };
    return table;
}

// ModemManager's own refusals.
const QHash<QString, Entry> &coreErrors()
{
    static const QHash<QString, Entry> table{
        {QStringLiteral("Unauthorized"),
         {"The system does not allow this user to send texts through ModemManager.", true}},
        {QStringLiteral("Unsupported"), {"ModemManager cannot send texts through this modem.", true}},
        {QStringLiteral("InvalidArgs"), {"ModemManager does not accept the number or the text.", true}},
        {QStringLiteral("WrongState"), {"The modem is not ready to send texts.", true}},
        {QStringLiteral("InProgress"), {"The modem is busy with another task.", true}},
        {QStringLiteral("Retry"), {"The modem is busy with another task.", true}},
        {QStringLiteral("Connected"), {"The modem is busy with a connection.", true}},
        {QStringLiteral("Cancelled"), {"Sending the text was cancelled.", true}},
        {QStringLiteral("Aborted"), {"Sending the text was cancelled.", true}},
        {QStringLiteral("TooMany"), {"The modem's message store is full.", true}},
    };
    return table;
}

} // namespace

Meaning meaningOf(const QString &name, const QString &message)
{
    const auto entry = [](const QHash<QString, Entry> &table, const QString &nick) -> std::optional<Meaning> {
        const auto found = table.constFind(nick);
        if (found == table.cend())
            return std::nullopt;
        Meaning meaning{QString::fromUtf8(found->description), found->transient};
        if (!found->transient)
            meaning.heldBy = HeldBy::Number;
        return meaning;
    };
    if (name.startsWith(ModemManagerNames::errorPrefix)) {
        const QString rest = name.mid(ModemManagerNames::errorPrefix.size());
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString domain = rest.left(dot);
        const QString nick = dot < 0 ? QString() : rest.mid(dot + 1);
        if (domain == QLatin1String("Message") || domain == QLatin1String("MobileEquipment")) {
            if (const auto meaning = entry(modemErrors(), nick))
                return *meaning;
        } else if (domain == QLatin1String("Core")) {
            if (const auto meaning = entry(coreErrors(), nick))
                return *meaning;
        } else if (domain == QLatin1String("Serial")) {
            return {QStringLiteral("ModemManager lost touch with the modem on its port."), true};
        }
    } else if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        return {QStringLiteral("The system does not allow this program to send texts through ModemManager."),
                true};
    } else if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
               || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")) {
        return {QStringLiteral("The modem cannot send texts now: it may be locked, switched off or still "
                               "starting."),
                true};
    }
    // A failure with no name of its own, or one this program does not know:
    // ModemManager's words are the best there are.
    const QString said = message.trimmed();
    return {said.isEmpty() ? QStringLiteral("The modem could not send the text.")
                           : QStringLiteral("The modem could not send the text: %1").arg(said),
            true};
}

} // namespace ModemManagerErrors
