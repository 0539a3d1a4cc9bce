// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PageHold.h"

#include "SecretFingerprint.h"

namespace {

// The values of the request that the setting stands for, each after the
// channel, which changes what all of them mean.
QByteArray valueOf(HeldBy setting, const PageRequest &request)
{
    QByteArrayList fields{QByteArray::number(int(request.channel))};
    const auto port = [&] {
        fields << QByteArray::number(request.port.number) << request.port.device.toUtf8()
               << request.modemManagerModem.toUtf8();
    };
    switch (setting) {
    case HeldBy::SimPin:
        port();
        fields << request.simPin.toUtf8();
        break;
    case HeldBy::Number:
        fields << request.number.toUtf8();
        break;
    case HeldBy::PagerId:
        // The paging service the ID belongs to, and the ID.
        fields << request.sequence.toUtf8() << request.pagerId.toUtf8();
        break;
    case HeldBy::PageSettings:
        port();
        fields << request.sequence.toUtf8() << request.number.toUtf8() << request.simPin.toUtf8()
               << request.serviceCentre.toUtf8() << QByteArray::number(request.parts)
               << QByteArray::number(request.speed) << request.pagerId.toUtf8() << request.password.toUtf8();
        break;
    }
    // A separator no setting holds.
    return fields.join('\0');
}

QByteArray fingerprint(HeldBy setting, const PageRequest &request, const QByteArray &salt)
{
    return SecretFingerprint::of(valueOf(setting, request), salt);
}

} // namespace

OwedPageHold holdOf(HeldBy setting, const PageRequest &request)
{
    const QByteArray salt = SecretFingerprint::freshSalt();
    return {setting, salt, fingerprint(setting, request, salt)};
}

bool sameAsHeld(const OwedPageHold &hold, const PageRequest &request)
{
    return !hold.salt.isEmpty() && fingerprint(hold.setting, request, hold.salt) == hold.fingerprint;
}
