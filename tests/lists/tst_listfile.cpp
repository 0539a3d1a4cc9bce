// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Failure.h"
#include "ListFile.h"
#include "SettingsStore.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot open)";
    return file.readAll();
}

} // namespace

class tst_ListFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLines_data();
    void readsLines();
    void latin1ListIsLogged();
    void livesInTheSettingsFolder_data();
    void livesInTheSettingsFolder();
    void writesCrLfAfterEachEntry_data();
    void writesCrLfAfterEachEntry();
    void failedWriteLeavesThePreviousFile();
    void unreadableFileRaisesWithNothingRead();
};

void tst_ListFile::readsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("CR LF, empty line kept") << QByteArray("b\r\n\r\nA\r\n") << QStringList{"b", "", "A"};
    QTest::newRow("lone LF") << QByteArray("b\n\nA\n") << QStringList{"b", "", "A"};
    QTest::newRow("lone CR") << QByteArray("b\r\rA\r") << QStringList{"b", "", "A"};
    QTest::newRow("mixed line ends") << QByteArray("one\r\ntwo\nthree\rfour\r\n")
                                     << QStringList{"one", "two", "three", "four"};
    QTest::newRow("last line without line end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("final line end adds nothing") << QByteArray("a\r\n") << QStringList{"a"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("spaces belong to the entry") << QByteArray("  x \r\n") << QStringList{"  x "};
    QTest::newRow("the same line twice") << QByteArray("same\r\nsame\r\n") << QStringList{"same", "same"};
    QTest::newRow("UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\n\xC3\x89" "cole\r\n")
                           << QStringList{QStringLiteral("Grüße"), QStringLiteral("École")};
    QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBF" "first\r\nsecond\r\n")
                                             << QStringList{"first", "second"};
    QTest::newRow("not UTF-8: read as Latin-1") << QByteArray("Gr\xFC\xDF" "e\r\nok\r\n")
                                                << QStringList{QStringLiteral("Grüße"), "ok"};
}

void tst_ListFile::readsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    TestHome home;
    writeBytes(ListFile::listPath(ListFile::senderList()), bytes);

    QVERIFY(ListFile::listExists(ListFile::senderList()));
    QStringList read{"kept"};
    ListFile::readList(ListFile::senderList(), read);
    QCOMPARE(read, QStringList{"kept"} + entries);
    QCOMPARE(ListFile::entriesFromBytes(bytes), entries);
}

void tst_ListFile::latin1ListIsLogged()
{
    TestHome home;
    const QString path = ListFile::listPath(ListFile::subjectList());
    writeBytes(path, "\xE9t\xE9\r\n");

    QTest::ignoreMessage(QtInfoMsg, qPrintable(path + QStringLiteral(" is not UTF-8; read as Latin-1")));
    QStringList entries;
    ListFile::readList(ListFile::subjectList(), entries);
    QCOMPARE(entries, QStringList{QStringLiteral("été")});
}

void tst_ListFile::livesInTheSettingsFolder_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("sender") << ListFile::senderList() << "Sender.dat";
    QTest::newRow("subject") << ListFile::subjectList() << "Subject.dat";
    QTest::newRow("VIP senders") << ListFile::vipList() << "VIP.dat";
}

void tst_ListFile::livesInTheSettingsFolder()
{
    QFETCH(QString, list);
    QFETCH(QString, fileName);
    TestHome home;
    // A list in the working folder is not the program's list.
    writeBytes(home.work() + QLatin1Char('/') + fileName, "stray\r\n");
    QVERIFY(!ListFile::listExists(list));

    ListFile::writeList(list, {"kept"});
    const QString expected = home.config() + QStringLiteral("/Quen Korvelle/") + fileName;
    QCOMPARE(ListFile::listPath(list), expected);
    QCOMPARE(SettingsStore::folderPath() + QLatin1Char('/') + fileName, expected);
    QCOMPARE(readBytes(expected), QByteArray("kept\r\n"));
    QCOMPARE(readBytes(home.work() + QLatin1Char('/') + fileName), QByteArray("stray\r\n"));
    // The folder holds the settings too and is the owner's alone.
    QCOMPARE(QFileInfo(SettingsStore::folderPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void tst_ListFile::writesCrLfAfterEachEntry_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty list: zero bytes") << QStringList{} << QByteArray();
    QTest::newRow("empty entry is an empty line") << QStringList{"", "A", "b"} << QByteArray("\r\nA\r\nb\r\n");
    QTest::newRow("spaces kept") << QStringList{" x "} << QByteArray(" x \r\n");
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("Grüße")} << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\n");
    // A reader skips one leading byte-order mark, so a first entry that
    // starts with U+FEFF needs one more in front to come back whole.
    QTest::newRow("first entry starting with U+FEFF")
        << QStringList{QStringLiteral("\uFEFFa"), QStringLiteral("\uFEFF")}
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a\r\n\xEF\xBB\xBF\r\n");
}

void tst_ListFile::writesCrLfAfterEachEntry()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    TestHome home;

    QVERIFY(!ListFile::listExists(ListFile::senderList()));
    ListFile::writeList(ListFile::senderList(), entries);
    QCOMPARE(readBytes(ListFile::listPath(ListFile::senderList())), bytes);

    QStringList back;
    ListFile::readList(ListFile::senderList(), back);
    QCOMPARE(back, entries);
}

void tst_ListFile::failedWriteLeavesThePreviousFile()
{
    TestHome home;
    ListFile::writeList(ListFile::senderList(), {"old", "entries"});
    const QString path = ListFile::listPath(ListFile::senderList());

    // A file size limit makes the write fail for real, also for root.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        ListFile::writeList(ListFile::senderList(), {QString(200, QLatin1Char('x')), "new"});
    } catch (const Failure &failure) {
        raised = true;
        QCOMPARE(failure.number(), int(Failure::FileAccess));
        QVERIFY2(failure.description().startsWith(QStringLiteral("Cannot write ") + path + QStringLiteral(": ")),
                 qPrintable(failure.description()));
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(raised);
    QCOMPARE(readBytes(path), QByteArray("old\r\nentries\r\n"));
    QCOMPARE(QDir(SettingsStore::folderPath()).entryList(QDir::Files | QDir::Hidden), QStringList{"Sender.dat"});
}

void tst_ListFile::unreadableFileRaisesWithNothingRead()
{
    TestHome home;
    QVERIFY(QDir().mkpath(ListFile::listPath(ListFile::subjectList())));
    QVERIFY(ListFile::listExists(ListFile::subjectList()));

    QStringList entries;
    QVERIFY_THROWS_EXCEPTION(Failure, ListFile::readList(ListFile::subjectList(), entries));
    QVERIFY(entries.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ListFile)
#include "tst_listfile.moc"
