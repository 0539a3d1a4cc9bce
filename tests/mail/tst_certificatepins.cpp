// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The store of certificates the user trusted: what is saved reads back the
// same, in a file only its owner may read or write; a line that is not a pin
// costs that line alone, and a file that cannot be read is never written over.

#include "CertificatePins.h"
#include "SettingsStore.h"
#include "TestHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <unistd.h>

namespace {

QByteArray digestOf(const char *seed)
{
    return QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QRegularExpression kUnreadable(QStringLiteral("^The trusted certificates in .* could not be read \\(.*\\); "
                                                    "no self-signed certificate is trusted, and the file is left as "
                                                    "it is$"));
const QRegularExpression kNotSaved(QStringLiteral("^The trusted certificates are not saved: .* could not be read "
                                                  "\\(.*\\) and is left as it is$"));

} // namespace

class tst_CertificatePins final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip()
    {
        TestHome home;
        CertificatePins pins;
        pins.trust(QStringLiteral("Mail.Example.org"), 995, digestOf("one"));
        pins.trust(QStringLiteral("mail.example.org"), 110, digestOf("two"));
        pins.trust(QStringLiteral("::1"), 995, digestOf("three"));
        pins.trust(QStringLiteral("odd host%name"), 995, digestOf("four"));
        // Trusting again replaces.
        pins.trust(QStringLiteral("::1"), 995, digestOf("five"));

        CertificatePinStore store;
        QCOMPARE(store.path(), SettingsStore::folderPath() + QStringLiteral("/Trusted Certificates"));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QCOMPARE(store.save(pins), QString());
        QCOMPARE(QFileInfo(store.path()).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        const CertificatePins loaded = store.load();
        QCOMPARE(loaded, pins);
        QCOMPARE(loaded.size(), 4);
        // Host names are compared without regard to letter case; ports are part of the server.
        QCOMPARE(loaded.pin(QStringLiteral("MAIL.example.ORG"), 995), digestOf("one"));
        QCOMPARE(loaded.pin(QStringLiteral("mail.example.org"), 110), digestOf("two"));
        QCOMPARE(loaded.pin(QStringLiteral("::1"), 995), digestOf("five"));
        QCOMPARE(loaded.pin(QStringLiteral("odd host%name"), 995), digestOf("four"));
        QVERIFY(loaded.pin(QStringLiteral("mail.example.org"), 996).isEmpty());
        QVERIFY(loaded.pin(QStringLiteral("other.example.org"), 995).isEmpty());

        // Fingerprints are written as browsers show them.
        QFile file(store.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("mail.example.org 995 " + fingerprintText(digestOf("one")).toLatin1() + "\n"));
        QCOMPARE(fingerprintText(QByteArray::fromHex("00ab10ff")), QStringLiteral("00:AB:10:FF"));
    }

    void noFileIsNoPins()
    {
        TestHome home;
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QVERIFY(CertificatePinStore().load().isEmpty());
    }

    void aBadLineCostsOnlyThatLine_data()
    {
        const QByteArray good = "host 995 " + fingerprintText(digestOf("three")).toLatin1();
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("words") << QByteArray("this is no list of certificates");
        QTest::newRow("no fingerprint") << QByteArray("host 995");
        QTest::newRow("fingerprint too short") << QByteArray("host 995 AB:CD:EF");
        QTest::newRow("fingerprint not hex") << QByteArray(good).replace("995 ", "995 Z");
        QTest::newRow("fingerprint without colons") << "host 995 " + digestOf("three").toHex();
        QTest::newRow("port 0") << QByteArray(good).replace(" 995 ", " 0 ");
        QTest::newRow("port too large") << QByteArray(good).replace(" 995 ", " 65536 ");
        QTest::newRow("signed port") << QByteArray(good).replace(" 995 ", " +995 ");
        QTest::newRow("a field too many") << good + " more";
        QTest::newRow("binary") << QByteArray("\x00\xff\x01 \x02 \x03", 7);
    }

    // The pins around a line that is not one are read; the log names the
    // line by its number, never by what it holds.
    void aBadLineCostsOnlyThatLine()
    {
        QFETCH(QByteArray, line);
        TestHome home;
        CertificatePinStore store;
        QVERIFY(writeFile(store.path(), "# trusted\nfirst 995 " + fingerprintText(digestOf("one")).toLatin1() + "\n"
                                            + line + "\nsecond 110 " + fingerprintText(digestOf("two")).toLatin1()
                                            + "\n"));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Line 3 of the trusted certificates in %1 is not "
                                                                     "\"host port fingerprint\"; it is left out")
                                                          .arg(store.path())));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        CertificatePins pins = store.load();
        QCOMPARE(pins.size(), 2);
        QCOMPARE(pins.pin(QStringLiteral("first"), 995), digestOf("one"));
        QCOMPARE(pins.pin(QStringLiteral("second"), 110), digestOf("two"));

        // The file was read: trusting one more keeps the other two.
        pins.trust(QStringLiteral("third"), 995, digestOf("three"));
        QCOMPARE(store.save(pins), QString());
        QCOMPARE(store.load(), pins);
    }

    void aFileOfJunkIsCountedNotListed()
    {
        TestHome home;
        CertificatePinStore store;
        QByteArray junk;
        for (int n = 0; n < 25; ++n)
            junk += "junk\n";
        QVERIFY(writeFile(store.path(), junk));
        for (int n = 1; n <= 10; ++n)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Line %1 of the trusted certificates in %2 is "
                                                                         "not \"host port fingerprint\"; it is left out")
                                                              .arg(n)
                                                              .arg(store.path())));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("15 more lines of the trusted certificates in %1 are left out")
                                            .arg(store.path())));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QVERIFY(store.load().isEmpty());
    }

    void unreadableFileIsNeverWrittenOver_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("larger than any file of pins") << QStringLiteral("large");
        QTest::newRow("a link to nowhere") << QStringLiteral("link");
        QTest::newRow("no permission to read") << QStringLiteral("mode");
    }

    // Pins that could not be read are still the user's: trusting another
    // certificate does not replace them with that one alone.
    void unreadableFileIsNeverWrittenOver()
    {
        QFETCH(QString, how);
        TestHome home;
        CertificatePinStore store;
        const QByteArray pinLine = "host 995 " + fingerprintText(digestOf("one")).toLatin1() + "\n";
        if (how == QLatin1String("large")) {
            QVERIFY(writeFile(store.path(), pinLine + QByteArray(2 * 1024 * 1024, '#')));
        } else if (how == QLatin1String("link")) {
            QDir().mkpath(SettingsStore::folderPath());
            QVERIFY(QFile::link(home.path() + QStringLiteral("/not mounted/Trusted Certificates"), store.path()));
        } else {
            if (geteuid() == 0)
                QSKIP("root reads a file whatever its mode");
            QVERIFY(writeFile(store.path(), pinLine));
            QVERIFY(QFile::setPermissions(store.path(), QFile::WriteOwner));
        }
        const auto bytesAt = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        };
        const QByteArray before = bytesAt(store.path());
        const QFileInfo infoBefore(store.path());

        QTest::ignoreMessage(QtWarningMsg, kUnreadable);
        QVERIFY(store.load().isEmpty());

        CertificatePins pins;
        pins.trust(QStringLiteral("other"), 995, digestOf("two"));
        QTest::ignoreMessage(QtWarningMsg, kNotSaved);
        const QString why = store.save(pins);
        QVERIFY2(why.startsWith(store.path() + QStringLiteral(" could not be read (")), qPrintable(why));
        QVERIFY2(why.endsWith(QStringLiteral(") and is left as it is")), qPrintable(why));
        QCOMPARE(QFileInfo(store.path()).isSymLink(), infoBefore.isSymLink());
        QCOMPARE(bytesAt(store.path()), before);
    }
    void commentsAndBlankLinesAreRead()
    {
        TestHome home;
        CertificatePinStore store;
        QVERIFY(writeFile(store.path(), "# a comment\r\n\r\n  host  995  " + fingerprintText(digestOf("one")).toLatin1()
                                            + "  \r\n"));
        QCOMPARE(store.load().pin(QStringLiteral("host"), 995), digestOf("one"));
    }

    void saveThatCannotWriteSaysWhy()
    {
        TestHome home;
        // The folder's place is taken by a file.
        QVERIFY(writeFile(home.path() + QStringLiteral("/blocked"), "x"));
        CertificatePinStore store(home.path() + QStringLiteral("/blocked/Trusted Certificates"));
        CertificatePins pins;
        pins.trust(QStringLiteral("host"), 995, digestOf("one"));
        QVERIFY(!store.save(pins).isEmpty());
        QVERIFY(store.load().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_CertificatePins)
#include "tst_certificatepins.moc"
