// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Trusting a self-signed certificate through the program itself, against a
// real Dovecot serving certificates made for this run: Check My Mailbox Now
// asks (host, fingerprint, issuer, dates), Yes stores the certificate beside
// the settings and the check logs on, and later timed checks accept it
// without asking; a changed certificate is refused; a file of pins that could
// not be read is left alone; a timed check never asks; No stores nothing.

#include "CertificatePins.h"
#include "DovecotServer.h"
#include "ProgramWorld.h"
#include "SettingsStore.h"
#include "TestCertificates.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSslCertificate>
#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");

// The program with settings for the server's POP3S port stored, started as at login.
struct World : ProgramWorld
{
    explicit World(const DovecotServer &server) : m_port(server.tlsPort())
    {
        ProgramSettingRecord stored = completeSettings();
        stored.EmailHost = server.host();
        stored.EmailUserID = server.user();
        stored.EmailPassword = server.password();
        stored.Security = QStringLiteral("SSL/TLS");
        storeValues(storedForm(stored));
    }

    // One program at a time, over what is stored now.
    void start() { ProgramWorld::start({.mailPort = m_port}); }

    // Opens the settings window, as a double-click on the icon does, and
    // presses Check My Mailbox Now.
    void checkNow()
    {
        program->ProcMsg();
        program->mainWindow().controls().cmdCheckNewMail->click();
    }

    static QString pinFile() { return SettingsStore::folderPath() + QStringLiteral("/Trusted Certificates"); }
    static QByteArray pinFileBytes()
    {
        QFile file(pinFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    quint16 m_port;
};

// Worked out here from the certificate itself, not by the program's helpers.
QString fingerprintOf(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString utc(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

} // namespace

class tst_TrustCertificate final : public QObject
{
    Q_OBJECT

private:
    TestCertificates m_certificates;
    std::unique_ptr<DovecotServer> m_server;
    QString m_serving;

    // Has the server present the named certificate on its ports.
    bool serve(const QString &name)
    {
        if (m_serving == name)
            return true;
        if (!m_server->replaceCertificate(m_certificates, name)) {
            qWarning("%s", qPrintable(m_server->error()));
            return false;
        }
        m_serving = name;
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error));
        m_server = std::make_unique<DovecotServer>(m_certificates, QStringLiteral("selfsigned"));
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        m_serving = QStringLiteral("selfsigned");
    }

    void init() { m_server->clearRecord(); }

    void checkNowAsksAndYesTrustsForLaterChecks()
    {
        QVERIFY(serve(QStringLiteral("selfsigned")));
        World w(*m_server);
        w.start();
        w.checkNow();

        QCOMPARE(w.boxes.boxes.size(), 1);
        const auto &question = w.boxes.boxes[0];
        const QSslCertificate certificate = m_certificates.certificate(QStringLiteral("selfsigned"));
        QCOMPARE(question.buttons, BoxButtons::YesNo);
        QCOMPARE(question.icon, BoxIcon::Question);
        QCOMPARE(question.title, kTitle);
        const QString server = QStringLiteral("127.0.0.1, port %1").arg(m_server->tlsPort());
        QVERIFY2(question.text.startsWith(QStringLiteral("The certificate of ") + server
                                          + QStringLiteral(" could not be trusted: it is self-signed.\r\n")),
                 qPrintable(question.text));
        QVERIFY(question.text.contains(QStringLiteral("SHA-256 fingerprint:\r\n") + fingerprintOf(certificate)));
        QVERIFY(question.text.contains(QStringLiteral("Issued by: ") + certificate.issuerDisplayName() + "\r\n"));
        QCOMPARE(certificate.issuerDisplayName(), QStringLiteral("127.0.0.1"));
        QVERIFY(question.text.contains(QStringLiteral("Valid from: ") + utc(certificate.effectiveDate()) + "\r\n"));
        QVERIFY(question.text.contains(QStringLiteral("Valid until: ") + utc(certificate.expiryDate()) + "\r\n"));
        QVERIFY(question.text.contains(QStringLiteral("Trust this one certificate for ") + server));

        // Yes: stored beside the settings, for the owner only, and the check went on.
        QVERIFY(QFileInfo::exists(World::pinFile()));
        QCOMPARE(QFileInfo(World::pinFile()).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QVERIFY(World::pinFileBytes().contains(fingerprintOf(certificate).toLatin1()));
        QCOMPARE(m_server->logonCount(), 1);
        QCOMPARE(m_server->sessions(), (QList<QStringList>{{QStringLiteral("STAT"), QStringLiteral("QUIT")}}));
        QVERIFY(w.program->mainWindow().isEnabled());

        // A timed check accepts it without asking, and so does the next run of the program.
        m_server->clearRecord();
        w.program->CheckMailbox();
        w.start();
        w.program->CheckMailbox();
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(m_server->logonCount(), 2);
    }

    void changedCertificateIsRefused()
    {
        QVERIFY(serve(QStringLiteral("selfsigned2")));
        World w(*m_server);
        CertificatePins trusted;
        const QSslCertificate before = m_certificates.certificate(QStringLiteral("selfsigned"));
        trusted.trust(m_server->host(), m_server->tlsPort(), before.digest(QCryptographicHash::Sha256));
        QCOMPARE(CertificatePinStore().save(trusted), QString());
        const QByteArray stored = World::pinFileBytes();
        w.start();

        // Timed: refused, saying that it changed.
        w.program->CheckMailbox();
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes[0].buttons, BoxButtons::Ok);
        QCOMPARE(w.boxes.boxes[0].text,
                 QStringLiteral("The certificate of 127.0.0.1 has changed since it was trusted, and the new one could "
                                "not be trusted: it was issued for another name and it is self-signed.\r\n"
                                "Please check the mail server."));

        // Check Now: self-signed itself, so offered again, as a change; No refuses it.
        w.boxes.answers = {BoxAnswer::No};
        w.checkNow();
        QCOMPARE(w.boxes.boxes.size(), 2);
        const auto &question = w.boxes.boxes[1];
        QCOMPARE(question.buttons, BoxButtons::YesNo);
        QCOMPARE(question.icon, BoxIcon::Exclamation);
        QVERIFY2(question.text.startsWith(QStringLiteral("The certificate of 127.0.0.1, port %1 has changed since it "
                                                         "was trusted")
                                              .arg(m_server->tlsPort())),
                 qPrintable(question.text));
        QVERIFY(question.text.contains(fingerprintOf(m_certificates.certificate(QStringLiteral("selfsigned2")))));
        QVERIFY(question.text.contains(QStringLiteral("Trusted until now:\r\n") + fingerprintOf(before)));

        QCOMPARE(World::pinFileBytes(), stored);
        QCOMPARE(w.program->certificatePins(), trusted);
        QCOMPARE(m_server->logonCount(), 0);
    }

    // A file of pins that could not be read at start is never replaced by
    // the one certificate trusted since; the user is told it was not stored.
    void pinsThatCouldNotBeReadAreNotWrittenOver()
    {
        QVERIFY(serve(QStringLiteral("selfsigned")));
        World w(*m_server);
        QDir().mkpath(SettingsStore::folderPath());
        QFile file(World::pinFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray stored = "other.example.org 995 "
            + QByteArray(32, '\x11').toHex(':').toUpper() + "\n" + QByteArray(2 * 1024 * 1024, '#');
        QCOMPARE(file.write(stored), stored.size());
        file.close();
        w.start();
        w.checkNow();

        QCOMPARE(w.boxes.boxes.size(), 2);
        QCOMPARE(w.boxes.boxes[0].buttons, BoxButtons::YesNo);
        QCOMPARE(w.boxes.boxes[1].text,
                 QStringLiteral("The certificate of 127.0.0.1 is trusted until the program ends, but it could not be "
                                "stored: %1 could not be read (it is larger than 1048576 bytes) and is left as it is.")
                     .arg(World::pinFile()));
        QCOMPARE(w.boxes.boxes[1].icon, BoxIcon::Exclamation);
        QCOMPARE(World::pinFileBytes(), stored);
        // Trusted for this run all the same: the check went on.
        QCOMPARE(m_server->logonCount(), 1);
    }

    void timedCheckNeverAsks()
    {
        QVERIFY(serve(QStringLiteral("selfsigned")));
        World w(*m_server);
        w.start();
        w.program->CheckMailbox();

        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes[0].buttons, BoxButtons::Ok);
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("The certificate of 127.0.0.1 could not be trusted: it is "
                                                       "self-signed.\r\nPlease check the mail server."));
        QVERIFY(!QFileInfo::exists(World::pinFile()));
        QCOMPARE(m_server->logonCount(), 0);
    }

    void noStoresNothing()
    {
        QVERIFY(serve(QStringLiteral("selfsigned")));
        World w(*m_server);
        w.start();
        w.boxes.answers = {BoxAnswer::No};
        w.checkNow();

        // The question alone: the user has just refused.
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes[0].buttons, BoxButtons::YesNo);
        QVERIFY(!QFileInfo::exists(World::pinFile()));
        QVERIFY(w.program->certificatePins().isEmpty());
        QCOMPARE(m_server->logonCount(), 0);
        QVERIFY(w.program->mainWindow().isEnabled());
    }
};

QTEST_MAIN(tst_TrustCertificate)
#include "tst_TrustCertificate.moc"
