// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The check cycle over TLS against a real Dovecot, with certificates made for
// this run by openssl: POP3S and STARTTLS count the mailbox; a certificate for
// another name, an expired one, one from an unknown authority and a self-signed
// one end the check before logging on, each with its reason in the box. A
// self-signed certificate the user trusted for the server is accepted, and
// nothing else is: not another self-signed one, not an expired or unknown
// one whatever is trusted. A check that may ask hands a self-signed
// certificate back instead of reporting it, and only that kind.

#include "CheckWorld.h"
#include "DovecotServer.h"
#include "MailCheck.h"
#include "Notice.h"
#include "OpenedConnection.h"
#include "TestCertificates.h"
#include "TestMessage.h"

#include <QSslCertificate>
#include <QtTest>

#include <memory>

namespace {
struct World : CheckWorld
{
    World(const DovecotServer &server, const QString &security, quint16 port, const QList<QSslCertificate> &ca)
        : CheckWorld(port)
    {
        settings.EmailHost = server.host();
        settings.EmailUserID = server.user();
        settings.EmailPassword = server.password();
        settings.Security = security;
        check.setTlsOptions(TlsOptions{ca});
    }
};

} // namespace

class tst_MailTls final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("security");
        QTest::addColumn<bool>("secured");
        QTest::addColumn<QString>("reason");
        QTest::newRow("POP3S") << "good" << "SSL/TLS" << true << "";
        QTest::newRow("STARTTLS") << "good" << "STARTTLS" << false << "";
        QTest::newRow("None on the plain port") << "good" << "None" << false << "";
        QTest::newRow("POP3S, another name") << "othername" << "SSL/TLS" << true << "it was issued for another name";
        QTest::newRow("STARTTLS, another name") << "othername" << "STARTTLS" << false
                                                << "it was issued for another name";
        QTest::newRow("POP3S, expired") << "expired" << "SSL/TLS" << true << "it has expired";
        QTest::newRow("STARTTLS, expired") << "expired" << "STARTTLS" << false << "it has expired";
        QTest::newRow("POP3S, unknown authority") << "unknown" << "SSL/TLS" << true
                                                  << "it is not signed by a known authority";
        QTest::newRow("STARTTLS, self-signed") << "selfsigned" << "STARTTLS" << false << "it is self-signed";
    }

    void checks()
    {
        QFETCH(const QString, certificate);
        QFETCH(const QString, security);
        QFETCH(const bool, secured);
        QFETCH(const QString, reason);

        DovecotServer server(m_certificates, certificate);
        QVERIFY(server.addMessages({TestMessage().from(QStringLiteral("a@example.org")).subject(QStringLiteral("1")),
                                    TestMessage().from(QStringLiteral("b@example.org")).subject(QStringLiteral("2"))}));
        QVERIFY2(server.start(), qPrintable(server.error()));

        World w(server, security, secured ? server.tlsPort() : server.port(), m_certificates.authority());
        w.run();

        if (reason.isEmpty()) {
            QVERIFY2(w.boxes.boxes.isEmpty(), qPrintable(w.boxes.boxes.value(0).text));
            QCOMPARE(w.check.lastMailCount(), 2);
            QCOMPARE(server.sessions(), (QList<QStringList>{{QStringLiteral("STAT"), QStringLiteral("UIDL"), QStringLiteral("QUIT")}}));
            return;
        }
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("The certificate of 127.0.0.1 could not be trusted: ") + reason
                                            + QStringLiteral(".\r\nPlease check the mail server."));
        // Refused before logging on: the server saw no logon at all.
        QCOMPARE(server.logonCount(), 0);
        QVERIFY(server.sessions().isEmpty());
        QVERIFY(!server.log().contains(QStringLiteral("user=<korvelle>")));
        QCOMPARE(w.check.lastMailCount(), 0);
    }

    void trustedCertificates_data()
    {
        QTest::addColumn<QString>("certificate"); // what the server presents
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("trusted");     // what the user trusted for the server, "" nothing
        QTest::addColumn<bool>("ask");            // the user is at the window
        QTest::addColumn<QString>("expected");    // "" logged on, "offered", or the box's text

        const auto untrusted = [](const char *reason) {
            return QStringLiteral("The certificate of 127.0.0.1 could not be trusted: ") + QLatin1String(reason)
                + QStringLiteral(".\r\nPlease check the mail server.");
        };
        QTest::newRow("POP3S, the trusted one") << "selfsigned" << "SSL/TLS" << "selfsigned" << false << "";
        QTest::newRow("STARTTLS, the trusted one") << "selfsigned" << "STARTTLS" << "selfsigned" << false << "";
        QTest::newRow("POP3S, the trusted one for another name") << "selfsigned2" << "SSL/TLS" << "selfsigned2"
                                                                  << false << "";
        QTest::newRow("POP3S, changed") << "selfsigned2" << "SSL/TLS" << "selfsigned" << false
                                        << "The certificate of 127.0.0.1 has changed since it was trusted, and the "
                                           "new one could not be trusted: it was issued for another name and it "
                                           "is self-signed.\r\nPlease check the mail server.";
        QTest::newRow("POP3S, changed, asking") << "selfsigned2" << "SSL/TLS" << "selfsigned" << true << "offered";
        QTest::newRow("STARTTLS, self-signed, asking") << "selfsigned" << "STARTTLS" << "" << true << "offered";
        // A trusted certificate covers only its being self-signed.
        QTest::newRow("POP3S, unknown authority, trusted, asking")
            << "unknown" << "SSL/TLS" << "unknown" << true << untrusted("it is not signed by a known authority");
        QTest::newRow("POP3S, expired, trusted, asking") << "expired" << "SSL/TLS" << "expired" << true
                                                          << untrusted("it has expired");
        QTest::newRow("POP3S, another name, asking") << "othername" << "SSL/TLS" << "" << true
                                                     << untrusted("it was issued for another name");
    }

    void trustedCertificates()
    {
        QFETCH(const QString, certificate);
        QFETCH(const QString, security);
        QFETCH(const QString, trusted);
        QFETCH(const bool, ask);
        QFETCH(const QString, expected);

        QVERIFY(serve(certificate));
        const bool secured = security == QLatin1String("SSL/TLS");
        const quint16 port = secured ? m_server->tlsPort() : m_server->port();
        CertificateTrust trust;
        trust.handBackSelfSigned = ask;
        if (!trusted.isEmpty())
            trust.pins.trust(m_server->host(), port,
                             m_certificates.certificate(trusted).digest(QCryptographicHash::Sha256));

        World w(*m_server, security, port, m_certificates.authority());
        const CheckResult result = w.run(trust);

        if (expected.isEmpty()) {
            QVERIFY2(w.boxes.boxes.isEmpty(), qPrintable(w.boxes.boxes.value(0).text));
            QVERIFY(!result.certificateOffer);
            QCOMPARE(w.check.lastMailCount(), 2);
            QCOMPARE(m_server->sessions(), (QList<QStringList>{{QStringLiteral("STAT"), QStringLiteral("UIDL"), QStringLiteral("QUIT")}}));
            return;
        }
        QCOMPARE(m_server->logonCount(), 0);
        QCOMPARE(w.check.lastMailCount(), 0);
        if (expected == QLatin1String("offered")) {
            // Handed back, not reported: the caller asks.
            QVERIFY2(w.boxes.boxes.isEmpty(), qPrintable(w.boxes.boxes.value(0).text));
            QVERIFY(result.certificateOffer);
            const CertificateOffer &offer = *result.certificateOffer;
            const QSslCertificate presented = m_certificates.certificate(certificate);
            QCOMPARE(offer.host, m_server->host());
            QCOMPARE(offer.port, port);
            QCOMPARE(offer.sha256, presented.digest(QCryptographicHash::Sha256));
            QCOMPARE(offer.issuer, presented.issuerDisplayName());
            QCOMPARE(offer.subject, presented.subjectDisplayName());
            QCOMPARE(offer.validFrom, presented.effectiveDate());
            QCOMPARE(offer.validUntil, presented.expiryDate());
            QCOMPARE(offer.trustedBefore, trust.pins.pin(m_server->host(), port));
            QVERIFY(offer.reason.contains(QLatin1String("it is self-signed")));
            return;
        }
        QVERIFY(!result.certificateOffer);
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes[0].text, expected);
    }

    void refusedCertificates_data()
    {
        QTest::addColumn<QString>("certificate"); // what the server presents
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("trusted");     // what the user trusted for the server, "" nothing
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("trustable");
        QTest::addColumn<bool>("changed");

        QTest::newRow("POP3S, self-signed") << "selfsigned" << "SSL/TLS" << "" << "it is self-signed" << true << false;
        QTest::newRow("STARTTLS, self-signed, another one trusted")
            << "selfsigned2" << "STARTTLS" << "selfsigned" << "it was issued for another name and it is self-signed"
            << true << true;
        QTest::newRow("POP3S, expired") << "expired" << "SSL/TLS" << "" << "it has expired" << false << false;
        QTest::newRow("STARTTLS, unknown authority, the one trusted")
            << "unknown" << "STARTTLS" << "unknown" << "it is not signed by a known authority" << false << false;
    }

    // A certificate refused comes back as a refusal of its own kind, with the
    // certificate, its reason and what the user may do about it, before
    // anything but STLS was sent.
    void refusedCertificates()
    {
        QFETCH(const QString, certificate);
        QFETCH(const QString, security);
        QFETCH(const QString, trusted);
        QFETCH(const QString, reason);
        QFETCH(const bool, trustable);
        QFETCH(const bool, changed);
        QVERIFY(serve(certificate));
        const bool secured = security == QLatin1String("SSL/TLS");
        TlsOptions tls{m_certificates.authority()};
        if (!trusted.isEmpty())
            tls.trustedCertificate = m_certificates.certificate(trusted).digest(QCryptographicHash::Sha256);
        TestWorld world;

        const OpenedConnection opened = OpenedConnection::open(
            m_server->host(), secured ? m_server->tlsPort() : m_server->port(), world.timings,
            secured ? ConnectionSecurity::SslTls : ConnectionSecurity::StartTls, tls);
        QVERIFY(!opened.connection);
        QCOMPARE(opened.refusal->kind, Pop3Refusal::Kind::CertificateRefused);
        QCOMPARE(opened.refusal->host, m_server->host());
        QVERIFY(!opened.refusal->description.isEmpty());
        QVERIFY(opened.refusal->certificate);
        const Pop3Refusal::Certificate &refused = *opened.refusal->certificate;
        QCOMPARE(refused.certificate, m_certificates.certificate(certificate));
        QCOMPARE(refused.reason, reason);
        QCOMPARE(refused.trustable, trustable);
        QCOMPARE(refused.changed, changed);
        QCOMPARE(m_server->logonCount(), 0);
    }

private:
    // One server for every row of the tables, given each row's certificate on its ports.
    bool serve(const QString &certificate)
    {
        if (m_server) {
            if (!m_server->replaceCertificate(m_certificates, certificate)) {
                qWarning().noquote() << m_server->error();
                return false;
            }
            m_server->clearRecord();
            return true;
        }
        m_server = std::make_unique<DovecotServer>(m_certificates, certificate);
        const QList<QByteArray> messages{TestMessage().subject(QStringLiteral("1")),
                                         TestMessage().subject(QStringLiteral("2"))};
        if (!m_server->addMessages(messages) || !m_server->start()) {
            qWarning().noquote() << m_server->error();
            return false;
        }
        m_server->clearRecord();
        return true;
    }

    TestCertificates m_certificates;
    std::unique_ptr<DovecotServer> m_server;
};

QTEST_GUILESS_MAIN(tst_MailTls)
#include "tst_mail_tls.moc"
