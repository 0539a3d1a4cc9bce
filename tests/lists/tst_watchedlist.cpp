// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A list is read again only when its file changed: real files in a temporary
// settings folder, changed the ways an editor, a hand and the list editor change them.

#include "ListFile.h"
#include "SettingsStore.h"
#include "TestHome.h"
#include "WatchedList.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

enum class Change {
    None,
    InPlaceSameSizeNewTime, // overwritten in place, then its time moved on: same inode, same size
    RenamedSameSizeSameTime, // another file with the same size and time renamed over it: a new inode
    SavedByListEditor,       // ListFile::writeList
    Removed,
    Created,
};

QString listPath()
{
    return ListFile::listPath(ListFile::senderList());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct stat statOf(const QString &path)
{
    struct stat status{};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

bool setModified(const QString &path, const timespec &when)
{
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_WatchedList final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOnlyAChangedFile_data();
    void readsOnlyAChangedFile();
};

void tst_WatchedList::readsOnlyAChangedFile_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("reads");   // readings of the file after the second refresh
    QTest::addColumn<QString>("matched"); // the entry the matcher finds after it; empty for none

    QTest::newRow("unchanged: not read again") << Change::None << 1 << "alpha";
    QTest::newRow("same size, new modification time") << Change::InPlaceSameSizeNewTime << 2 << "bravo";
    QTest::newRow("same size and time, replaced by rename") << Change::RenamedSameSizeSameTime << 2 << "bravo";
    QTest::newRow("saved by the list editor") << Change::SavedByListEditor << 2 << "bravo";
    QTest::newRow("removed: no entries, nothing to read") << Change::Removed << 1 << "";
    QTest::newRow("created where there was none") << Change::Created << 1 << "bravo";
}

void tst_WatchedList::readsOnlyAChangedFile()
{
    QFETCH(Change, change);
    QFETCH(int, reads);
    QFETCH(QString, matched);
    TestHome home;
    const QString path = listPath();
    if (change != Change::Created)
        QVERIFY(writeFile(path, "alpha\r\n"));
    else
        QVERIFY(QDir().mkpath(SettingsStore::folderPath()));

    WatchedList list(ListFile::senderList());
    list.refresh();
    QCOMPARE(list.readCount(), quint64(change == Change::Created ? 0 : 1));
    QCOMPARE(list.matcher().matches(u"alpha"), change != Change::Created);

    const struct stat before = statOf(path);
    switch (change) {
    case Change::None:
        break;
    case Change::InPlaceSameSizeNewTime: {
        QVERIFY(writeFile(path, "bravo\r\n"));
        timespec later = before.st_mtim;
        later.tv_sec += 2;
        QVERIFY(setModified(path, later));
        QCOMPARE(statOf(path).st_ino, before.st_ino);
        break;
    }
    case Change::RenamedSameSizeSameTime: {
        const QString other = path + QStringLiteral(".new");
        QVERIFY(writeFile(other, "bravo\r\n"));
        QVERIFY(setModified(other, before.st_mtim));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        const struct stat after = statOf(path);
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        break;
    }
    case Change::SavedByListEditor:
        ListFile::writeList(ListFile::senderList(), {QStringLiteral("bravo")});
        break;
    case Change::Removed:
        QVERIFY(QFile::remove(path));
        break;
    case Change::Created:
        QVERIFY(writeFile(path, "bravo\r\n"));
        break;
    }

    list.refresh();
    QCOMPARE(list.readCount(), quint64(reads));
    QCOMPARE(list.matcher().matches(u"alpha"), matched == QLatin1String("alpha"));
    QCOMPARE(list.matcher().matches(u"bravo"), matched == QLatin1String("bravo"));
    // And a third refresh with nothing changed reads nothing more.
    list.refresh();
    QCOMPARE(list.readCount(), quint64(reads));
}

QTEST_GUILESS_MAIN(tst_WatchedList)
#include "tst_watchedlist.moc"
