// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>

// Certificates made for one test run by openssl, in a temporary folder: each
// name has name.pem and name.key.
//   good        signed by the test authority "ca", for 127.0.0.1 and localhost
//   othername   signed by "ca", for other.example.org only
//   unknown     signed by "stranger", an authority nobody trusts
//   expired     signed by "ca", valid only in 2020
//   selfsigned  self-signed, for 127.0.0.1
//   selfsigned2 another self-signed one, for localhost only (so from
//               127.0.0.1 it is also issued for another name)
class TestCertificates
{
public:
    // The chain stops at the first step that fails, and its order matters: the db files and ca.cnf
    // must exist before "expired" is signed, and each authority before the certificates it signs.
    bool make()
    {
        // Read only by "openssl ca", which signs the expired certificate. The relative paths work
        // because openssl() runs in the temporary folder.
        const QString caConfig = QStringLiteral("[ca]\ndefault_ca=c\n[c]\ndatabase=db/index.txt\nnew_certs_dir=db\n"
                                                "serial=db/serial\ndefault_md=sha256\npolicy=p\n"
                                                "copy_extensions=copy\n[p]\ncommonName=supplied\n");
        // "openssl ca" expects its database and serial files to exist: the empty index means that
        // nothing has been issued yet, and 01 is the first number it will use.
        return m_dir.isValid() && QDir(m_dir.path()).mkpath(QStringLiteral("db"))
            && write(QStringLiteral("db/index.txt"), {}) && write(QStringLiteral("db/serial"), "01\n")
            && write(QStringLiteral("ca.cnf"), caConfig.toUtf8())
            && authority(QStringLiteral("ca")) && authority(QStringLiteral("stranger"))
            && server(QStringLiteral("good"), QStringLiteral("ca"), QStringLiteral("IP:127.0.0.1,DNS:localhost"))
            && server(QStringLiteral("othername"), QStringLiteral("ca"), QStringLiteral("DNS:other.example.org"))
            && server(QStringLiteral("unknown"), QStringLiteral("stranger"), QStringLiteral("IP:127.0.0.1"))
            && server(QStringLiteral("expired"), QStringLiteral("ca"), QStringLiteral("IP:127.0.0.1"), true)
            && selfSigned(QStringLiteral("selfsigned"), QStringLiteral("127.0.0.1"), QStringLiteral("IP:127.0.0.1"))
            && selfSigned(QStringLiteral("selfsigned2"), QStringLiteral("localhost"), QStringLiteral("DNS:localhost"));
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Returns the certificate of "ca" alone, so a client that trusts just this list rejects what
    // "stranger" signed. The private overload with a name is the one that creates an authority.
    QList<QSslCertificate> authority() const { return QSslCertificate::fromPath(path(QStringLiteral("ca.pem"))); }
    QSslCertificate certificate(const QString &name) const
    {
        // A missing or unreadable file gives an empty list, and value(0) then a null certificate.
        return QSslCertificate::fromPath(path(name + QStringLiteral(".pem"))).value(0);
    }
    // Set by openssl() to the failed command line and its output; a failed write() leaves it as it
    // was.
    QString error;

private:
    bool write(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        // Comparing the count catches a short write as well as the -1 of an error. Empty bytes
        // pass as 0 == 0 and leave an empty file, as db/index.txt needs.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    bool openssl(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        // openssl reports its errors on standard error; merged, they are part of what readAll()
        // puts into the message below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        // The wait also fails when openssl cannot be started or takes over 30 seconds. kill() ends
        // one that is still running and does nothing to one that has ended.
        if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
            process.kill();
            error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    }

    // Arguments for "openssl req" that make a new P-256 key along with the certificate or request
    // and store it as name.key. -nodes leaves the key unencrypted, so no passphrase is asked for,
    // here or when the key is used to sign.
    static QStringList newKey(const QString &name)
    {
        return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                name + QStringLiteral(".key")};
    }

    // No separate signing step follows here, so the alternative names go in directly with -addext
    // instead of through an .ext file.
    bool selfSigned(const QString &name, const QString &commonName, const QString &altNames)
    {
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey(name)
                       + QStringList{QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                                     QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                                     QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + altNames});
    }

    // The name ends the subject, so the two authorities have different subjects, "Korvelle test
    // authority ca" and "Korvelle test authority stranger", and an issuer is not mistaken for the
    // other.
    bool authority(const QString &name)
    {
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey(name)
                       + QStringList{QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                                     QStringLiteral("2"), QStringLiteral("-subj"),
                                     QStringLiteral("/CN=Korvelle test authority ") + name});
    }

    // Works in three steps: the .ext file, then a key with its signing request, then the signature
    // of the authority. Both ways of signing take the alternative names from the .ext file, as the
    // request carries none.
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
        // "openssl x509" gets its serial from here: 101 for "good", 102 for "othername", 103 for
        // "unknown". The expired certificate does not pass this way and takes its number from
        // db/serial.
        return openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        name + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
                        QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-set_serial"),
                        QString::number(++m_serial), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-extfile"), name + QStringLiteral(".ext"), QStringLiteral("-out"),
                        name + QStringLiteral(".pem")});
    }

    // The folder is deleted with this object, so it must outlive every use of the paths it hands
    // out.
    QTemporaryDir m_dir;
    // Raised before each use, because certificates of one authority are told apart by their serial
    // numbers.
    int m_serial = 100;
};
