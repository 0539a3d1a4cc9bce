// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogLines.h"
#include "SmsReassembler.h"
#include "TestHome.h"

#include <QFile>
#include <QFileInfo>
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
    void aRestartBetweenAnyTwoParts_data();
    void aRestartBetweenAnyTwoParts();
    void theFileAtItsLimit();
    void unreadableFileKeepsWhatItCan_data();
    void unreadableFileKeepsWhatItCan();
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

void TestSmsReassembler::aRestartBetweenAnyTwoParts_data()
{
    joinsPartsInAnyOrder_data();
    QTest::newRow("texts a sender could shape, from a sender with a name")
        << QList{part("My Bank", 65535, 2, 2, "\u00e9 \u20ac \r\n-"), part("My Bank", 65535, 1, 2, "- 100% \n")}
        << QStringList{"My Bank: - 100% \n\u00e9 \u20ac \r\n-"} << 0;
}

// The program ends and starts again between any two parts, the parts read
// before deleted from the modem: what comes whole, and what still waits, is
// what it would have been without the restart, the first part's stamp
// included. The file is there (owner-only) only while parts wait.
void TestSmsReassembler::aRestartBetweenAnyTwoParts()
{
    QFETCH(QList<SmsDeliver>, arriving);
    QFETCH(QStringList, joined);
    QFETCH(int, stillPending);

    for (qsizetype cut = 0; cut <= arriving.size(); ++cut) {
        TestHome home;
        const QString path = SmsReassembler::defaultPath();
        QStringList came;
        const auto take = [&](SmsReassembler &reassembler, const SmsDeliver &message) {
            const SmsReassembly result = reassembler.take(message, start);
            QVERIFY(result.dropped.isEmpty());
            for (const JoinedSms &text : result.joined) {
                came.append(text.from + QStringLiteral(": ") + text.text);
                if (text.parts > 1)
                    QCOMPARE(text.time, start.addSecs(1));
            }
        };
        {
            SmsReassembler before({}, path);
            for (qsizetype i = 0; i < cut; ++i)
                take(before, arriving.at(i));
            QCOMPARE(before.save(), QString());
        }
        SmsReassembler after({}, path);
        for (qsizetype i = cut; i < arriving.size(); ++i)
            take(after, arriving.at(i));
        QCOMPARE(after.save(), QString());
        QVERIFY2(came == joined, qPrintable(QStringLiteral("restart after %1: %2").arg(cut).arg(came.join(u'|'))));
        QCOMPARE(after.pending(), stillPending);
        QCOMPARE(QFileInfo::exists(path), stillPending > 0);
        if (stillPending > 0)
            QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
}

// As many parts as are ever held, each of the longest text a part can have:
// the file reads back whole, and the messages join to the last character.
// One part more gives up the message waiting longest.
void TestSmsReassembler::theFileAtItsLimit()
{
    TestHome home;
    const QString path = SmsReassembler::defaultPath();
    // A part's length is one byte: 255 characters, each nine bytes in the file.
    const QString longest(255, QChar(0x20ac));
    const SmsReassemblyLimits limits;
    const int otherTotal = limits.mostParts - 254 + 1;
    {
        SmsReassembler before(limits, path);
        for (int n = 1; n < 255; ++n)
            QVERIFY(before.take(part("+4917111", 1, n, 255, longest), start).joined.isEmpty());
        for (int n = 1; n < otherTotal; ++n)
            QVERIFY(before.take(part("+4917222", 2, n, otherTotal, longest), start).dropped.isEmpty());
        QCOMPARE(before.pending(), 2);
        QCOMPARE(before.save(), QString());
    }
    LogLines log("korvelle.pager.parts");
    SmsReassembler after(limits, path);
    QCOMPARE(log.copy(), QStringList());
    QCOMPARE(after.pending(), 2);

    const SmsReassembly third = after.take(part("+4917333", 3, 1, 2, "x"), start);
    QCOMPARE(third.dropped.size(), 1);
    QCOMPARE(third.dropped.constFirst().from, QStringLiteral("+4917111"));
    QCOMPARE(third.dropped.constFirst().partsHeld, 254);
    const QList<JoinedSms> other = after.take(part("+4917222", 2, otherTotal, otherTotal, longest), start).joined;
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.constFirst().text, longest.repeated(otherTotal));
    QCOMPARE(other.constFirst().parts, otherTotal);
}

void TestSmsReassembler::unreadableFileKeepsWhatItCan_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pending"); // as read back
    QTest::addColumn<bool>("warned");

    const QByteArray good = "part 2026-03-04T05:00:00.000Z %2B4917111 0 7 2 1 2026-03-04T05:00:01.000Z Ack%20\n";
    QTest::newRow("empty: nothing waits") << QByteArray() << 0 << false;
    QTest::newRow("a good line: it waits") << good << 1 << false;
    QTest::newRow("garbage around a good line: it still waits")
        << QByteArray("\x00\xff garbage\n", 11) + good + "part 2026-03-04T05:00:00.000Z %2B4917111 0 7 2\n" << 1 << true;
    QTest::newRow("a part beyond its total, a total of one, a reference too large: none waits")
        << QByteArray("part 2026-03-04T05:00:00.000Z %2B1 0 7 2 3 - x\n"
                      "part 2026-03-04T05:00:00.000Z %2B1 0 7 1 1 - x\n"
                      "part 2026-03-04T05:00:00.000Z %2B1 0 65536 2 1 - x\n")
        << 0 << true;
    QTest::newRow("far too large: none waits") << QByteArray(4 * 1024 * 1024, 'x') << 0 << true;
}

// A file damaged on the disk: the parts it still tells of wait, the rest is
// logged and gone from the file at the next save.
void TestSmsReassembler::unreadableFileKeepsWhatItCan()
{
    QFETCH(QByteArray, text);
    QFETCH(int, pending);
    QFETCH(bool, warned);
    TestHome home;
    const QString path = SmsReassembler::defaultPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    LogLines log("korvelle.pager.parts");
    SmsReassembler read({}, path);
    QCOMPARE(read.pending(), pending);
    QCOMPARE(log.at({QtWarningMsg}).size(), warned ? 1 : 0);
    QCOMPARE(read.save(), QString());
    if (warned)
        QCOMPARE(QFileInfo::exists(path), pending > 0);
    log.clear();
    SmsReassembler again({}, path);
    QCOMPARE(again.pending(), pending);
    QVERIFY(log.copy().isEmpty());
    if (pending > 0)
        QCOMPARE(again.take(part("+4917111", 7, 2, 2, "1"), start).joined.constFirst().text, QStringLiteral("Ack 1"));
}

QTEST_GUILESS_MAIN(TestSmsReassembler)
#include "tst_smsreassembler.moc"
