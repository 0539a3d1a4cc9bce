// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "GsmErrorMeaning.h"

#include <QLatin1String>

namespace {

// What becomes of a page that failed so: owed and tried again at the next
// checks, or held until the setting named changes. Only what no retry can
// heal holds: a modem just started gives many of the others once, then works.
enum class Then { Owed, HeldByPin, HeldByNumber };

struct Entry
{
    int code;
    Then then;
    const char *words;  // for the log
    const char *what;   // what happened, before ", so the page did not go out."
    const char *advice; // what to do, or nullptr
};

// The codes users meet. A SIM's troubles keep their text whichever family
// reports them; equipmentCodeOfSim says which +CMS ERROR is which.
constexpr Entry kSimEntries[] = {
    {10, Then::Owed, "no SIM card", "There is no SIM card in the GSM modem",
     "Please insert the SIM card and try again."},
    {11, Then::HeldByPin, "SIM PIN required", "The SIM card in the GSM modem asks for its PIN",
     "Please enter the SIM PIN on the Modem tab."},
    {12, Then::HeldByPin, "SIM PUK required", "The SIM card in the GSM modem is blocked: it asks for its PUK",
     "A wrong PIN was entered too often. Please unblock the card with the PUK from your network operator, "
     "in a phone, and enter the new PIN on the Modem tab."},
    {13, Then::Owed, "SIM failure", "The GSM modem cannot use its SIM card",
     "Please check that the card is inserted properly, or try another card."},
    {14, Then::Owed, "SIM busy", "The SIM card in the GSM modem was busy", nullptr},
    {15, Then::Owed, "wrong SIM", "The GSM modem does not accept its SIM card",
     "Please check that the card is the one meant for this modem."},
    {16, Then::HeldByPin, "wrong PIN", "The SIM card in the GSM modem refused the PIN",
     "Please check the SIM PIN on the Modem tab. The program does not try it again by itself: "
     "after a few wrong PINs the card is blocked."},
    {17, Then::Owed, "SIM PIN2 required", "The SIM card in the GSM modem asks for its second PIN (PIN2)",
     "Please enter it once in a phone, or ask your network operator."},
    {18, Then::Owed, "SIM PUK2 required", "The SIM card in the GSM modem asks for its second PUK (PUK2)",
     "Please unblock it in a phone with the PUK2 from your network operator."},
};

constexpr Entry kEquipmentEntries[] = {
    {0, Then::Owed, "modem failure", "The GSM modem reported a failure of its own", nullptr},
    {3, Then::Owed, "operation not allowed", "The GSM modem refused a command as not allowed",
     "Please check that no other program is using the modem."},
    {4, Then::Owed, "operation not supported", "The GSM modem does not support a command needed for text pages",
     "The modem must be able to send text messages in PDU mode."},
    {5, Then::Owed, "phone code required", "The GSM modem is locked to another SIM card and asks for its phone code",
     "Please unlock the modem with the code from its seller."},
    {30, Then::Owed, "no network service", "The GSM modem has no network service", nullptr},
    {31, Then::Owed, "network timeout", "The mobile network did not answer in time", nullptr},
    {32, Then::Owed, "emergency calls only", "The mobile network allows emergency calls only",
     "If this keeps happening, please check the modem's reception and the SIM "
     "card's contract."},
    {100, Then::Owed, "unknown error", "The GSM modem reported an error without saying which",
     nullptr},
    {515, Then::Owed, "modem busy", "The GSM modem was busy (starting up, or at another task)",
     nullptr},
};

constexpr Entry kMessageServiceEntries[] = {
    {1, Then::HeldByNumber, "number not in use",
     "The mobile network says the number the page was sent to is not in use",
     "Please check the pager's number."},
    {8, Then::Owed, "barred by the operator", "The network operator does not let this SIM card send text messages",
     "Please ask your network operator."},
    {10, Then::Owed, "barred", "Text messages from this SIM card are barred",
     "Please check the card's barring settings, or ask your network operator."},
    {21, Then::Owed, "message refused", "The mobile network refused the text message",
     "If this keeps happening, please ask your network operator."},
    {27, Then::Owed, "recipient out of service", "The recipient of the page is out of service",
     nullptr},
    {38, Then::Owed, "network out of order", "The mobile network is out of order", nullptr},
    {41, Then::Owed, "temporary network failure", "The mobile network had a temporary failure",
     nullptr},
    {42, Then::Owed, "network congestion", "The mobile network was congested", nullptr},
    {47, Then::Owed, "network resources unavailable", "The mobile network had no resources free",
     nullptr},
    {50, Then::Owed, "not subscribed", "The SIM card's contract does not include sending text messages",
     "Please ask your network operator."},
    {300, Then::Owed, "modem failure", "The GSM modem reported a failure of its message service",
     nullptr},
    {301, Then::Owed, "message service reserved", "The GSM modem's message service was in use",
     nullptr},
    {302, Then::Owed, "operation not allowed", "The GSM modem refused to send the text message as not allowed",
     "Please check that no other program is using the modem."},
    {303, Then::Owed, "operation not supported", "The GSM modem does not support sending text messages in PDU mode",
     nullptr},
    {304, Then::Owed, "message refused as malformed", "The GSM modem refused the text message as badly formed",
     nullptr},
    {330, Then::Owed, "service centre number unknown",
     "The GSM modem does not know the number of the text message service centre (SMSC)",
     "Please set the service centre number of your network operator."},
    {331, Then::Owed, "no network service", "The GSM modem has no network service", nullptr},
    {332, Then::Owed, "network timeout", "The mobile network did not answer in time", nullptr},
    // The modem names no reason. It is most often a passing fault of the
    // network or the modem, and a page given up for it would be lost for
    // good: it is tried again, and the log shows when it keeps happening.
    {500, Then::Owed, "unknown error", "The GSM modem reported an error of its message service without saying which",
     nullptr},
    {515, Then::Owed, "modem busy", "The GSM modem was busy (starting up, or at another task)",
     nullptr},
};

// The +CME ERROR that says what +CMS ERROR 310 to 318 say: mostly the code
// less 300, but the message service puts the phone code at 312 and the PUK
// at 316 (where the equipment's 16 is a wrong password).
int equipmentCodeOfSim(int code)
{
    switch (code) {
    case 312:
        return 5;
    case 316:
        return 12;
    default:
        return code - 300;
    }
}

template<std::size_t N>
const Entry *find(const Entry (&entries)[N], int code)
{
    for (const Entry &entry : entries) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

} // namespace

GsmErrorMeaning gsmErrorMeaning(GsmErrorFamily family, int code)
{
    const bool equipment = family == GsmErrorFamily::Equipment;
    const QString name = QLatin1String(equipment ? "+CME ERROR: " : "+CMS ERROR: ") + QString::number(code);

    const Entry *entry = nullptr;
    if (equipment) {
        entry = find(kEquipmentEntries, code);
        if (!entry)
            entry = find(kSimEntries, code);
    } else {
        entry = find(kMessageServiceEntries, code);
        if (!entry && code >= 310 && code <= 318) {
            const int same = equipmentCodeOfSim(code);
            entry = same == 5 ? find(kEquipmentEntries, same) : find(kSimEntries, same);
        }
    }
    // A code users do not meet: its number is all there is to say. Tried
    // again: nothing tells that it would fail again.
    if (!entry)
        return {QStringLiteral("The GSM modem reported %1, so the page did not go out.").arg(name), name, true};

    QString description = QLatin1String(entry->what) + QStringLiteral(" (%1), so the page did not go out.").arg(name);
    if (entry->advice)
        description += QStringLiteral("\r\n") + QLatin1String(entry->advice);
    GsmErrorMeaning meaning{description, name + QStringLiteral(" (") + QLatin1String(entry->words) + QLatin1Char(')'),
                            entry->then == Then::Owed};
    if (entry->then == Then::HeldByNumber)
        meaning.heldBy = HeldBy::Number;
    else if (entry->then == Then::HeldByPin)
        meaning.heldBy = HeldBy::SimPin;
    return meaning;
}
