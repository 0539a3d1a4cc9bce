// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemResultCode.h"
#include "TapBlock.h"
#include "TapReplyReader.h"
#include "TapText.h"

#include <QRandomGenerator>
#include <QtTest>

using Kind = TapReplyEvent::Kind;
using Events = QList<TapReplyEvent>;

Q_DECLARE_METATYPE(TapReplyEvent)

namespace {

Events readWhole(const QByteArray &bytes)
{
    TapReplyReader reader;
    return reader.read(bytes);
}

Events readInPieces(const QByteArray &bytes, QRandomGenerator &random)
{
    TapReplyReader reader;
    Events events;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype piece = std::min<qsizetype>(bytes.size() - at, 1 + random.bounded(4));
        events += reader.read(QByteArrayView(bytes).sliced(at, piece));
        at += piece;
    }
    return events;
}

} // namespace

class tst_TapBlock final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksumOfTheWorkedExample()
    {
        // STX "123" CR "ABC" CR ETX sums to 0x17B: "1" "7" ";".
        QCOMPARE(tapChecksum("\x02" "123\r" "ABC\r" "\x03"), QByteArray("17;"));
        QCOMPARE(tapBlocks("123", "ABC"), QList<QByteArray>{QByteArray("\x02" "123\r" "ABC\r" "\x03" "17;\r")});
    }

    void checksumKeepsTwelveBitsOfSevenBitValues()
    {
        // 0x7f * 40 = 0x13D8: the top bits fall away, "=" is 0x30 + 0xD.
        QCOMPARE(tapChecksum(QByteArray(40, '\x7f')), QByteArray("3=8"));
        // An eighth bit does not count.
        QCOMPARE(tapChecksum("\x82" "123\r" "ABC\r" "\x83"), QByteArray("17;"));
        QCOMPARE(tapChecksum({}), QByteArray("000"));
    }

    void blocksSplitTheText()
    {
        const QByteArray text(500, 'x');
        const QList<QByteArray> blocks = tapBlocks("1234", text);
        QCOMPARE(blocks.size(), 3);
        QByteArray joined;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const QByteArray &block = blocks[i];
            QVERIFY(block.size() <= kTapMostBlockCharacters);
            const qsizetype end = block.size() - 5;
            const bool last = i + 1 == blocks.size();
            // The text goes on with US; only the last block closes it with CR and ETX.
            QCOMPARE(block[end], last ? '\x03' : '\x1f');
            QCOMPARE(block.sliced(end + 1, 3), tapChecksum(block.first(end + 1)));
            // The pager ID comes once, in the first block.
            const qsizetype from = i == 0 ? 6 : 1;
            if (i == 0)
                QVERIFY(block.startsWith("\x02" "1234\r"));
            joined += block.sliced(from, end - from - (last ? 1 : 0));
            QVERIFY(!block.sliced(from, end - from).contains("1234"));
        }
        QCOMPARE(blocks[0].size(), kTapMostBlockCharacters);
        QCOMPARE(blocks[1].size(), kTapMostBlockCharacters);
        QVERIFY(blocks[2].endsWith(QByteArray(17, 'x') + "\r\x03" + tapChecksum("\x02" + QByteArray(17, 'x') + "\r\x03")
                                   + "\r"));
        QCOMPARE(joined, text);
        QCOMPARE(tapBlocks("1234", ""), QList<QByteArray>{"\x02" "1234\r\r\x03" + tapChecksum("\x02" "1234\r\r\x03") + "\r"});
    }

    void blocksAtTheirEdges_data()
    {
        QTest::addColumn<QByteArray>("pagerId");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("blocks");

        // With a seven-digit ID one block holds 235 characters; a block
        // whose text goes on holds one more, and one without the ID 244.
        const QByteArray id = "5551234";
        QTest::newRow("one character") << id << 1 << 1;
        QTest::newRow("as much as one block holds") << id << 235 << 1;
        QTest::newRow("one more: the last block keeps a character") << id << 236 << 2;
        QTest::newRow("two more") << id << 237 << 2;
        QTest::newRow("as much as two blocks hold") << id << 236 + 243 << 2;
        QTest::newRow("one more than two hold") << id << 236 + 244 << 3;
        QTest::newRow("the most a page carries") << id << 960 << 4;
        QTest::newRow("the longest pager ID") << QByteArray(16, '9') << 960 << 5;
    }

    // However long the text, each block stays within the size every terminal
    // takes, no block is left without text, and only the first bears the ID.
    void blocksAtTheirEdges()
    {
        QFETCH(QByteArray, pagerId);
        QFETCH(int, length);
        QFETCH(int, blocks);
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text.append(char('a' + i % 26));
        const QList<QByteArray> made = tapBlocks(pagerId, text);
        QCOMPARE(made.size(), blocks);
        QCOMPARE(tapOneBlockCharacters(pagerId) >= length, blocks == 1);
        QByteArray joined;
        for (qsizetype i = 0; i < made.size(); ++i) {
            const QByteArray &block = made[i];
            const bool last = i + 1 == made.size();
            QVERIFY2(block.size() <= kTapMostBlockCharacters, qPrintable(QString::number(block.size())));
            const QByteArray head = i == 0 ? "\x02" + pagerId + "\r" : QByteArray("\x02");
            QVERIFY(block.startsWith(head));
            const QByteArray tail = last ? QByteArray("\r\x03") : QByteArray("\x1f");
            const QByteArray part = block.sliced(head.size(), block.size() - head.size() - tail.size() - 4);
            QVERIFY(!part.isEmpty());
            QCOMPARE(block.sliced(head.size() + part.size(), tail.size()), tail);
            joined += part;
        }
        QCOMPARE(joined, text);
    }

    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain ASCII stays") << QStringLiteral("Mail from Ann: 3 new!") << QByteArray("Mail from Ann: 3 new!");
        QTest::newRow("accents are dropped") << QStringLiteral("Zo\u00eb \u00c5sa Ren\u00e9e") << QByteArray("Zoe Asa Renee");
        QTest::newRow("a ligature is spelt out") << QStringLiteral("\ufb01le") << QByteArray("file");
        QTest::newRow("other characters become ?") << QStringLiteral("\u20ac5 \u00df \u4e2d") << QByteArray("?5 ? ?");
        QTest::newRow("line breaks and tabs become one space") << QStringLiteral("a\r\nb\tc\n\nd") << QByteArray("a b c d");
        QTest::newRow("other control characters are dropped")
            << QStringLiteral("a\x02" "b\x03\x1b" "c\x7f" "d\u0085") << QByteArray("abcd");
        QTest::newRow("leading line breaks leave no space") << QStringLiteral("\r\nHi") << QByteArray("Hi");
    }

    void text()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        QCOMPARE(tapText(text), sent);
    }

    void reader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Events>("events");
        QTest::newRow("the prompt without a line end") << QByteArray("\r\nID=") << Events{{Kind::IdPrompt, 0, {}}};
        QTest::newRow("the prompt after a banner")
            << QByteArray("Paging Central\r\nID=\r\n")
            << Events{{Kind::Line, 0, "Paging Central"}, {Kind::IdPrompt, 0, {}}};
        QTest::newRow("logon accepted with the protocol level and the go-ahead")
            << QByteArray("110 1.8\r\x06\r\x1b[p\r")
            << Events{{Kind::Response, 110, "110 1.8"}, {Kind::Ack, 0, {}}, {Kind::GoAhead, 0, {}}};
        QTest::newRow("checksum error and NAK")
            << QByteArray("514 Checksum error\r\x15\r")
            << Events{{Kind::Response, 514, "514 Checksum error"}, {Kind::Nak, 0, {}}};
        QTest::newRow("refused with RS") << QByteArray("511 Invalid pager ID\r\x1e\r")
                                         << Events{{Kind::Response, 511, "511 Invalid pager ID"}, {Kind::Refused, 0, {}}};
        QTest::newRow("goodbye") << QByteArray("115 Goodbye\r\x1b\x04\r")
                                 << Events{{Kind::Response, 115, "115 Goodbye"}, {Kind::Disconnect, 0, {}}};
        QTest::newRow("modem results")
            << QByteArray("ATDT555\r\r\nCONNECT 1200\r\n\r\nNO CARRIER\r\n\r\nBUSY\r\n")
            << Events{{Kind::Line, 0, "ATDT555"},
                      {Kind::Connect, 0, "1200"},
                      {Kind::ModemResult, ModemResultCode::NoCarrier, "NO CARRIER"},
                      {Kind::ModemResult, ModemResultCode::Busy, "BUSY"}};
        QTest::newRow("CR LF, LF CR and LF alone end lines")
            << QByteArray("211 Sent\n\r212 Cut\r\n213 Held\n")
            << Events{{Kind::Response, 211, "211 Sent"}, {Kind::Response, 212, "212 Cut"}, {Kind::Response, 213, "213 Held"}};
        QTest::newRow("parity bits and stray control characters are dropped")
            << QByteArray("\xb2\xb1\xb1 Se\x01nt\x8d\x86\x8d")
            << Events{{Kind::Response, 211, "211 Sent"}, {Kind::Ack, 0, {}}};
        QTest::newRow("an ACK ends the text before it")
            << QByteArray("211 Sent\x06\r") << Events{{Kind::Response, 211, "211 Sent"}, {Kind::Ack, 0, {}}};
        QTest::newRow("an unknown escape is dropped")
            << QByteArray("\x1b" "X211 Sent\r") << Events{{Kind::Response, 211, "211 Sent"}};
        QTest::newRow("digits without a space are no response code")
            << QByteArray("2110\r") << Events{{Kind::Line, 0, "2110"}};
    }

    void reader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Events, events);
        QCOMPARE(readWhole(bytes), events);
        // However the bytes are cut, the same events come out.
        QRandomGenerator random(7);
        for (int round = 0; round < 20; ++round)
            QCOMPARE(readInPieces(bytes, random), events);
        TapReplyReader byteByByte;
        Events one;
        for (const char c : bytes)
            one += byteByByte.read(QByteArrayView(&c, 1));
        QCOMPARE(one, events);
    }

    void readerKeepsBoundedLines()
    {
        TapReplyReader reader;
        const QByteArray endless(100'000, 'x');
        QVERIFY(reader.read(endless).isEmpty());
        // The prompt still counts at the end of a line cut short.
        QCOMPARE(reader.read("ID="), (Events{{Kind::IdPrompt, 0, {}}}));
        const Events cut = reader.read(endless + "\r");
        QCOMPARE(cut.size(), 1);
        QCOMPARE(cut[0].text.size(), TapReplyReader::kMostLineCharacters);
    }
};

QTEST_GUILESS_MAIN(tst_TapBlock)
#include "tst_tapblock.moc"
