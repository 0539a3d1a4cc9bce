// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemManagerInbox.h"

#include "ModemManagerCalls.h"
#include "ModemManagerNames.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QLoggingCategory>

#include <algorithm>

using namespace ModemManagerCalls;
using namespace ModemManagerNames;
using Kind = ModemManagerTexts::Kind;

namespace {

// MMSmsPduType
constexpr uint pduDeliver = 1;
constexpr uint pduCdmaDeliver = 32;

ModemManagerTexts failure(Kind kind, const QString &description)
{
    ModemManagerTexts texts;
    texts.kind = kind;
    texts.description = description;
    return texts;
}

QString senderShown(const QString &number, bool fromName)
{
    if (number.isEmpty())
        return QStringLiteral("an unknown sender");
    return fromName ? QStringLiteral("a sender with a name") : QStringLiteral("...") + number.right(4);
}

// ModemManager writes a number as its digits, "+" first for an
// international one.
bool isPhoneNumber(const QString &number)
{
    const QStringView digits = QStringView(number).sliced(number.startsWith(u'+') ? 1 : 0);
    return !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isMccMnc(const QString &code)
{
    return code.size() >= 5 && isPhoneNumber(code) && !code.startsWith(u'+');
}

QString replyError(const Reply &reply)
{
    return reply.answered ? reply.message.errorName() + QLatin1Char(' ') + reply.message.errorMessage()
                          : QStringLiteral("no answer in time");
}

} // namespace

ModemManagerInbox::ModemManagerInbox(const QDBusConnection &bus, ModemManagerSmsLimits limits)
    : m_bus(bus), m_limits(limits)
{
}

ModemManagerInbox::~ModemManagerInbox()
{
    stopFollowing();
}

ModemManagerInbox::Found ModemManagerInbox::find(const QString &modem)
{
    Found result;
    if (modem.trimmed().isEmpty()) {
        result.failure = failure(Kind::NoSuchModem, QStringLiteral("no modem is chosen"));
        return result;
    }
    const ModemManagerListing listing = listModemManagerModems(m_bus, m_limits.busReply);
    switch (listing.kind) {
    case ModemManagerListing::Kind::NoModemManager:
        result.failure = failure(Kind::NoModemManager, listing.description);
        return result;
    case ModemManagerListing::Kind::TimedOut:
        result.failure = failure(Kind::TimedOut, listing.description);
        return result;
    case ModemManagerListing::Kind::Failed:
        result.failure = failure(Kind::Failed, listing.description);
        return result;
    case ModemManagerListing::Kind::Listed:
        break;
    }
    const auto chosen = std::find_if(listing.modems.cbegin(), listing.modems.cend(), [&](const ModemManagerModem &known) {
        return known.path == modem || (!known.equipmentId.isEmpty() && known.equipmentId == modem);
    });
    if (chosen == listing.modems.cend()) {
        result.failure = failure(Kind::NoSuchModem, QStringLiteral("the modem %1 is not plugged in").arg(modem));
        return result;
    }
    if (!chosen->messaging) {
        result.failure = failure(Kind::ModemNotReady, QStringLiteral("the modem %1 offers no messaging now").arg(chosen->name()));
        return result;
    }
    result.modem = *chosen;
    result.found = true;
    return result;
}

QString ModemManagerInbox::simNetworkOf(const ModemManagerModem &modem)
{
    if (modem.sim.isEmpty() || modem.sim == QLatin1String("/"))
        return {};
    QDBusMessage getAll = QDBusMessage::createMethodCall(service, modem.sim, propertiesInterface, QStringLiteral("GetAll"));
    getAll << simInterface;
    const Reply reply = call(m_bus, getAll, QDeadlineTimer(m_limits.busReply));
    if (reply.failed() || reply.message.signature() != QLatin1String("a{sv}")) {
        qCInfo(lcModemManager).noquote() << "Cannot read the SIM of the modem" << modem.name() + QLatin1Char(':')
                                         << replyError(reply);
        return {};
    }
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.message.arguments().value(0));
    // The operator's code is the IMSI's start; only the start is read.
    const QString network = properties.value(QStringLiteral("OperatorIdentifier")).toString();
    if (isMccMnc(network))
        return network;
    const QString start = properties.value(QStringLiteral("Imsi")).toString().left(5);
    return isMccMnc(start) ? start : QString();
}

ModemManagerTexts ModemManagerInbox::readAll(const QString &modem, bool simNetwork)
{
    const Found found = find(modem);
    if (!found.found) {
        qCWarning(lcModemManager).noquote() << "Cannot read received texts through ModemManager:" << found.failure.description;
        return found.failure;
    }
    const QString modemPath = found.modem.path;

    const Reply listed = call(m_bus, QDBusMessage::createMethodCall(service, modemPath, messagingInterface, QStringLiteral("List")),
                              QDeadlineTimer(m_limits.busReply));
    if (!listed.answered || (listed.failed() && timedOut(QDBusError(listed.message))))
        return failure(Kind::TimedOut, QStringLiteral("ModemManager did not list the texts in time"));
    if (listed.failed() && serviceMissing(QDBusError(listed.message)))
        return failure(Kind::NoModemManager, QStringLiteral("ModemManager stopped"));
    if (listed.failed() || listed.message.signature() != QLatin1String("ao"))
        return failure(Kind::Failed, QStringLiteral("ModemManager did not list the texts: %1").arg(replyError(listed)));

    ModemManagerTexts texts;
    if (simNetwork)
        texts.simNetwork = simNetworkOf(found.modem);
    int waiting = 0;
    const QList<QDBusObjectPath> paths = qdbus_cast<QList<QDBusObjectPath>>(listed.message.arguments().value(0));
    for (const QDBusObjectPath &path : paths) {
        QDBusMessage getAll = QDBusMessage::createMethodCall(service, path.path(), propertiesInterface, QStringLiteral("GetAll"));
        getAll << smsInterface;
        const Reply reply = call(m_bus, getAll, QDeadlineTimer(m_limits.busReply));
        if (reply.failed() || reply.message.signature() != QLatin1String("a{sv}")) {
            // Deleted meanwhile by another program, most likely.
            qCInfo(lcModemManager).noquote() << "Cannot read the text" << path.path() + QLatin1Char(':') << replyError(reply);
            continue;
        }
        const QVariantMap properties = qdbus_cast<QVariantMap>(reply.message.arguments().value(0));
        const uint state = properties.value(QStringLiteral("State")).toUInt();
        const uint pduType = properties.value(QStringLiteral("PduType")).toUInt();
        if (pduType != pduDeliver && pduType != pduCdmaDeliver)
            continue; // sent or to be sent, or a status report: not a reply
        if (state != smsReceived) {
            ++waiting; // still receiving its parts
            continue;
        }
        ModemManagerText text;
        text.path = path.path();
        text.number = properties.value(QStringLiteral("Number")).toString();
        text.fromName = !isPhoneNumber(text.number);
        text.text = properties.value(QStringLiteral("Text")).toString();
        text.time = QDateTime::fromString(properties.value(QStringLiteral("Timestamp")).toString(), Qt::ISODate);
        text.deleted = deleteText(modemPath, text.path);
        if (text.text.isEmpty())
            qCWarning(lcModemManager).noquote() << "A received message without text (data) from" << senderShown(text.number, text.fromName)
                                                << (text.deleted ? "deleted unread" : "not deleted");
        else
            qCInfo(lcModemManager).noquote() << "A text from" << senderShown(text.number, text.fromName) << "of" << text.text.size()
                                             << "characters" << (text.deleted ? "read and deleted" : "read, not deleted");
        texts.texts.append(text);
    }
    qCInfo(lcModemManager).noquote() << "Read" << texts.texts.size()
                                     << (texts.texts.size() == 1 ? "received text" : "received texts") << "from the modem"
                                     << found.modem.name()
                                            + (waiting > 0 ? QStringLiteral(" (%1 still arriving)").arg(waiting) : QString());
    return texts;
}

bool ModemManagerInbox::deleteText(const QString &modemPath, const QString &smsPath)
{
    QDBusMessage remove = QDBusMessage::createMethodCall(service, modemPath, messagingInterface, QStringLiteral("Delete"));
    remove << QVariant::fromValue(QDBusObjectPath(smsPath));
    const Reply reply = call(m_bus, remove, QDeadlineTimer(m_limits.busReply));
    if (!reply.failed())
        return true;
    qCWarning(lcModemManager).noquote() << "Cannot delete the received text" << smsPath << "from the modem's store:"
                                        << replyError(reply);
    return false;
}

bool ModemManagerInbox::follow(const QString &modem)
{
    stopFollowing();
    const Found found = find(modem);
    if (!found.found) {
        qCWarning(lcModemManager).noquote() << "Cannot follow the texts a modem receives:" << found.failure.description;
        return false;
    }
    if (!m_bus.connect(service, found.modem.path, messagingInterface, QStringLiteral("Added"), this,
                       SLOT(added(QDBusObjectPath,bool)))) {
        qCWarning(lcModemManager).noquote() << "Cannot follow the texts the modem" << found.modem.name() << "receives";
        return false;
    }
    m_followedPath = found.modem.path;
    return true;
}

void ModemManagerInbox::stopFollowing()
{
    if (m_followedPath.isEmpty())
        return;
    m_bus.disconnect(service, m_followedPath, messagingInterface, QStringLiteral("Added"), this,
                     SLOT(added(QDBusObjectPath,bool)));
    m_followedPath.clear();
}

void ModemManagerInbox::added(const QDBusObjectPath &path, bool received)
{
    // Texts the program creates to send are announced too, not received.
    if (!received)
        return;
    qCInfo(lcModemManager).noquote() << "A text arrived at the modem:" << path.path();
    Q_EMIT textAdded(path.path());
}
