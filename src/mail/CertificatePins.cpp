// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CertificatePins.h"

#include "SafeFile.h"
#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPins, "korvelle.settings.certificates")

namespace {

constexpr qsizetype kDigestBytes = 32; // SHA-256
// A file of pins is a few lines; anything much larger is not one.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
// Lines that are not pins logged one by one; a file of junk gets a count for the rest.
constexpr qsizetype kLoggedBadLines = 10;
const QByteArray kHeading = "# Quen Korvelle: certificates trusted for one mail server each.\n"
                            "# host port SHA-256-fingerprint\n";

QString keyFor(const QString &host, quint16 port)
{
    return host.toLower() + QLatin1Char(' ') + QString::number(port);
}

bool isAsciiHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArray digestFromText(QByteArrayView text)
{
    // 32 hex pairs joined by colons.
    if (text.size() != kDigestBytes * 3 - 1)
        return {};
    QByteArray digest;
    for (qsizetype i = 0; i < text.size(); i += 3) {
        if ((i + 2 < text.size() && text[i + 2] != ':') || !isAsciiHexDigit(text[i])
            || !isAsciiHexDigit(text[i + 1]))
            return {};
        bool ok = false;
        const uint value = text.sliced(i, 2).toByteArray().toUInt(&ok, 16);
        if (!ok)
            return {};
        digest.append(char(value));
    }
    return digest;
}

} // namespace

QString fingerprintText(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QByteArray CertificatePins::pin(const QString &host, quint16 port) const
{
    return m_pins.value(keyFor(host, port));
}

void CertificatePins::trust(const QString &host, quint16 port, const QByteArray &sha256)
{
    m_pins.insert(keyFor(host, port), sha256);
}

QByteArray CertificatePins::toText() const
{
    QByteArray text = kHeading;
    for (auto it = m_pins.begin(); it != m_pins.end(); ++it) {
        const QString host = it.key().section(QLatin1Char(' '), 0, -2);
        const QString port = it.key().section(QLatin1Char(' '), -1);
        // Blanks, '%' and control characters would break the line apart.
        text += QUrl::toPercentEncoding(host, ":[]") + ' ' + port.toLatin1() + ' '
            + fingerprintText(it.value()).toLatin1() + '\n';
    }
    return text;
}

CertificatePins CertificatePins::fromText(const QByteArray &text, QList<qsizetype> *badLines)
{
    CertificatePins pins;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool portOk = fields.size() == 3
            && std::all_of(fields[1].begin(), fields[1].end(), [](char c) { return c >= '0' && c <= '9'; });
        const uint port = portOk ? fields[1].toUInt(&portOk) : 0;
        const QByteArray digest = fields.size() == 3 ? digestFromText(fields[2]) : QByteArray();
        const QString host = fields.size() == 3 ? QUrl::fromPercentEncoding(fields[0]) : QString();
        if (host.isEmpty() || !portOk || port < 1 || port > 65535 || digest.isEmpty()) {
            if (badLines)
                badLines->append(n + 1);
            continue;
        }
        pins.trust(host, quint16(port), digest);
    }
    return pins;
}

QString CertificatePinStore::defaultPath()
{
    return SettingsStore::folderPath() + QLatin1String("/Trusted Certificates");
}

CertificatePins CertificatePinStore::load()
{
    m_unreadable.clear();
    const QFileInfo info(m_path);
    // A link to nowhere is someone's file on a drive not there yet, not "no file".
    if (!info.exists() && !info.isSymLink())
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        m_unreadable = file.errorString();
    else if (file.size() > kMaxFileBytes)
        m_unreadable = QStringLiteral("it is larger than %1 bytes").arg(kMaxFileBytes);
    if (!m_unreadable.isEmpty()) {
        qCWarning(lcPins).noquote() << "The trusted certificates in" << m_path << "could not be read (" + m_unreadable
                                           + "); no self-signed certificate is trusted, and the file is left as it is";
        return {};
    }

    QList<qsizetype> badLines;
    const CertificatePins pins = CertificatePins::fromText(file.readAll(), &badLines);
    // The number only: a line that is not a pin may hold anything.
    for (qsizetype i = 0; i < std::min<qsizetype>(badLines.size(), kLoggedBadLines); ++i)
        qCWarning(lcPins).noquote() << "Line" << badLines[i] << "of the trusted certificates in" << m_path
                                    << "is not \"host port fingerprint\"; it is left out";
    if (badLines.size() > kLoggedBadLines)
        qCWarning(lcPins).noquote() << badLines.size() - kLoggedBadLines << "more lines of the trusted certificates in"
                                    << m_path << "are left out";
    return pins;
}

QString CertificatePinStore::save(const CertificatePins &pins) const
{
    // The pins in memory lack whatever the file holds: written over, those
    // would be gone for good.
    if (!m_unreadable.isEmpty()) {
        const QString why = m_path + QStringLiteral(" could not be read (") + m_unreadable
            + QStringLiteral(") and is left as it is");
        qCWarning(lcPins).noquote() << "The trusted certificates are not saved:" << why;
        return why;
    }
    const QString error = writeOwnerOnlyFileMakingFolder(m_path, pins.toText());
    if (!error.isEmpty())
        qCWarning(lcPins).noquote() << "The trusted certificates could not be written to" << m_path
                                    << "(" + error + ")";
    return error;
}
