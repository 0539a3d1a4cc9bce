// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QSslCertificate>
#include <QString>

#include <optional>

// Why connecting to the POP3 server gave no connection to talk over. Nothing
// was sent after the greeting but STLS; the socket is already closed.
struct Pop3Refusal
{
    enum class Kind {
        NoConnection,       // the server could not be reached (refused, no such host)
        TimedOut,           // no greeting, or no encryption after STLS, within the limit for connecting
        ConnectionLost,     // the server closed the connection or the socket failed before it was ready
        TooLarge,           // the greeting, or the reply to STLS, grew beyond any sensible size
        CertificateRefused, // the server's certificate could not be trusted
        StartTlsRefused,    // STLS was not answered with +OK: nothing more goes out in the clear
    };

    // The certificate the connection would not trust, for the user to judge.
    struct Certificate
    {
        QSslCertificate certificate;
        QString reason; // why, in plain words
        // Only self-signed (onlySelfSigned): the user may choose to trust it.
        bool trustable = false;
        // Another than the one trusted for the server.
        bool changed = false;
    };

    Kind kind = Kind::NoConnection;
    // The host the socket was handed.
    QString host;
    // How the wait for the server ended, for the log.
    QString description;
    // Only with CertificateRefused.
    std::optional<Certificate> certificate;
};
