// The check cycle over TLS against a real Dovecot, with certificates made for
// this run by openssl: POP3S and STARTTLS count the mailbox; a certificate for
// another name, an expired one, one from an unknown authority and a self-signed
// one end the check before logging on, each with its reason in the box.

#include "DovecotServer.h"
#include "MailCheck.h"
#include "Notice.h"
#include "RecordingSeams.h"
#include "TestMessage.h"
#include "TestWorld.h"

#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A certificate authority and the server certificates it and others sign.
class Certificates
{
public:
    bool make()
    {
        const QString caConfig = QStringLiteral("[ca]\ndefault_ca=c\n[c]\ndatabase=db/index.txt\nnew_certs_dir=db\n"
                                                "serial=db/serial\ndefault_md=sha256\npolicy=p\n"
                                                "copy_extensions=copy\n[p]\ncommonName=supplied\n");
        return m_dir.isValid() && QDir(m_dir.path()).mkpath(QStringLiteral("db"))
            && write(QStringLiteral("db/index.txt"), {}) && write(QStringLiteral("db/serial"), "01\n")
            && write(QStringLiteral("ca.cnf"), caConfig.toUtf8())
            && authority(QStringLiteral("ca")) && authority(QStringLiteral("stranger"))
            && server(QStringLiteral("good"), QStringLiteral("ca"), QStringLiteral("IP:127.0.0.1,DNS:localhost"))
            && server(QStringLiteral("othername"), QStringLiteral("ca"), QStringLiteral("DNS:other.example.org"))
            && server(QStringLiteral("unknown"), QStringLiteral("stranger"), QStringLiteral("IP:127.0.0.1"))
            && server(QStringLiteral("expired"), QStringLiteral("ca"), QStringLiteral("IP:127.0.0.1"), true)
            && openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey(QStringLiteral("selfsigned"))
                       + QStringList{QStringLiteral("-out"), QStringLiteral("selfsigned.pem"), QStringLiteral("-days"),
                                     QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                     QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QList<QSslCertificate> authority() const { return QSslCertificate::fromPath(path(QStringLiteral("ca.pem"))); }
    QString error;

private:
    bool write(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    bool openssl(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
            process.kill();
            error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    }

    static QStringList newKey(const QString &name)
    {
        return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                name + QStringLiteral(".key")};
    }

    bool authority(const QString &name)
    {
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey(name)
                       + QStringList{QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                                     QStringLiteral("2"), QStringLiteral("-subj"),
                                     QStringLiteral("/CN=Korvelle test authority ") + name});
    }

    bool server(const QString &name, const QString &ca, const QString &altNames, bool expired = false)
    {
        if (!write(name + QStringLiteral(".ext"), ("subjectAltName=" + altNames + "\n").toUtf8())
            || !openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + newKey(name)
                        + QStringList{QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                                      QStringLiteral("/CN=") + altNames.section(QLatin1Char(','), 0, 0).mid(3)}))
            return false;
        if (expired)
            // A validity wholly in the past, which only "openssl ca" can set in this openssl.
            return openssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
                            QStringLiteral("ca.cnf"), QStringLiteral("-cert"), ca + QStringLiteral(".pem"),
                            QStringLiteral("-keyfile"), ca + QStringLiteral(".key"), QStringLiteral("-in"),
                            name + QStringLiteral(".csr"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                            QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
                            QStringLiteral("20200102000000Z"), QStringLiteral("-extfile"),
                            name + QStringLiteral(".ext")});
        return openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        name + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
                        QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-set_serial"),
                        QString::number(++m_serial), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-extfile"), name + QStringLiteral(".ext"), QStringLiteral("-out"),
                        name + QStringLiteral(".pem")});
    }

    QTemporaryDir m_dir;
    int m_serial = 100;
};

struct World : TestWorld
{
    World(const DovecotServer &server, const QString &security, quint16 port, const QList<QSslCertificate> &ca)
    {
        settings.EmailHost = server.host();
        settings.EmailUserID = server.user();
        settings.EmailPassword = server.password();
        settings.Security = security;
        check.setPort(port);
        check.setTlsOptions(TlsOptions{ca});
    }

    void run() { check.CheckMailbox(settings, ModemPort{1, QStringLiteral("/dev/ttyS0")}); }

    BoxReporter reporter{boxes};
    RecordingDialUp dialUp{events};
    RecordingPager pager{events};
    MailCheck check{reporter, dialUp, pager, timings};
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

        DovecotServer::Options options;
        options.tlsCertificate = m_certificates.path(certificate + QStringLiteral(".pem"));
        options.tlsKey = m_certificates.path(certificate + QStringLiteral(".key"));
        DovecotServer server(options);
        QVERIFY(server.addMessages({TestMessage().from(QStringLiteral("a@example.org")).subject(QStringLiteral("1")),
                                    TestMessage().from(QStringLiteral("b@example.org")).subject(QStringLiteral("2"))}));
        QVERIFY2(server.start(), qPrintable(server.error()));

        World w(server, security, secured ? server.tlsPort() : server.port(), m_certificates.authority());
        w.run();

        if (reason.isEmpty()) {
            QVERIFY2(w.boxes.boxes.isEmpty(), qPrintable(w.boxes.boxes.value(0).text));
            QCOMPARE(w.check.lastMailCount(), 2);
            QCOMPARE(server.sessions(), (QList<QStringList>{{QStringLiteral("STAT"), QStringLiteral("QUIT")}}));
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

private:
    Certificates m_certificates;
};

QTEST_GUILESS_MAIN(tst_MailTls)
#include "tst_mail_tls.moc"
