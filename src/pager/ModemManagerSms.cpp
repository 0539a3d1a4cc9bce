// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemManagerSms.h"

#include "ModemManagerCalls.h"
#include "ModemManagerErrors.h"
#include "ModemManagerNames.h"
#include "SimPinGuard.h"
#include "Wait.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <algorithm>
#include <memory>

// The number and the text are logged at debug level only: the text may
// quote a mail's sender and subject.
using namespace ModemManagerCalls;
using namespace ModemManagerNames;
using Kind = ModemManagerSmsOutcome::Kind;

namespace {

// The object asked for is no longer there: the modem went with its SMS.
bool objectGone(const QDBusError &error)
{
    return error.type() == QDBusError::UnknownObject;
}

ModemManagerSmsOutcome outcome(Kind kind, QString description, bool transient, const QDBusError &error = {},
                               HeldBy heldBy = HeldBy::PageSettings)
{
    ModemManagerSmsOutcome result;
    result.kind = kind;
    result.description = std::move(description);
    result.transient = transient;
    result.heldBy = heldBy;
    if (error.isValid()) {
        result.errorName = error.name();
        result.errorMessage = error.message();
    }
    return result;
}

bool isPin(const QString &pin)
{
    return pin.size() >= 4 && pin.size() <= 8
        && std::all_of(pin.cbegin(), pin.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// What the guard knows the modem's card by: the modem's own identity, which
// stays the same across a replug, a new port name and a restart.
QString guardedName(const ModemManagerModem &modem)
{
    return QStringLiteral("ModemManager ") + (modem.equipmentId.isEmpty() ? modem.path : modem.equipmentId);
}

// Errors of SendPin that say the card did not see the PIN: ModemManager
// refused the call, or the modem could not reach the card (the +CME ERROR
// codes 3, 10, 13 and 14). Any other error of the card may have cost a try.
bool cardDidNotJudge(const QDBusError &error)
{
    const QString prefix = errorPrefix + QLatin1String("MobileEquipment.");
    const QString name = error.name();
    if (!name.startsWith(prefix))
        return true;
    const QString nick = name.mid(prefix.size());
    return nick == QLatin1String("NotAllowed") || nick == QLatin1String("SimNotInserted")
        || nick == QLatin1String("SimFailure") || nick == QLatin1String("SimBusy");
}

// A modem just plugged in or started is locked or failed for a moment
// before ModemManager has it ready: the page is tried again.
ModemManagerSmsOutcome notReady(const ModemManagerModem &modem)
{
    const QString name = modem.name();
    if (modem.state == modemLocked && modem.unlockRequired == lockSimPuk)
        return ModemManagerSmsOutcome::simBlocked(name);
    switch (modem.state) {
    case modemLocked:
        return outcome(Kind::ModemNotReady,
                       QStringLiteral("The SIM card of the modem %1 is locked: it needs its PIN before the modem "
                                      "can send texts.")
                           .arg(name),
                       true);
    case modemFailed:
        return outcome(Kind::ModemNotReady,
                       QStringLiteral("ModemManager cannot use the modem %1; often its SIM card is missing.").arg(name),
                       true);
    case modemDisabled:
    case modemDisabling:
        return outcome(Kind::ModemNotReady, QStringLiteral("The modem %1 is switched off.").arg(name), true);
    default:
        return outcome(Kind::ModemNotReady,
                       QStringLiteral("The modem %1 is still starting and cannot send texts yet.").arg(name), true);
    }
}

} // namespace

QString ModemManagerSmsOutcome::summary() const
{
    QString code = errorName;
    if (code.startsWith(errorPrefix))
        code = code.mid(errorPrefix.size());
    switch (kind) {
    case Kind::Sent:
        return QStringLiteral("text sent through ModemManager");
    case Kind::NoModemManager:
        return QStringLiteral("ModemManager not running");
    case Kind::NoSuchModem:
        return QStringLiteral("modem not found");
    case Kind::ModemNotReady:
        return QStringLiteral("modem not ready");
    case Kind::Refused:
        return code.isEmpty() ? QStringLiteral("text refused") : QStringLiteral("text refused: %1").arg(code);
    case Kind::SendFailed:
        return code.isEmpty() ? QStringLiteral("text not sent") : QStringLiteral("text not sent: %1").arg(code);
    case Kind::TimedOut:
        return QStringLiteral("no outcome of the text in time");
    case Kind::ModemGone:
        return QStringLiteral("modem gone");
    case Kind::PinNotEntered:
        return QStringLiteral("SIM PIN not entered");
    case Kind::PinRefused:
        return code.isEmpty() ? QStringLiteral("SIM PIN refused") : QStringLiteral("SIM PIN refused: %1").arg(code);
    }
    return {};
}

ModemManagerSmsOutcome ModemManagerSmsOutcome::pinRefusedBefore(const QString &modem)
{
    return outcome(Kind::PinNotEntered,
                   QStringLiteral("The SIM card of the modem %1 refused this PIN before, and the program does not "
                                  "enter it again. Please check the SIM PIN on the Modem tab, change it or type it in "
                                  "again, and press OK: it is then tried once more. Every wrong PIN uses up one of the "
                                  "card's few tries.")
                       .arg(modem),
                   false, {}, HeldBy::SimPin);
}

ModemManagerSmsOutcome ModemManagerSmsOutcome::pinLeftToTheUser(const QString &modem)
{
    return outcome(
        Kind::PinNotEntered,
        QStringLiteral("The SIM card of the modem %1 has no more than one try left for its PIN, and the program "
                       "leaves that try to you. A wrong PIN now would block the card until its PUK is entered. "
                       "Please enter the PIN once yourself (your desktop asks for it, or mmcli does): the card then "
                       "has all its tries again.")
            .arg(modem),
        false, {}, HeldBy::SimPin);
}

ModemManagerSmsOutcome ModemManagerSmsOutcome::pinRefused(const QString &modem, const QString &said,
                                                          const QDBusError &error)
{
    return outcome(Kind::PinRefused,
                   QStringLiteral("The SIM card of the modem %1 refused the PIN (%2). Please check the SIM PIN on "
                                  "the Modem tab. The program does not try it again by itself: after a few wrong PINs "
                                  "the card is blocked.")
                       .arg(modem, said),
                   false, error, HeldBy::SimPin);
}

ModemManagerSmsOutcome ModemManagerSmsOutcome::pinMalformed()
{
    return outcome(Kind::Refused,
                   QStringLiteral("The SIM PIN on the Modem tab must be 4 to 8 digits, so it was not entered."), false,
                   {}, HeldBy::SimPin);
}

ModemManagerSmsOutcome ModemManagerSmsOutcome::simBlocked(const QString &modem)
{
    return outcome(Kind::ModemNotReady,
                   QStringLiteral("The SIM card of the modem %1 is blocked: it asks for its PUK. Please unblock it "
                                  "with the PUK from your network operator, in a phone.")
                       .arg(modem),
                   false, {}, HeldBy::SimPin);
}

ModemManagerSmsOutcome ModemManagerSmsOutcome::unlockedNotReady(const QString &modem)
{
    return outcome(Kind::ModemNotReady,
                   QStringLiteral("The SIM card of the modem %1 took its PIN; the modem cannot send texts yet.")
                       .arg(modem),
                   true);
}

ModemManagerSms::ModemManagerSms(const QDBusConnection &bus, ModemManagerSmsLimits limits, SimPinGuard *guard)
    : m_bus(bus),
      m_limits(limits),
      m_ownGuard(guard ? nullptr : std::make_unique<SimPinGuard>()),
      m_guard(guard ? *guard : *m_ownGuard)
{
}

ModemManagerSms::~ModemManagerSms() = default;

ModemManagerListing ModemManagerSms::modems()
{
    return listModemManagerModems(m_bus, m_limits.busReply);
}

ModemManagerSmsOutcome ModemManagerSms::send(const QString &modem, const QString &number, const QString &text,
                                             const QString &serviceCentre, const QString &simPin)
{
    if (m_busy)
        return outcome(Kind::Refused, QStringLiteral("Another text is on its way through ModemManager."), true);
    m_busy = true;
    const auto notBusy = qScopeGuard([this] { m_busy = false; });

    ModemManagerSmsOutcome result;
    if (modem.trimmed().isEmpty()) {
        result = outcome(Kind::NoSuchModem, QStringLiteral("No modem is chosen to send texts through."), false);
    } else if (number.trimmed().isEmpty()) {
        result = outcome(Kind::Refused, QStringLiteral("There is no number to send the text to."), false, {},
                         HeldBy::Number);
    } else {
        const ModemManagerListing listing = listModemManagerModems(m_bus, m_limits.busReply);
        const auto chosen = std::find_if(listing.modems.cbegin(), listing.modems.cend(), [&](const auto &known) {
            return known.path == modem || (!known.equipmentId.isEmpty() && known.equipmentId == modem);
        });
        if (listing.kind == ModemManagerListing::Kind::NoModemManager)
            result = outcome(Kind::NoModemManager, listing.description + QStringLiteral(" The text cannot be sent."),
                             true);
        else if (listing.kind == ModemManagerListing::Kind::TimedOut)
            result = outcome(Kind::TimedOut, listing.description, true);
        else if (listing.kind == ModemManagerListing::Kind::Failed)
            result = outcome(Kind::Refused, listing.description, true);
        else if (chosen == listing.modems.cend())
            result = outcome(Kind::NoSuchModem,
                             QStringLiteral("The modem chosen to send texts (%1) is not plugged in, or ModemManager "
                                            "does not know it.")
                                 .arg(modem),
                             true);
        else if (!chosen->messaging && chosen->state == modemLocked && chosen->unlockRequired == lockSimPin
                 && !simPin.isEmpty())
            return unlockAndSend(*chosen, simPin, number, text, serviceCentre);
        else if (!chosen->messaging)
            result = notReady(*chosen);
        else
            return sendThrough(*chosen, number, text, serviceCentre);
    }
    qCWarning(lcModemManager).noquote() << "Text through ModemManager:" << result.summary();
    return result;
}

ModemManagerSmsOutcome ModemManagerSms::unlockAndSend(const ModemManagerModem &modem, const QString &pin,
                                                      const QString &number, const QString &text,
                                                      const QString &serviceCentre)
{
    const QString name = modem.name();
    const QString guarded = guardedName(modem);
    const uint left = modem.unlockRetries.value(lockSimPin, unlockRetriesUnknown);
    ModemManagerSmsOutcome result;
    if (!isPin(pin)) {
        // Refused before it is entered: a malformed PIN costs a try for nothing.
        result = ModemManagerSmsOutcome::pinMalformed();
    } else if (m_guard.refusalOf(guarded, pin)) {
        qCWarning(lcModemManager).noquote() << "The SIM card of the modem" << name
                                            << "refused this PIN before; it is not entered again until a PIN is "
                                               "entered on the Modem tab";
        result = ModemManagerSmsOutcome::pinRefusedBefore(name);
    } else if (left != unlockRetriesUnknown && left <= 1) {
        qCWarning(lcModemManager).noquote() << "The SIM card of the modem" << name << "has" << left
                                            << (left == 1 ? "try" : "tries")
                                            << "left for its PIN; the program does not enter it and leaves that try to "
                                               "the user";
        result = ModemManagerSmsOutcome::pinLeftToTheUser(name);
    } else if (modem.simPath.isEmpty()) {
        result = notReady(modem);
    } else {
        if (left != unlockRetriesUnknown)
            qCInfo(lcModemManager).noquote() << "The SIM card of the modem" << name << "has" << left
                                             << "tries left for its PIN";
        QDBusMessage send = QDBusMessage::createMethodCall(service, modem.simPath, simInterface,
                                                           QStringLiteral("SendPin"));
        send << pin;
        const Reply reply = call(m_bus, send, QDeadlineTimer(m_limits.busReply));
        const QDBusError error(reply.message);
        if (!reply.answered || (reply.failed() && timedOut(error))) {
            // Whether the card counted it is not known; ModemManager's count
            // of the tries is read again before the next PIN.
            result = outcome(Kind::TimedOut,
                             QStringLiteral("ModemManager did not say within %1 whether the SIM card took its PIN.")
                                 .arg(secondsText(m_limits.busReply)),
                             true);
        } else if (reply.failed() && serviceMissing(error)) {
            result = outcome(Kind::ModemGone, QStringLiteral("ModemManager stopped before the text was sent."), true,
                             error);
        } else if (reply.failed() && cardDidNotJudge(error)) {
            const auto meaning = ModemManagerErrors::meaningOf(error.name(), error.message());
            result = outcome(Kind::Refused, meaning.description, meaning.transient, error);
        } else if (reply.failed()) {
            QString said = error.name();
            if (said.startsWith(errorPrefix))
                said = said.mid(errorPrefix.size());
            m_guard.refused(guarded, pin, said);
            qCWarning(lcModemManager).noquote() << "The SIM card of the modem" << name << "refused the PIN (" + said
                    + QStringLiteral("); it is not entered again until a PIN is entered on the Modem tab");
            result = ModemManagerSmsOutcome::pinRefused(name, said, error);
        } else {
            qCInfo(lcModemManager).noquote() << "The SIM card of the modem" << name << "took its PIN";
            // Unlocked, the modem starts its messaging; where it is there
            // already, the text goes now, else at the next attempt.
            const ModemManagerListing listing = listModemManagerModems(m_bus, m_limits.busReply);
            const auto now = std::find_if(listing.modems.cbegin(), listing.modems.cend(), [&](const auto &known) {
                return known.path == modem.path;
            });
            if (now != listing.modems.cend() && now->messaging)
                return sendThrough(*now, number, text, serviceCentre);
            result = ModemManagerSmsOutcome::unlockedNotReady(name);
        }
    }
    qCWarning(lcModemManager).noquote() << "Text through ModemManager:" << result.summary();
    return result;
}

ModemManagerSmsOutcome ModemManagerSms::sendThrough(const ModemManagerModem &modem, const QString &number,
                                                    const QString &text, const QString &serviceCentre)
{
    m_modemPath = modem.path;
    m_smsState.reset();
    m_modemGone = false;
    m_serviceGone = false;

    // Listen before asking: the modem may go at any moment, and the text's
    // state may change before the answer to Send arrives.
    const char *removedSlot = SLOT(objectRemoved(QDBusObjectPath,QStringList));
    m_bus.connect(service, managerPath, objectManagerInterface, QStringLiteral("InterfacesRemoved"), this,
                  removedSlot);
    QDBusServiceWatcher serviceWatcher(service, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    connect(&serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &ModemManagerSms::serviceGone);
    const auto unsubscribe = qScopeGuard([&] {
        m_bus.disconnect(service, managerPath, objectManagerInterface, QStringLiteral("InterfacesRemoved"), this,
                         removedSlot);
    });

    qCDebug(lcModemManager).noquote() << "Creating a text to" << number << "through" << modem.path << "of"
                                         << text.size() << "characters:" << text;
    QDBusMessage create = QDBusMessage::createMethodCall(service, modem.path, messagingInterface,
                                                         QStringLiteral("Create"));
    QVariantMap properties{{QStringLiteral("number"), number}, {QStringLiteral("text"), text}};
    if (!serviceCentre.isEmpty())
        properties.insert(QStringLiteral("smsc"), serviceCentre);
    create << properties;
    const Reply created = call(m_bus, create, QDeadlineTimer(m_limits.busReply));
    const QDBusError createError(created.message);

    ModemManagerSmsOutcome result;
    if (!created.answered || (created.failed() && timedOut(createError))) {
        result = outcome(Kind::TimedOut,
                         QStringLiteral("ModemManager did not take the text within %1.").arg(secondsText(m_limits.busReply)),
                         true);
    } else if (created.failed() && serviceMissing(createError)) {
        result = outcome(Kind::ModemGone, QStringLiteral("ModemManager stopped before the text was sent."), true,
                         createError);
    } else if (created.failed() && (objectGone(createError) || m_modemGone)) {
        result = outcome(Kind::ModemGone,
                         QStringLiteral("The modem %1 went away before the text was sent.").arg(modem.name()), true,
                         createError);
    } else if (created.failed()) {
        const auto meaning = ModemManagerErrors::meaningOf(createError.name(), createError.message());
        result = outcome(Kind::Refused, meaning.description, meaning.transient, createError, meaning.heldBy);
    } else if (created.message.signature() != QLatin1String("o")) {
        qCWarning(lcModemManager) << "ModemManager answered Create with" << created.message.signature();
        result = outcome(Kind::Refused, QStringLiteral("ModemManager's answer could not be read."), true);
    } else {
        const QString smsPath = created.message.arguments().value(0).value<QDBusObjectPath>().path();
        result = followSms(modem, smsPath);
        // Even a text that failed or is still on its way: the store must
        // not fill with the program's texts.
        if (!m_modemGone && !m_serviceGone)
            deleteSms(modem.path, smsPath);
    }

    if (result.sent())
        qCInfo(lcModemManager).noquote() << "Text sent through the modem" << modem.name();
    else
        qCWarning(lcModemManager).noquote()
            << "Text through the modem" << modem.name() + QLatin1Char(':')
            << result.summary()
                   + (result.errorMessage.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(result.errorMessage));
    return result;
}

ModemManagerSmsOutcome ModemManagerSms::followSms(const ModemManagerModem &modem, const QString &smsPath)
{
    const char *changedSlot = SLOT(smsPropertiesChanged(QString,QVariantMap,QStringList));
    m_bus.connect(service, smsPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this, changedSlot);
    const auto unsubscribe = qScopeGuard([&] {
        m_bus.disconnect(service, smsPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         changedSlot);
    });

    const QDeadlineTimer deadline(m_limits.sending);
    QDBusPendingCallWatcher sending(
        m_bus.asyncCall(QDBusMessage::createMethodCall(service, smsPath, smsInterface, QStringLiteral("Send")),
                        callLimitMs(deadline)));
    std::optional<QDBusError> sendError;
    std::unique_ptr<QDBusPendingCallWatcher> stateRead;
    connect(&sending, &QDBusPendingCallWatcher::finished, this, [&] {
        if (sending.isError()) {
            sendError = sending.error();
            return;
        }
        // Read the state once Send has answered: it may be final already,
        // and a ModemManager that finished before the answer need not
        // announce it.
        QDBusMessage get = QDBusMessage::createMethodCall(service, smsPath, propertiesInterface, QStringLiteral("Get"));
        get << smsInterface << QStringLiteral("State");
        stateRead = std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(get, callLimitMs(deadline)));
        connect(stateRead.get(), &QDBusPendingCallWatcher::finished, this, [&] {
            const QDBusMessage reply = stateRead->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("v"))
                stateHeard(reply.arguments().value(0).value<QDBusVariant>().variant().toUInt());
            else
                qCWarning(lcModemManager) << "Cannot read the state of the text:" << reply.errorName();
        });
    });

    waitUntil([&] { return m_smsState == smsSent || sendError || m_modemGone || m_serviceGone; }, deadline);

    if (m_smsState == smsSent)
        return outcome(Kind::Sent, {}, false);
    if (m_serviceGone)
        return outcome(Kind::ModemGone, QStringLiteral("ModemManager stopped before the text was sent."), true);
    if (m_modemGone || (sendError && objectGone(*sendError)))
        return outcome(Kind::ModemGone,
                       QStringLiteral("The modem %1 went away before the text was sent.").arg(modem.name()), true,
                       sendError.value_or(QDBusError()));
    if (sendError && serviceMissing(*sendError)) {
        m_serviceGone = true;
        return outcome(Kind::ModemGone, QStringLiteral("ModemManager stopped before the text was sent."), true,
                       *sendError);
    }
    if (sendError && !timedOut(*sendError)) {
        const auto meaning = ModemManagerErrors::meaningOf(sendError->name(), sendError->message());
        return outcome(Kind::SendFailed, meaning.description, meaning.transient, *sendError, meaning.heldBy);
    }
    // It may still go out later; a second try may then deliver it twice,
    // which for a page is better than none.
    return outcome(Kind::TimedOut,
                   QStringLiteral("The modem %1 did not report the text as sent within %2.")
                       .arg(modem.name(), secondsText(m_limits.sending)),
                   true);
}

void ModemManagerSms::deleteSms(const QString &modemPath, const QString &smsPath)
{
    QDBusMessage remove = QDBusMessage::createMethodCall(service, modemPath, messagingInterface,
                                                         QStringLiteral("Delete"));
    remove << QVariant::fromValue(QDBusObjectPath(smsPath));
    const Reply reply = call(m_bus, remove, QDeadlineTimer(m_limits.busReply));
    if (reply.failed())
        qCWarning(lcModemManager).noquote()
            << "Cannot delete the text" << smsPath << "from the modem's store:"
            << (reply.answered ? reply.message.errorName() + QLatin1Char(' ') + reply.message.errorMessage()
                               : QStringLiteral("no answer in time"));
}

void ModemManagerSms::stateHeard(uint state)
{
    qCDebug(lcModemManager) << "Text state" << state;
    m_smsState = state;
}

void ModemManagerSms::smsPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                           const QStringList &)
{
    if (interface == smsInterface && changed.contains(QStringLiteral("State")))
        stateHeard(changed.value(QStringLiteral("State")).toUInt());
}

void ModemManagerSms::objectRemoved(const QDBusObjectPath &path, const QStringList &interfaces)
{
    if (path.path() == m_modemPath && (interfaces.isEmpty() || interfaces.contains(modemInterface)))
        m_modemGone = true;
}

void ModemManagerSms::serviceGone()
{
    m_serviceGone = true;
}
