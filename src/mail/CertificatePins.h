// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// The certificates the user chose to trust, one per mail server (host and
// port): each is known by the SHA-256 digest of its DER form. A pinned
// certificate is accepted from that server despite being self-signed; any
// other certificate is verified as usual.
class CertificatePins final
{
public:
    // The digest trusted for the server, empty when none is.
    QByteArray pin(const QString &host, quint16 port) const;
    // Trusts the certificate with this digest for the server, in place of any before.
    void trust(const QString &host, quint16 port, const QByteArray &sha256);
    bool isEmpty() const { return m_pins.isEmpty(); }
    qsizetype size() const { return m_pins.size(); }
    bool operator==(const CertificatePins &other) const = default;

    // The file's text: a comment line, then one line per server,
    // "host port fingerprint", the host percent-encoded where it needs it.
    QByteArray toText() const;
    // Reads that text back. A line that is not "host port fingerprint" is
    // left out, and `badLines` gets its number (from 1); the others are read.
    static CertificatePins fromText(const QByteArray &text, QList<qsizetype> *badLines = nullptr);

private:
    // "host port" (the host in lower case) to the digest.
    QMap<QString, QByteArray> m_pins;
};

// Keeps the pins in "Trusted Certificates" in the settings folder, mode 0600,
// replaced whole or not at all.
class CertificatePinStore final
{
public:
    explicit CertificatePinStore(QString path = defaultPath()) : m_path(std::move(path)) {}
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // No file: no pins. Each line that is not a pin is logged with its number
    // and left out. A file that cannot be read at all is logged and gives no
    // pins; it never stops the program, but the store then refuses to save
    // until a later load reads it.
    CertificatePins load();
    // "" when written, otherwise why not (the old file is then left as it was).
    QString save(const CertificatePins &pins) const;

private:
    QString m_path;
    // Why the last load could not read the file; empty when it could, or
    // when there was none.
    QString m_unreadable;
};

// The digest as browsers show a fingerprint: upper-case hex pairs joined by colons.
QString fingerprintText(const QByteArray &digest);

// A server certificate that failed verification only because nobody vouches
// for it (it is self-signed, perhaps for another name), which the user may
// choose to trust for this one server. What the question shows of it.
struct CertificateOffer
{
    QString host;
    quint16 port = 0;
    QByteArray sha256;   // the digest of its DER form
    QString subject;     // whom it was issued to
    QString issuer;      // who issued it (for a self-signed one, the same)
    QDateTime validFrom;
    QDateTime validUntil;
    QString reason;      // why it was not trusted, in plain words
    // The digest trusted for the server until now, when the certificate has
    // changed since; empty for a server never trusted before.
    QByteArray trustedBefore;
};
