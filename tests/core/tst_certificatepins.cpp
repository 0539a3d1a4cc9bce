// The store of certificates the user trusted: what is saved reads back the
// same, in a file only its owner may read or write; a file that holds
// anything else is a logged line and no pins, never a failure.

#include "CertificatePins.h"
#include "SettingsStore.h"
#include "TestHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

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
                                                    "no self-signed certificate is trusted$"));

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

        const CertificatePinStore store;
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

    void unreadableFileIsNoPins_data()
    {
        const QByteArray good = "host 995 " + fingerprintText(digestOf("one")).toLatin1() + "\n";
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("words") << QByteArray("this is no list of certificates\n");
        QTest::newRow("a good line and a bad one") << good + "host 995\n";
        QTest::newRow("fingerprint too short") << QByteArray("host 995 AB:CD:EF\n");
        QTest::newRow("fingerprint not hex") << QByteArray(good).replace("995 ", "995 Z");
        QTest::newRow("fingerprint without colons") << "host 995 " + digestOf("one").toHex() + "\n";
        QTest::newRow("port 0") << QByteArray(good).replace(" 995 ", " 0 ");
        QTest::newRow("port too large") << QByteArray(good).replace(" 995 ", " 65536 ");
        QTest::newRow("signed port") << QByteArray(good).replace(" 995 ", " +995 ");
        QTest::newRow("a field too many") << QByteArray(good).replace("\n", " more\n");
        QTest::newRow("binary") << QByteArray("\x00\xff\x01 \x02 \x03\n", 8);
        QTest::newRow("too large") << good + QByteArray(2 * 1024 * 1024, '#');
    }

    void unreadableFileIsNoPins()
    {
        QFETCH(QByteArray, bytes);
        TestHome home;
        const CertificatePinStore store;
        QVERIFY(writeFile(store.path(), bytes));
        QTest::ignoreMessage(QtWarningMsg, kUnreadable);
        QVERIFY(store.load().isEmpty());

        // Trusting afterwards replaces what could not be read.
        CertificatePins pins;
        pins.trust(QStringLiteral("host"), 995, digestOf("one"));
        QCOMPARE(store.save(pins), QString());
        QCOMPARE(store.load(), pins);
    }

    void commentsAndBlankLinesAreRead()
    {
        TestHome home;
        const CertificatePinStore store;
        QVERIFY(writeFile(store.path(), "# a comment\r\n\r\n  host  995  " + fingerprintText(digestOf("one")).toLatin1()
                                            + "  \r\n"));
        QCOMPARE(store.load().pin(QStringLiteral("host"), 995), digestOf("one"));
    }

    void saveThatCannotWriteSaysWhy()
    {
        TestHome home;
        // The folder's place is taken by a file.
        QVERIFY(writeFile(home.path() + QStringLiteral("/blocked"), "x"));
        const CertificatePinStore store(home.path() + QStringLiteral("/blocked/Trusted Certificates"));
        CertificatePins pins;
        pins.trust(QStringLiteral("host"), 995, digestOf("one"));
        QVERIFY(!store.save(pins).isEmpty());
        QVERIFY(store.load().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_CertificatePins)
#include "tst_certificatepins.moc"
