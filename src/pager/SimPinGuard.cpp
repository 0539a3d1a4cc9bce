// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SimPinGuard.h"

#include "SafeFile.h"
#include "SecretFingerprint.h"
#include "SettingsStore.h"

#include <QFile>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSimPin, "korvelle.pager.sim", QtInfoMsg)

namespace {

const QByteArray kHeading = "# Quen Korvelle: SIM PINs a modem's card refused, not entered again until a PIN is "
                            "entered on the Modem tab. No PIN is kept here, only a fingerprint.\n";
// A few lines per refusal; anything larger is none of ours.
constexpr qint64 kMostFileBytes = 16 * 1024;
constexpr qsizetype kSaltBytes = SecretFingerprint::SaltBytes;
constexpr qsizetype kFingerprintBytes = SecretFingerprint::Bytes;

bool isHexOfSize(const QByteArray &text, qsizetype bytes)
{
    if (text.size() != bytes * 2)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

} // namespace

SimPinGuard::SimPinGuard(QString path)
    : m_path(std::move(path))
{
}

QString SimPinGuard::defaultPath()
{
    return SettingsStore::folderPath() + QLatin1String("/SIM PIN Refusals");
}

QByteArray SimPinGuard::fingerprintOf(const QString &modem, const QString &pin) const
{
    return SecretFingerprint::of(modem.toUtf8() + '\0' + pin.toUtf8(), m_salt);
}

std::optional<QString> SimPinGuard::refusalOf(const QString &modem, const QString &pin)
{
    load();
    const QByteArray fingerprint = fingerprintOf(modem, pin);
    for (const Refusal &refusal : std::as_const(m_refusals)) {
        if (refusal.fingerprint == fingerprint)
            return refusal.why;
    }
    return std::nullopt;
}

QString SimPinGuard::refused(const QString &modem, const QString &pin, const QString &why)
{
    load();
    const QByteArray fingerprint = fingerprintOf(modem, pin);
    m_refusals.removeIf([&](const Refusal &refusal) { return refusal.fingerprint == fingerprint; });
    m_refusals.append({fingerprint, QDateTime::currentDateTimeUtc(), why});
    while (m_refusals.size() > MostRefusals)
        m_refusals.removeFirst();
    return save();
}

QString SimPinGuard::forgetAll()
{
    load();
    if (m_refusals.isEmpty())
        return {};
    m_refusals.clear();
    qCInfo(lcSimPin) << "A SIM PIN was entered on the Modem tab; the PINs refused before may be tried once more";
    if (m_path.isEmpty() || !QFile::exists(m_path) || QFile::remove(m_path))
        return {};
    // Left as it is, the file would keep the PINs from being tried.
    return save();
}

void SimPinGuard::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const auto freshSalt = [this] { m_salt = SecretFingerprint::freshSalt(); };
    if (m_path.isEmpty()) {
        freshSalt();
        return;
    }
    const SmallFileRead read = readSmallFile(m_path, kMostFileBytes);
    QString problem = read.problem;
    if (read.exists && problem.isEmpty()) {
        QList<Refusal> refusals;
        QByteArray salt;
        const QList<QByteArray> lines = read.bytes.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2 && fields.at(0) == "salt" && isHexOfSize(fields.at(1), kSaltBytes)) {
                salt = QByteArray::fromHex(fields.at(1));
                continue;
            }
            const QDateTime at = fields.size() >= 3 ? QDateTime::fromString(QString::fromLatin1(fields.at(2)), Qt::ISODate)
                                                    : QDateTime();
            if (fields.size() >= 3 && fields.at(0) == "refused" && isHexOfSize(fields.at(1), kFingerprintBytes)
                && at.isValid()) {
                const QString why = fields.size() >= 4 ? QUrl::fromPercentEncoding(fields.at(3)) : QString();
                refusals.append({QByteArray::fromHex(fields.at(1)), at, why});
                continue;
            }
            problem += (problem.isEmpty() ? QString() : QStringLiteral(", "))
                + QStringLiteral("line %1 cannot be read").arg(i + 1);
        }
        if (!salt.isEmpty()) {
            m_salt = salt;
            m_refusals = refusals.mid(std::max<qsizetype>(0, refusals.size() - MostRefusals));
        } else if (!refusals.isEmpty()) {
            problem += (problem.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("no salt");
        }
    }
    if (m_salt.isEmpty())
        freshSalt();
    // A refusal that cannot be read is lost: that PIN may be tried once more,
    // and the count of tries the card gives keeps its last try from it.
    if (!problem.isEmpty())
        qCWarning(lcSimPin).noquote() << QStringLiteral("\"%1\" could not be read whole (%2); %3 SIM PIN refusals kept")
                                             .arg(m_path, problem)
                                             .arg(m_refusals.size());
}

QString SimPinGuard::save()
{
    if (m_path.isEmpty())
        return {};
    QByteArray text = kHeading;
    text += "salt " + m_salt.toHex() + '\n';
    for (const Refusal &refusal : std::as_const(m_refusals)) {
        text += "refused " + refusal.fingerprint.toHex() + ' '
            + refusal.at.toUTC().toString(Qt::ISODate).toLatin1() + ' '
            + QUrl::toPercentEncoding(refusal.why, "()+:") + '\n';
    }
    const QString error = writeOwnerOnlyFileMakingFolder(m_path, text);
    if (!error.isEmpty())
        qCWarning(lcSimPin).noquote() << "The SIM PIN refused could not be written down, so it is kept for this run only:"
                                      << error;
    return error;
}
