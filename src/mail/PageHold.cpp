// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PageHold.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <array>

namespace {

constexpr std::size_t kSaltWords = 4; // 16 bytes
constexpr quint64 kFingerprintBytes = 32;
// The SIM PIN has four to eight digits: a plain hash of it in a file gives
// it away at once. This many rounds make each guess cost some 20 ms
// (measured on a desktop), which the program pays once per check while a
// page is held; they slow a guesser down, they do not stop one.
constexpr int kRounds = 20'000;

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
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, valueOf(setting, request), salt, kRounds,
                                              kFingerprintBytes);
}

} // namespace

OwedPageHold holdOf(HeldBy setting, const PageRequest &request)
{
    std::array<quint32, kSaltWords> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof words));
    return {setting, salt, fingerprint(setting, request, salt)};
}

bool sameAsHeld(const OwedPageHold &hold, const PageRequest &request)
{
    return !hold.salt.isEmpty() && fingerprint(hold.setting, request, hold.salt) == hold.fingerprint;
}
