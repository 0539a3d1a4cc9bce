// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The steps of SmsModem that get the modem ready for a message: the SIM
// card's PIN and the network registration.

#include "SmsModem.h"

#include "LogText.h"
#include "SimPinGuard.h"
#include "SmsModemFailure.h"
#include "Wait.h"

#include <QByteArrayList>
#include <QDeadlineTimer>

namespace {

using Kind = SmsModemOutcome::Kind;

bool isRegistered(int state)
{
    // Home and roaming; on LTE also "SMS only" (6, 7) and "CSFB not
    // preferred" (9, 10), which all carry text messages.
    return state == 1 || state == 5 || state == 6 || state == 7 || state == 9 || state == 10;
}

// Every state but registered is tried again: a modem just started says "not
// searching" or "unknown" for a while before it looks for its network.
SmsModemOutcome notRegistered(int state)
{
    const auto out = [state](const char *what, const char *words, const char *advice) {
        return smsModemFailure(Kind::NotRegistered, state, QLatin1String(what) + kNotSent + (advice ? QStringLiteral("\r\n") + QLatin1String(advice) : QString()),
                      QStringLiteral("not on a network (registration state %1, %2)").arg(state).arg(QLatin1String(words)),
                      true);
    };
    switch (state) {
    case 0:
        return out("The GSM modem is not on a mobile network and is not looking for one", "not searching",
                   "Please check the modem's antenna and its network settings.");
    case 2:
        return out("The GSM modem is still searching for a mobile network", "searching", nullptr);
    case 3:
        return out("The mobile network refused to let the GSM modem on", "registration denied",
                   "Please check that the SIM card's contract is active.");
    case 4:
        return out("The GSM modem cannot tell whether it is on a mobile network", "unknown",
                   "Please check the modem's reception.");
    case 8:
        return out("The mobile network lets the GSM modem make emergency calls only", "emergency only",
                   "Please check the modem's reception and the SIM card's contract.");
    default:
        return smsModemFailure(Kind::NotRegistered, state,
                      QStringLiteral("The GSM modem reported the network registration state %1").arg(state) + kNotSent,
                      QStringLiteral("not on a network (registration state %1)").arg(state), true);
    }
}

// The fields after an information line's colon, each trimmed and unquoted.
QByteArrayList fieldsAfterColon(const QByteArray &line)
{
    QByteArrayList fields = line.mid(line.indexOf(':') + 1).split(',');
    for (QByteArray &field : fields) {
        field = field.trimmed();
        if (field.size() >= 2 && field.startsWith('"') && field.endsWith('"'))
            field = field.mid(1, field.size() - 2).trimmed();
    }
    return fields;
}

// A count of tries as a modem gives it. A card allows at most 15 (the
// retry counter of ISO/IEC 7816-4); anything else is no count.
std::optional<int> triesIn(const QByteArray &field)
{
    bool ok = false;
    const int tries = field.toInt(&ok);
    return ok && tries >= 0 && tries <= 15 ? std::optional<int>(tries) : std::nullopt;
}

// Where modems tell how many tries the card has left for its PIN: the
// standard command first (3GPP TS 27.007, 8.65), then the makers' own forms,
// each asked until one tells. A modem answers one it does not know with ERROR.
struct TriesQuery
{
    const char *command;
    const char *prefix;
    const char *name; // the first field names the PIN on this line; nullptr: any line
    int field;        // the field that holds the PIN's count
};
constexpr TriesQuery kTriesQueries[] = {
    {"AT+CPINR=\"SIM PIN\"", "+CPINR:", "SIM PIN", 1}, // "+CPINR: SIM PIN,3,3"
    {"AT^CPIN?", "^CPIN:", nullptr, 3},              // Huawei: code, times, PUK, PIN, PUK2, PIN2
    {"AT+QPINC?", "+QPINC:", "SC", 1},               // Quectel: "SC",PIN,PUK
    {"AT+CPINC?", "+CPINC:", nullptr, 0},            // Sierra Wireless, Wavecom: PIN, PIN2, PUK, PUK2
    {"AT#PCT", "#PCT:", nullptr, 0},                 // Telit: the code asked for now
    {"AT+ZPINPUK=?", "+ZPINPUK:", nullptr, 0},       // ZTE: PIN, PUK
    {"AT+SPIC", "+SPIC:", nullptr, 0},               // SIMCom: PIN, PUK, PIN2, PUK2
    {"AT+UPINCNT", "+UPINCNT:", nullptr, 0},         // u-blox: PIN, PIN2, PUK, PUK2
    {"AT^SPIC", "^SPIC:", nullptr, 0},               // Cinterion: the code asked for now
};

} // namespace

SmsModem::Step SmsModem::unlockSim(const QString &pin)
{
    const Answer asked = command("AT+CPIN?", "+CPIN:", m_limits.answer);
    if (!asked.final || asked.final->kind != AtReplyEvent::Kind::Ok)
        return failureOf(asked, QStringLiteral("the SIM card's state (AT+CPIN?)"));
    if (asked.information.isEmpty()) {
        return smsModemFailure(Kind::BadReply, 0,
                      QStringLiteral("The GSM modem did not say whether its SIM card is ready") + kNotSent,
                      QStringLiteral("no +CPIN answer"), true);
    }
    // "+CPIN: SIM PIN", and on some modems the tries left after it.
    const QByteArrayList fields = fieldsAfterColon(asked.information.constFirst());
    const QByteArray state = fields.value(0).toUpper();
    // SIM PIN2 and SIM PUK2 stand only for a command of the second PIN that
    // failed; the card itself is ready.
    if (state == "READY" || state == "SIM PIN2" || state == "SIM PUK2")
        return std::nullopt;
    if (state == "SIM PUK") {
        return smsModemFailure(Kind::SimLocked, 0,
                      QStringLiteral("The SIM card in the GSM modem is blocked: it asks for its PUK") + kNotSent
                          + QStringLiteral("\r\nA wrong PIN was entered too often. Please unblock the card with the PUK "
                                           "from your network operator, in a phone, and enter the new PIN on the Modem tab."),
                      QStringLiteral("SIM asks for its PUK"), false, HeldBy::SimPin);
    }
    if (state != "SIM PIN") {
        const QString asks = escapedForLog(state, 40);
        return smsModemFailure(Kind::SimLocked, 0,
                      QStringLiteral("The GSM modem asks for \"%1\" to unlock its SIM card, which this program cannot give")
                              .arg(asks)
                          + kNotSent
                          + QStringLiteral("\r\nPlease unlock the card or the modem in a phone, or with the modem's own program."),
                      QStringLiteral("SIM asks for %1").arg(asks), true);
    }
    if (pin.isEmpty()) {
        return smsModemFailure(Kind::SimPinNeeded, 0,
                      QStringLiteral("The SIM card in the GSM modem asks for its PIN, and none is set") + kNotSent
                          + QStringLiteral("\r\nPlease enter the SIM PIN on the Modem tab."),
                      QStringLiteral("SIM asks for its PIN, none is set"), false, HeldBy::SimPin);
    }

    if (const std::optional<QString> refusal = m_guard.refusalOf(m_device, pin)) {
        qCWarning(lcGsm).noquote() << "The SIM card in the GSM modem on" << m_device << "refused this PIN before ("
                + *refusal + QStringLiteral("); it is not entered again until a PIN is entered on the Modem tab");
        return pinRefusedBefore(*refusal);
    }
    std::optional<int> left = triesIn(fields.value(1));
    if (!left)
        left = pinTriesLeft();
    if (left && *left <= 1) {
        qCWarning(lcGsm).noquote() << "The SIM card in the GSM modem on" << m_device << "has" << *left
                                   << (*left == 1 ? "try" : "tries")
                                   << "left for its PIN; the program does not enter it and leaves that try to the user";
        return pinLeftToTheUser(*left);
    }

    const Answer entered = command("AT+CPIN=\"" + pin.toLatin1() + '"', {}, m_limits.pinAnswer, false, true);
    if (!entered.final || entered.final->kind != AtReplyEvent::Kind::Ok) {
        SmsModemOutcome failure = failureOf(entered, QStringLiteral("the SIM PIN"));
        pinRefused(entered, pin, failure);
        return failure;
    }
    qCInfo(lcGsm).noquote() << "The SIM card in the GSM modem on" << m_device << "took its PIN";
    return std::nullopt;
}

void SmsModem::pinRefused(const Answer &entered, const QString &pin, SmsModemOutcome &failure)
{
    // Without an answer it is not known whether the card counted the PIN;
    // before the next one, the card's count of tries is asked.
    if (!entered.final)
        return;
    // These say the command was not carried out (not allowed, no card, card
    // failure, card busy, modem busy): the card did not see the PIN.
    const AtReplyEvent &final = *entered.final;
    if (final.kind == AtReplyEvent::Kind::CmeError
        && (final.code == 3 || final.code == 10 || final.code == 13 || final.code == 14 || final.code == 515))
        return;
    // Any other refusal may have cost a try: this PIN is not entered again.
    failure.transient = false;
    failure.heldBy = HeldBy::SimPin;
    m_guard.refused(m_device, pin, failure.summary);
    qCWarning(lcGsm).noquote() << "The SIM card in the GSM modem on" << m_device << "refused the PIN ("
            + failure.summary + QStringLiteral("); it is not entered again until a PIN is entered on the Modem tab");
}

std::optional<int> SmsModem::pinTriesLeft()
{
    for (const TriesQuery &query : kTriesQueries) {
        const Answer answer = command(query.command, query.prefix, m_limits.answer);
        if (!answer.final) {
            // A modem that stays silent at a command it does not know is not
            // asked the next one: the tries are not known.
            qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "did not answer"
                                    << QLatin1String(query.command) << "in time; the tries left for the PIN are not known";
            return std::nullopt;
        }
        if (answer.final->kind != AtReplyEvent::Kind::Ok)
            continue;
        for (const QByteArray &line : answer.information) {
            const QByteArrayList fields = fieldsAfterColon(line);
            if (query.name && fields.value(0).toUpper() != query.name)
                continue;
            if (const std::optional<int> left = triesIn(fields.value(query.field))) {
                qCInfo(lcGsm).noquote() << "The SIM card in the GSM modem on" << m_device << "has" << *left
                                        << (*left == 1 ? "try" : "tries") << "left for its PIN ("
                                               + QLatin1String(query.command) + QLatin1Char(')');
                return left;
            }
        }
    }
    qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "does not tell how many tries are left for the PIN";
    return std::nullopt;
}

SmsModemOutcome pinRefusedBefore(const QString &refusal)
{
    return smsModemFailure(Kind::PinNotEntered, -1,
                           QStringLiteral("The SIM card in the GSM modem refused this PIN before (%1), and the "
                                          "program does not enter it again")
                                   .arg(refusal)
                               + kNotSent
                               + QStringLiteral("\r\nPlease check the SIM PIN on the Modem tab, change it or type it "
                                                "in again, and press OK: it is then tried once more. Every wrong PIN "
                                                "uses up one of the card's few tries."),
                           QStringLiteral("SIM PIN refused before, not entered again"), false, HeldBy::SimPin);
}

SmsModemOutcome pinLeftToTheUser(int triesLeft)
{
    return smsModemFailure(Kind::PinNotEntered, triesLeft,
                           QStringLiteral("The SIM card in the GSM modem has no more than one try left for its PIN, "
                                          "and the program leaves that try to you")
                               + kNotSent
                               + QStringLiteral("\r\nA wrong PIN now would block the card until its PUK is entered. "
                                                "Please enter the PIN once yourself, in a phone or with the modem's "
                                                "own program: the card then has all its tries again, and the program "
                                                "enters the PIN on the Modem tab when the card next asks for it."),
                           QStringLiteral("SIM PIN not entered: %1 %2 left")
                               .arg(triesLeft)
                               .arg(triesLeft == 1 ? QLatin1String("try") : QLatin1String("tries")),
                           false, HeldBy::SimPin);
}

SmsModem::Step SmsModem::checkRegistration()
{
    const QDeadlineTimer searching(m_limits.registrationWait, Qt::PreciseTimer);
    bool asksEps = true; // until the modem shows it has no LTE
    for (;;) {
        const Answer answer = command("AT+CREG?", "+CREG:", m_limits.answer);
        if (!answer.final || answer.final->kind != AtReplyEvent::Kind::Ok)
            return failureOf(answer, QStringLiteral("the network registration (AT+CREG?)"));
        const std::optional<int> state = answer.information.isEmpty() ? std::nullopt
                                                                      : AtReplyReader::numberField(answer.information.constFirst(), 1);
        if (!state) {
            return smsModemFailure(Kind::BadReply, 0,
                          QStringLiteral("The GSM modem did not say whether it is on a mobile network") + kNotSent,
                          QStringLiteral("no +CREG answer"), true);
        }
        if (isRegistered(*state))
            return std::nullopt;
        // A modem on LTE alone may say "not registered" here and be
        // registered for EPS, which carries text messages too.
        int verdict = *state;
        if (asksEps) {
            const Answer eps = command("AT+CEREG?", "+CEREG:", m_limits.answer);
            if (!eps.final)
                return failureOf(eps, QStringLiteral("the LTE network registration (AT+CEREG?)"));
            // A modem without LTE refuses the command; +CREG's answer then stands.
            asksEps = eps.final->kind == AtReplyEvent::Kind::Ok;
            const std::optional<int> epsState = !asksEps || eps.information.isEmpty()
                ? std::nullopt
                : AtReplyReader::numberField(eps.information.constFirst(), 1);
            if (epsState == 1 || epsState == 5)
                return std::nullopt;
            if (epsState == 2)
                verdict = 2;
        }
        if (verdict != 2 || searching.hasExpired())
            return notRegistered(verdict);
        qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "is still searching for a network";
        pauseFor(std::min<std::chrono::milliseconds>(m_limits.registrationPoll,
                                                     std::chrono::milliseconds(searching.remainingTime())));
        if (m_lostEvent != 0)
            return portLost();
    }
}
