// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

// Plain words for why a certificate was not trusted.
QString certificateReason(const QList<QSslError> &errors);
// Whether the errors are only those of a certificate that nobody vouches for
// but itself: `peer` is self-signed, perhaps issued for another name, and
// otherwise valid. Only such a certificate may be trusted by the user.
bool onlySelfSigned(const QList<QSslError> &errors, const QSslCertificate &peer);
