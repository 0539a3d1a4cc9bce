// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "OwedPages.h"
#include "TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

// The file of the page owed: what it holds reads back as it was written, and
// a file that cannot be read whole still owes a page.
class tst_OwedPages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatItWrote();
    void textPageKeepsItsTextAndWaits();
    void unreadableFileOwesAPage_data();
    void unreadableFileOwesAPage();
    void whatHoldsThePageReadsBack_data();
    void whatHoldsThePageReadsBack();
    void manyPagesJoinAndItStillReadsWhole();
};

void tst_OwedPages::readsWhatItWrote()
{
    TestHome home;
    const QDateTime since(QDate(2026, 12, 15), QTime(14, 2), Qt::UTC);
    {
        OwedPages pages;
        QVERIFY(!pages.owed());
        // A user name with a blank, a percent sign and a line end; a result with a line end.
        QCOMPARE(pages.add(QStringLiteral("j doe%\n@[::1]:1100"), QStringLiteral("BUSY\r\nagain"), since), QString());
        QCOMPARE(pages.failedAgain(QStringLiteral("NO CARRIER")), QString());
        QCOMPARE(pages.add(QStringLiteral("joe@pop.example.org"), QStringLiteral("NO DIALTONE"), since.addSecs(60),
                           false),
                 QString());
    }
    QCOMPARE(QFile::permissions(OwedPages::defaultPath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // As the next run of the program reads it: the first page, tried twice,
    // with a second message joined to it (not tried on its own).
    OwedPages again;
    const std::optional<OwedPage> owed = again.owed();
    QVERIFY(owed);
    QCOMPARE(*owed, (OwedPage{OwedPage::Kind::Mail, QStringLiteral("j doe%\n@[::1]:1100"), since, 2,
                              QStringLiteral("NO DIALTONE"), 2}));
    QCOMPARE(owedPageText(*owed).section(u',', 1), QStringLiteral(" attempt 2: NO DIALTONE"));

    QCOMPARE(again.settle(), QString());
    QVERIFY(!QFileInfo::exists(OwedPages::defaultPath()));
    QVERIFY(!OwedPages().owed());
}

// A text page owed keeps what its first message said across a restart,
// counts the messages that joined it, and one held for the settings stays
// held until they change.
void tst_OwedPages::textPageKeepsItsTextAndWaits()
{
    TestHome home;
    const QDateTime since(QDate(2026, 12, 15), QTime(14, 2), Qt::UTC);
    const QString first = QStringLiteral("Mail from The Boss: Server down\n100% \u00e9");
    {
        OwedPages pages;
        QCOMPARE(pages.add(QStringLiteral("joe@host"), QStringLiteral("SIM PIN refused"), since, true,
                           {first, QStringLiteral("The Boss"), QStringLiteral("Server down\n"), 1700000000001}, true),
                 QString());
        QCOMPARE(pages.add(QStringLiteral("joe@host"), QStringLiteral("SIM PIN refused"), since.addSecs(60), false,
                           {QStringLiteral("Mail from Ann: Lunch"), QStringLiteral("Ann"), QStringLiteral("Lunch"),
                            1700000000002}),
                 QString());
    }
    OwedPages again;
    std::optional<OwedPage> owed = again.owed();
    QVERIFY(owed);
    QCOMPARE(owed->text, first);
    QCOMPARE(owed->sender, QStringLiteral("The Boss"));
    QCOMPARE(owed->subject, QStringLiteral("Server down\n"));
    // Both pages' orders: the call that goes out settles them together.
    QCOMPARE(owed->orderIds, (QList<qint64>{1700000000001, 1700000000002}));
    QVERIFY(owed->held);
    QCOMPARE(owed->messages, qint64(2));
    QCOMPARE(owedPageMessage(*owed), first + QStringLiteral(" (+1 more)"));
    QVERIFY(owedPageText(*owed).endsWith(QStringLiteral("(waits for the settings to change)")));

    QCOMPARE(again.release(), QString());
    QVERIFY(!OwedPages().owed()->held);
    // Tried again and refused for good once more: held again.
    QCOMPARE(again.failedAgain(QStringLiteral("SIM PIN refused"), true), QString());
    QVERIFY(OwedPages().owed()->held);
    QCOMPARE(again.failedAgain(QStringLiteral("no network")), QString());
    owed = OwedPages().owed();
    QVERIFY(!owed->held);
    QCOMPARE(owed->attempts, qint64(3));
}

// Weeks of matching mail join one held page, each with an order and texts
// far longer than any page: the file stays within what is read back, so the
// restart still knows it is held, what it says and its orders; the orders it
// lets go (all but the first and the newest) are handed back once each.
void tst_OwedPages::manyPagesJoinAndItStillReadsWhole()
{
    TestHome home;
    const QDateTime since(QDate(2026, 12, 15), QTime(14, 2), Qt::UTC);
    // Nine bytes each in the file.
    const QString huge(5000, QChar(0x20ac));
    constexpr qint64 kPages = 5000;
    QList<qint64> dropped;
    {
        OwedPages pages;
        for (qint64 id = 1; id <= kPages; ++id) {
            QCOMPARE(pages.add(huge, huge, since.addSecs(id), true, {huge, huge, huge, id}, id == 1), QString());
            dropped += pages.takeDroppedOrders();
        }
        QVERIFY(pages.takeDroppedOrders().isEmpty());
    }
    const QByteArray text = [] {
        QFile file(OwedPages::defaultPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY2(text.size() < 64 * 1024, QByteArray::number(text.size()));
    QString problem;
    QVERIFY(OwedPages::fromText(text, &problem));
    QCOMPARE(problem, QString());

    const std::optional<OwedPage> owed = OwedPages().owed();
    QVERIFY(owed);
    QVERIFY(owed->held);
    QCOMPARE(owed->messages, kPages);
    QCOMPARE(owed->attempts, kPages);
    QCOMPARE(owed->since, since.addSecs(1));
    QVERIFY(owed->text.startsWith(huge.left(1000)));
    QVERIFY(owed->text.endsWith(QChar(0x2026)));
    QVERIFY(owed->sender.startsWith(huge.left(100)) && owed->subject.startsWith(huge.left(100)));
    QList<qint64> kept{1};
    for (qint64 id = kPages - OwedPages::mostOrders + 2; id <= kPages; ++id)
        kept.append(id);
    QCOMPARE(owed->orderIds, kept);
    QList<qint64> letGo;
    for (qint64 id = 2; id < kept.at(1); ++id)
        letGo.append(id);
    QCOMPARE(dropped, letGo);
}

void tst_OwedPages::unreadableFileOwesAPage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("attempts"); // as read back
    QTest::addColumn<bool>("warned");

    const QByteArray heading = "# Quen Korvelle: a page that did not go out, tried again at every check.\n";
    QTest::newRow("heading alone: nothing owed") << heading << qint64(-1) << false;
    QTest::newRow("empty: nothing owed") << QByteArray() << qint64(-1) << false;
    QTest::newRow("a line cut short: owed, what could be read kept")
        << heading + "kind mail\nsince 2026-12-15T14:02:00Z\nattempts 4\nmess" << qint64(4) << true;
    QTest::newRow("no number of attempts: owed, counted afresh")
        << heading + "kind mail\nattempts many\n" << qint64(0) << true;
    QTest::newRow("binary garbage: owed") << QByteArray("\x00\xff\x01garbage", 10) << qint64(0) << true;
    QTest::newRow("too large: owed") << QByteArray(100 * 1024, 'x') << qint64(0) << true;
}

// Missing a page is worse than sending one more: a file the program cannot
// read whole means a page is owed, since when the file was written.
void tst_OwedPages::unreadableFileOwesAPage()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, attempts);
    QFETCH(bool, warned);
    TestHome home;
    QVERIFY(QDir().mkpath(QFileInfo(OwedPages::defaultPath()).absolutePath()));
    QFile file(OwedPages::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    if (warned)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read whole .*; a page is "
                                                                             "taken to be owed$")));
    OwedPages pages;
    const std::optional<OwedPage> owed = pages.owed();
    QCOMPARE(owed.has_value(), attempts >= 0);
    if (!owed)
        return;
    QCOMPARE(owed->attempts, attempts);
    QVERIFY(owed->since.isValid());
    QVERIFY(owed->messages >= 1);
}

void tst_OwedPages::whatHoldsThePageReadsBack_data()
{
    QTest::addColumn<QByteArray>("line"); // after "held 1"; empty for a file of an earlier version
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("warned");

    QTest::newRow("the PIN") << QByteArray("heldby pin 00ff 0a0b0c") << true << false;
    QTest::newRow("the number") << QByteArray("heldby number 0102 0304") << true << false;
    QTest::newRow("the pager ID") << QByteArray("heldby pager 0102 0304") << true << false;
    QTest::newRow("the settings") << QByteArray("heldby settings 0102 0304") << true << false;
    QTest::newRow("an earlier version: held, by what not said") << QByteArray() << false << false;
    QTest::newRow("a setting not known") << QByteArray("heldby modem 0102 0304") << false << true;
    QTest::newRow("no fingerprint") << QByteArray("heldby pin 0102") << false << true;
    QTest::newRow("no hexadecimal") << QByteArray("heldby pin 01zz 0304") << false << true;
}

// What holds a page reads back as it was written; a file without it, or
// with one that cannot be read, still holds the page, by what not known.
void tst_OwedPages::whatHoldsThePageReadsBack()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, known);
    QFETCH(bool, warned);
    TestHome home;
    const QDateTime since(QDate(2026, 12, 15), QTime(14, 2), Qt::UTC);
    const OwedPageHold hold{HeldBy::SimPin, QByteArray::fromHex("00ff"), QByteArray::fromHex("0a0b0c")};
    {
        OwedPages pages;
        QCOMPARE(pages.add(QStringLiteral("joe@host"), QStringLiteral("+CME ERROR: 16 (wrong PIN)"), since, true, {},
                           true, hold),
                 QString());
    }
    QByteArray text = OwedPages::toText(OwedPages().owed());
    QVERIFY(text.contains("held 1\nheldby pin 00ff 0a0b0c\n"));
    text.replace("heldby pin 00ff 0a0b0c\n", line.isEmpty() ? QByteArray() : line + '\n');
    QFile file(OwedPages::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();

    if (warned)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read whole")));
    const std::optional<OwedPage> owed = OwedPages().owed();
    QVERIFY(owed);
    QVERIFY(owed->held);
    QCOMPARE(owed->hold.has_value(), known);
    if (known)
        QCOMPARE(OwedPages::toText(owed), text);
    // Let go, nothing of the hold stays.
    OwedPages again;
    QCOMPARE(again.release(), QString());
    QVERIFY(!OwedPages().owed()->held);
    QVERIFY(!OwedPages().owed()->hold);
}

QTEST_GUILESS_MAIN(tst_OwedPages)
#include "tst_owedpages.moc"
