// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The steps of SmsModem that get the modem ready for a message: the SIM
// card's PIN and the network registration.

#include "SmsModem.h"

#include "LogText.h"
#include "SmsModemFailure.h"
#include "Wait.h"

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

// Any answer to the PIN but a busy card or modem may have cost one of the
// SIM's few tries: the same PIN is not given again by itself.
SmsModemOutcome pinRefused(SmsModemOutcome failure, const std::optional<AtReplyEvent> &answer)
{
    const bool answered = failure.kind == Kind::ModemError || failure.kind == Kind::MessageError
        || failure.kind == Kind::PlainError;
    const bool busy =
        answer && answer->kind == AtReplyEvent::Kind::CmeError && (answer->code == 14 || answer->code == 515);
    if (answered && !busy) {
        failure.transient = false;
        failure.heldBy = HeldBy::SimPin;
    }
    return failure;
}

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
    const QByteArray &line = asked.information.constFirst();
    const QByteArray state = line.mid(line.indexOf(':') + 1).trimmed().toUpper();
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

    const Answer entered = command("AT+CPIN=\"" + pin.toLatin1() + '"', {}, m_limits.pinAnswer, false, true);
    if (!entered.final || entered.final->kind != AtReplyEvent::Kind::Ok)
        return pinRefused(failureOf(entered, QStringLiteral("the SIM PIN")), entered.final);
    qCInfo(lcGsm).noquote() << "The SIM card in the GSM modem on" << m_device << "took its PIN";
    return std::nullopt;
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
