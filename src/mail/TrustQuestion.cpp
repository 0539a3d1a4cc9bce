// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TrustQuestion.h"

#include "Application.h"

#include <QLocale>

NoticeBox trustQuestion(const CertificateOffer &offer)
{
    const QString newLine = QStringLiteral("\r\n");
    const auto when = [](const QDateTime &time) {
        return time.isValid() ? QLocale::c().toString(time.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))
                              : QStringLiteral("(not given)");
    };
    const auto orNone = [](const QString &text) { return text.isEmpty() ? QStringLiteral("(not given)") : text; };
    const QString server = QStringLiteral("%1, port %2").arg(offer.host).arg(offer.port);
    const bool changed = !offer.trustedBefore.isEmpty();

    QString text;
    if (changed)
        text = QStringLiteral("The certificate of %1 has changed since it was trusted, and the new one could not be "
                              "trusted: %2.")
                   .arg(server, offer.reason)
            + newLine
            + QStringLiteral("A server given a new certificate does this, but so does someone who comes between you "
                             "and the server.");
    else
        text = QStringLiteral("The certificate of %1 could not be trusted: %2.").arg(server, offer.reason);
    text += newLine + newLine + QStringLiteral("Issued to: ") + orNone(offer.subject);
    text += newLine + QStringLiteral("Issued by: ") + orNone(offer.issuer);
    text += newLine + QStringLiteral("Valid from: ") + when(offer.validFrom);
    text += newLine + QStringLiteral("Valid until: ") + when(offer.validUntil);
    text += newLine + QStringLiteral("SHA-256 fingerprint:") + newLine + fingerprintText(offer.sha256);
    if (changed)
        text += newLine + QStringLiteral("Trusted until now:") + newLine + fingerprintText(offer.trustedBefore);
    text += newLine + newLine
        + (changed ? QStringLiteral("Trust the new certificate for %1 in place of the old one?").arg(server)
                   : QStringLiteral("Trust this one certificate for %1 from now on?").arg(server))
        + newLine
        + QStringLiteral("Answer Yes only if the fingerprint is the one the server's administrator gave you.");
    return {text, Application::programCaption(), changed ? BoxIcon::Exclamation : BoxIcon::Question, true};
}
