// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Which messages a check reads, from the server's count and id listing and
// the ids seen before, without a server: the whole decision as a table.

#include "NewMessages.h"

#include <QtTest>

namespace {

QList<qint64> numbersOf(const NewMessages &messages)
{
    QList<qint64> numbers;
    for (qint64 i = 0; i < messages.size(); ++i)
        numbers << messages.at(i);
    return numbers;
}

} // namespace

class tst_NewMessages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whichAreNew_data();
    void whichAreNew();
};

void tst_NewMessages::whichAreNew_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lastCount");
    QTest::addColumn<bool>("listed"); // the server listed unique ids
    QTest::addColumn<QByteArray>("ids");
    QTest::addColumn<QByteArray>("seen");
    QTest::addColumn<QList<qint64>>("numbers");
    QTest::addColumn<bool>("anything");

    using N = QList<qint64>;
    // By the ids: the count and the last count play no part.
    QTest::newRow("ids: nothing seen yet") << 3 << 0 << true << QByteArray("a b c") << QByteArray() << N{1, 2, 3}
                                           << true;
    QTest::newRow("ids: all seen") << 3 << 3 << true << QByteArray("a b c") << QByteArray("a b c") << N{} << false;
    QTest::newRow("ids: two arrived") << 4 << 2 << true << QByteArray("a b c d") << QByteArray("a b") << N{3, 4}
                                      << true;
    QTest::newRow("ids: one deleted while one arrived") << 3 << 3 << true << QByteArray("a c d")
                                                        << QByteArray("a b c") << N{3} << true;
    QTest::newRow("ids: one left among old ones") << 3 << 3 << true << QByteArray("x b c") << QByteArray("b c")
                                                  << N{1} << true;
    QTest::newRow("ids: deleted only") << 1 << 3 << true << QByteArray("c") << QByteArray("a b c") << N{} << false;
    QTest::newRow("ids: empty mailbox") << 0 << 3 << true << QByteArray() << QByteArray("a b c") << N{} << false;
    // By the count.
    QTest::newRow("count: grew") << 5 << 2 << false << QByteArray() << QByteArray() << N{3, 4, 5} << true;
    QTest::newRow("count: first check") << 2 << 0 << false << QByteArray() << QByteArray() << N{1, 2} << true;
    QTest::newRow("count: same") << 4 << 4 << false << QByteArray() << QByteArray() << N{} << false;
    // A fall is a change to page for when the filters are off, with no
    // number to read.
    QTest::newRow("count: fell") << 2 << 5 << false << QByteArray() << QByteArray() << N{} << true;
    QTest::newRow("count: emptied") << 0 << 5 << false << QByteArray() << QByteArray() << N{} << false;
    QTest::newRow("count: both none") << 0 << 0 << false << QByteArray() << QByteArray() << N{} << false;
}

void tst_NewMessages::whichAreNew()
{
    QFETCH(int, count);
    QFETCH(int, lastCount);
    QFETCH(bool, listed);
    QFETCH(QByteArray, ids);
    QFETCH(QByteArray, seen);
    QFETCH(QList<qint64>, numbers);
    QFETCH(bool, anything);

    const auto split = [](const QByteArray &text) {
        return text.isEmpty() ? QList<QByteArray>() : text.split(' ');
    };
    const QList<QByteArray> seenIds = split(seen);
    const NewMessages messages =
        newMessages(count, lastCount, listed ? std::optional(split(ids)) : std::nullopt,
                    QSet<QByteArray>(seenIds.cbegin(), seenIds.cend()));
    QCOMPARE(numbersOf(messages), numbers);
    QCOMPARE(messages.size(), numbers.size());
    QCOMPARE(messages.anything, anything);
}

QTEST_APPLESS_MAIN(tst_NewMessages)
#include "tst_newmessages.moc"
