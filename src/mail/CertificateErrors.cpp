// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CertificateErrors.h"

#include <QStringList>

QString certificateReason(const QList<QSslError> &errors)
{
    QStringList reasons;
    for (const QSslError &error : errors) {
        QString reason;
        switch (error.error()) {
        case QSslError::CertificateExpired:
            reason = QStringLiteral("it has expired");
            break;
        case QSslError::CertificateNotYetValid:
            reason = QStringLiteral("it is not valid yet");
            break;
        case QSslError::HostNameMismatch:
            reason = QStringLiteral("it was issued for another name");
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            reason = QStringLiteral("it is self-signed");
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
            reason = QStringLiteral("it is not signed by a known authority");
            break;
        case QSslError::CertificateRevoked:
            reason = QStringLiteral("it has been revoked");
            break;
        default:
            reason = error.errorString();
            break;
        }
        if (!reasons.contains(reason))
            reasons.append(reason);
    }
    return reasons.join(QLatin1String(" and "));
}

bool onlySelfSigned(const QList<QSslError> &errors, const QSslCertificate &peer)
{
    if (peer.isNull())
        return false;
    bool selfSigned = false;
    for (const QSslError &error : errors) {
        if (error.certificate() != peer)
            return false;
        if (error.error() == QSslError::SelfSignedCertificate)
            selfSigned = true;
        else if (error.error() != QSslError::HostNameMismatch)
            return false;
    }
    return selfSigned;
}
