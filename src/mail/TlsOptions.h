// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>

// What the TLS connection trusts besides the system's certificate
// authorities.
struct TlsOptions
{
    // Only tests add any.
    QList<QSslCertificate> extraAuthorities;
    // The SHA-256 digest (of the DER form) of the one certificate the user
    // trusted for this server: presented by the server, its being self-signed
    // (and issued for another name) is no failure. Empty: none.
    QByteArray trustedCertificate = QByteArray();
};
