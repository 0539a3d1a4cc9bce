// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SmsReassembler.h"

#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

const QDateTime start(QDate(2026, 3, 4), QTime(5, 0), QTimeZone(0));

SmsDeliver part(const QString &from, int reference, int number, int total, const QString &text)
{
    SmsDeliver message;
    message.kind = SmsDeliver::Kind::Text;
    message.from = from;
    message.reference = reference;
    message.part = number;
    message.total = total;
    message.text = text;
    message.time = start.addSecs(number);
    return message;
}

SmsDeliver whole(const QString &from, const QString &text)
{
    SmsDeliver message = part(from, -1, 1, 1, text);
    message.time = start;
    return message;
}

} // namespace

class TestSmsReassembler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joinsPartsInAnyOrder_data();
    void joinsPartsInAnyOrder();
    void givesUpAfterTheWait();
    void givesUpTheOldestBeyondTheMostPending();
};

void TestSmsReassembler::joinsPartsInAnyOrder_data()
{
    QTest::addColumn<QList<SmsDeliver>>("arriving");
    QTest::addColumn<QStringList>("joined"); // "from: text", in the order they came whole
    QTest::addColumn<int>("stillPending");

    const QString a = QStringLiteral("+4917111");
    const QString b = QStringLiteral("+4917222");
    QTest::newRow("a whole message comes straight back") << QList{whole(a, "1")} << QStringList{"+4917111: 1"} << 0;
    QTest::newRow("parts in order") << QList{part(a, 7, 1, 2, "Ack "), part(a, 7, 2, 2, "1")}
                                    << QStringList{"+4917111: Ack 1"} << 0;
    QTest::newRow("parts backwards, one twice")
        << QList{part(a, 300, 3, 3, "c"), part(a, 300, 2, 3, "b"), part(a, 300, 2, 3, "B"), part(a, 300, 1, 3, "a")}
        << QStringList{"+4917111: abc"} << 0;
    QTest::newRow("two senders with the same reference are kept apart")
        << QList{part(a, 7, 1, 2, "a1"), part(b, 7, 1, 2, "b1"), part(b, 7, 2, 2, "b2"), part(a, 7, 2, 2, "a2")}
        << QStringList{"+4917222: b1b2", "+4917111: a1a2"} << 0;
    QTest::newRow("the same reference with another total is another message")
        << QList{part(a, 7, 1, 2, "x"), part(a, 7, 1, 3, "y"), part(a, 7, 2, 2, "z")} << QStringList{"+4917111: xz"}
        << 1;
    QTest::newRow("a whole message between parts") << QList{part(a, 9, 2, 2, "2"), whole(a, "w"), part(a, 9, 1, 2, "1")}
                                                   << QStringList{"+4917111: w", "+4917111: 12"} << 0;
    SmsDeliver data = whole(a, {});
    data.kind = SmsDeliver::Kind::Unreadable;
    QTest::newRow("no text, nothing taken") << QList{data} << QStringList{} << 0;
    QTest::newRow("a part missing keeps it waiting") << QList{part(a, 1, 1, 2, "1")} << QStringList{} << 1;
}

void TestSmsReassembler::joinsPartsInAnyOrder()
{
    QFETCH(QList<SmsDeliver>, arriving);
    QFETCH(QStringList, joined);
    QFETCH(int, stillPending);

    SmsReassembler reassembler;
    QStringList came;
    for (const SmsDeliver &message : arriving) {
        const SmsReassembly result = reassembler.take(message, start);
        QVERIFY(result.dropped.isEmpty());
        for (const JoinedSms &text : result.joined) {
            came.append(text.from + QStringLiteral(": ") + text.text);
            if (text.parts > 1)
                QCOMPARE(text.time, start.addSecs(1)); // the first part's stamp
        }
    }
    QCOMPARE(came, joined);
    QCOMPARE(reassembler.pending(), stillPending);
}

void TestSmsReassembler::givesUpAfterTheWait()
{
    SmsReassembler reassembler({5min, 32});
    QVERIFY(reassembler.take(part("+4917111", 4, 1, 3, "a"), start).joined.isEmpty());
    QVERIFY(reassembler.take(part("+4917111", 4, 3, 3, "c"), start.addSecs(200)).joined.isEmpty());
    QVERIFY(reassembler.take(part("+4917222", 5, 1, 2, "x"), start.addSecs(200)).joined.isEmpty());

    QVERIFY(reassembler.expire(start.addSecs(299)).isEmpty());
    const QList<DroppedSms> dropped = reassembler.expire(start.addSecs(300));
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.constFirst().from, QStringLiteral("+4917111"));
    QCOMPARE(dropped.constFirst().reference, 4);
    QCOMPARE(dropped.constFirst().partsHeld, 2);
    QCOMPARE(dropped.constFirst().total, 3);
    QCOMPARE(reassembler.pending(), 1);

    // The part that comes too late starts a message of its own, which waits in turn.
    QVERIFY(reassembler.take(part("+4917111", 4, 2, 3, "b"), start.addSecs(301)).joined.isEmpty());
    const QList<JoinedSms> other = reassembler.take(part("+4917222", 5, 2, 2, "y"), start.addSecs(302)).joined;
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.constFirst().text, QStringLiteral("xy"));
    QCOMPARE(reassembler.expire(start.addSecs(601)).size(), 1);
    QCOMPARE(reassembler.pending(), 0);
}

void TestSmsReassembler::givesUpTheOldestBeyondTheMostPending()
{
    SmsReassembler reassembler({10min, 2});
    QVERIFY(reassembler.take(part("+1", 1, 1, 2, "a"), start).dropped.isEmpty());
    QVERIFY(reassembler.take(part("+2", 1, 1, 2, "b"), start).dropped.isEmpty());
    const SmsReassembly third = reassembler.take(part("+3", 1, 1, 2, "c"), start);
    QCOMPARE(third.dropped.size(), 1);
    QCOMPARE(third.dropped.constFirst().from, QStringLiteral("+1"));
    QCOMPARE(reassembler.pending(), 2);
    QCOMPARE(reassembler.take(part("+3", 1, 2, 2, "d"), start).joined.constFirst().text, QStringLiteral("cd"));
}

QTEST_GUILESS_MAIN(TestSmsReassembler)
#include "tst_smsreassembler.moc"
