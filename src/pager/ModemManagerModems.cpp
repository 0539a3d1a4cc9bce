// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemManagerModems.h"

#include "ModemManagerCalls.h"
#include "ModemManagerNames.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QVariantMap>

#include <algorithm>

using namespace ModemManagerCalls;
using namespace ModemManagerNames;

namespace {

QStringList portNames(const QVariant &value)
{
    QStringList names;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return names;
    const QDBusArgument ports = value.value<QDBusArgument>();
    if (ports.currentSignature() != QLatin1String("a(su)"))
        return names;
    ports.beginArray();
    while (!ports.atEnd()) {
        QString name;
        uint type = 0;
        ports.beginStructure();
        ports >> name >> type;
        ports.endStructure();
        names.append(name);
    }
    ports.endArray();
    return names;
}

QMap<uint, uint> retriesOf(const QVariant &value)
{
    QMap<uint, uint> retries;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return retries;
    const QDBusArgument map = value.value<QDBusArgument>();
    if (map.currentSignature() != QLatin1String("a{uu}"))
        return retries;
    map >> retries;
    return retries;
}

ModemManagerModem modemFrom(const QString &path, const QMap<QString, QVariantMap> &interfaces)
{
    const QVariantMap properties = interfaces.value(modemInterface);
    ModemManagerModem modem;
    modem.path = path;
    modem.equipmentId = properties.value(QStringLiteral("EquipmentIdentifier")).toString();
    modem.manufacturer = properties.value(QStringLiteral("Manufacturer")).toString();
    modem.model = properties.value(QStringLiteral("Model")).toString();
    modem.primaryPort = properties.value(QStringLiteral("PrimaryPort")).toString();
    modem.ports = portNames(properties.value(QStringLiteral("Ports")));
    modem.state = properties.value(QStringLiteral("State")).toInt();
    modem.sim = qvariant_cast<QDBusObjectPath>(properties.value(QStringLiteral("Sim"))).path();
    modem.messaging = interfaces.contains(messagingInterface);
    modem.unlockRequired = properties.value(QStringLiteral("UnlockRequired")).toUInt();
    modem.unlockRetries = retriesOf(properties.value(QStringLiteral("UnlockRetries")));
    const QString sim = properties.value(QStringLiteral("Sim")).value<QDBusObjectPath>().path();
    if (sim != QLatin1String("/"))
        modem.simPath = sim;
    return modem;
}

} // namespace

QString ModemManagerModem::name() const
{
    const QString maker = manufacturer.trimmed();
    const QString type = model.trimmed();
    QString label;
    // Many modems repeat the maker in the model ("huawei", "huawei E3372").
    if (!maker.isEmpty() && !type.isEmpty() && !type.startsWith(maker, Qt::CaseInsensitive))
        label = maker + QLatin1Char(' ') + type;
    else
        label = type.isEmpty() ? maker : type;
    if (label.isEmpty())
        label = equipmentId.isEmpty() ? path : equipmentId;
    if (!primaryPort.isEmpty())
        label += QStringLiteral(" (%1)").arg(primaryPort);
    return label;
}

ModemManagerListing listModemManagerModems(const QDBusConnection &bus, std::chrono::milliseconds limit)
{
    using ListingKind = ModemManagerListing::Kind;
    if (!bus.isConnected())
        return {ListingKind::NoModemManager, {},
                QStringLiteral("The system message bus cannot be reached, so ModemManager cannot be asked.")};

    const QDBusMessage list = QDBusMessage::createMethodCall(service, managerPath, objectManagerInterface,
                                                             QStringLiteral("GetManagedObjects"));
    const Reply reply = call(bus, list, QDeadlineTimer(limit));
    const QDBusError error(reply.message);
    if (!reply.answered || (reply.failed() && timedOut(error))) {
        qCWarning(lcModemManager) << "ModemManager did not list its modems in time";
        return {ListingKind::TimedOut, {},
                QStringLiteral("ModemManager did not answer within %1.").arg(secondsText(limit))};
    }
    if (reply.failed()) {
        if (serviceMissing(error)) {
            qCInfo(lcModemManager) << "ModemManager is not on the bus:" << error.message();
            return {ListingKind::NoModemManager, {}, QStringLiteral("ModemManager is not running on this computer.")};
        }
        qCWarning(lcModemManager) << "ModemManager does not list its modems:" << error.name() << error.message();
        return {ListingKind::Failed, {},
                QStringLiteral("ModemManager did not list its modems: %1").arg(error.message())};
    }
    if (reply.message.signature() != QLatin1String("a{oa{sa{sv}}}")) {
        qCWarning(lcModemManager) << "ModemManager listed its modems as" << reply.message.signature();
        return {ListingKind::Failed, {}, QStringLiteral("ModemManager's list of modems could not be read.")};
    }

    ModemManagerListing listing;
    const QDBusArgument objects = reply.message.arguments().value(0).value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMapEntry();
        objects >> path >> interfaces;
        objects.endMapEntry();
        if (interfaces.contains(modemInterface))
            listing.modems.append(modemFrom(path.path(), interfaces));
    }
    objects.endMap();
    // In the order they were found: Modem/2 before Modem/10.
    std::sort(listing.modems.begin(), listing.modems.end(), [](const auto &a, const auto &b) {
        return std::pair(a.path.size(), a.path) < std::pair(b.path.size(), b.path);
    });
    return listing;
}
