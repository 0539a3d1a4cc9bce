#include "LogText.h"
#include "MailText.h"
#include "TextCodec.h"

#include <QtTest>

class tst_MailText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replyField_data();
    void replyField();
    void headerValue_data();
    void headerValue();
    void encodedWords_data();
    void encodedWords();
    void replyText_data();
    void replyText();
    void logTextSpellsOutLineEnds();
    void logText_data();
    void logText();
};

void tst_MailText::replyField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("field");

    QTest::newRow("status") << "+OK 3 1204\r\n" << 1 << "+OK";
    QTest::newRow("count") << "+OK 3 1204\r\n" << 2 << "3";
    QTest::newRow("last field ends at CR LF") << "+OK 3 1204\r\n" << 3 << "1204";
    QTest::newRow("field 2 ends at CR LF") << "+OK 3\r\n" << 2 << "3";
    QTest::newRow("bare +OK") << "+OK" << 2 << "";
    QTest::newRow("two blanks: empty field") << "+OK  3" << 2 << "";
    QTest::newRow("two blanks: next field") << "+OK  3" << 3 << "3";
    QTest::newRow("field 0") << "+OK 3 1204\r\n" << 0 << "";
    QTest::newRow("below 0") << "+OK 3 1204\r\n" << -1 << "";
    QTest::newRow("beyond the last") << "+OK 3 1204\r\n" << 4 << "";
    QTest::newRow("no line end") << "+OK 7" << 2 << "7";
    QTest::newRow("empty text") << "" << 1 << "";
}

void tst_MailText::replyField()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, field);
    QCOMPARE(ReplyField(text, qint16(n)), field);
}

void tst_MailText::headerValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    const QString top = QStringLiteral("+OK\r\nReturn-Path: <a@x>\r\nFrom: Abby Smith <abby@x>\r\n"
                                       "Subject: Hello there\r\n\r\n.\r\n");
    QTest::newRow("from") << top << "From:" << "Abby Smith <abby@x>";
    QTest::newRow("subject") << top << "Subject:" << "Hello there";
    QTest::newRow("name in any case") << top << "FROM:" << "Abby Smith <abby@x>";
    QTest::newRow("missing") << top << "Cc:" << "";
    QTest::newRow("Resent-From comes first")
        << "+OK\r\nResent-From: relay@y\r\nFrom: author@x\r\n\r\n.\r\n" << "From:" << "relay@y";
    QTest::newRow("spaces around the value go")
        << "+OK\r\nFrom:    boss@x   \r\n" << "From:" << "boss@x";
    QTest::newRow("only spaces go, tabs stay") << "+OK\r\nFrom:\t boss@x \t\r\n" << "From:" << "\t boss@x \t";
    QTest::newRow("continuation line is not part") << "+OK\r\nSubject: first\r\n second\r\n" << "Subject:"
                                                   << "first";
    QTest::newRow("value up to the end of the text") << "From: last" << "From:" << "last";
    QTest::newRow("empty value") << "From:\r\nSubject: x\r\n" << "From:" << "";
    QTest::newRow("name in another letter case, non-ASCII")
        << QStringLiteral("+OK\r\nBETREFF: Grüße\r\n") << QStringLiteral("betreff:") << QStringLiteral("Grüße");
}

void tst_MailText::headerValue()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(HeaderValue(text, name), value);
}

void tst_MailText::encodedWords_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("plain text unchanged") << "Hello = there ?=" << "Hello = there ?=";
    QTest::newRow("Q, UTF-8") << "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=" << QStringLiteral("Grüße");
    QTest::newRow("Q, underscore is a blank") << "=?utf-8?q?Gr=C3=BC=C3=9Fe_aus_Wien?=" << QStringLiteral("Grüße aus Wien");
    QTest::newRow("B, UTF-8") << "=?UTF-8?B?R3LDvMOfZQ==?=" << QStringLiteral("Grüße");
    QTest::newRow("Latin-1") << "=?ISO-8859-1?Q?Gr=FC=DFe?=" << QStringLiteral("Grüße");
    QTest::newRow("Windows code page") << "=?windows-1252?Q?=80_10?=" << QStringLiteral("€ 10");
    QTest::newRow("text around a word") << "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus Wien"
                                        << QStringLiteral("Re: Grüße aus Wien");
    QTest::newRow("blanks between words go") << "=?UTF-8?Q?Gr=C3=BC?=  \t=?UTF-8?Q?=C3=9Fe?="
                                             << QStringLiteral("Grüße");
    QTest::newRow("character split over two words") << "=?UTF-8?B?R3LD?= =?UTF-8?B?vMOfZQ==?="
                                                    << QStringLiteral("Grüße");
    QTest::newRow("different charsets side by side") << "=?ISO-8859-1?Q?=FC?= =?UTF-8?Q?=C3=BC?="
                                                     << QStringLiteral("üü");
    QTest::newRow("language tag") << "=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=" << QStringLiteral("Grüße");
    QTest::newRow("unknown charset stays") << "=?x-unknown-set?Q?abc?=" << "=?x-unknown-set?Q?abc?=";
    QTest::newRow("broken Q stays") << "=?UTF-8?Q?Gr=C?=" << "=?UTF-8?Q?Gr=C?=";
    QTest::newRow("broken B stays") << "=?UTF-8?B?R3L*?=" << "=?UTF-8?B?R3L*?=";
    QTest::newRow("blank after a broken word kept") << "=?UTF-8?Q?=Z?= =?UTF-8?Q?ok?="
                                                    << "=?UTF-8?Q?=Z?= ok";
}

void tst_MailText::encodedWords()
{
    QFETCH(QString, value);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeEncodedWords(value), decoded);
}

void tst_MailText::replyText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wasUtf8");

    QTest::newRow("ASCII") << QByteArray("+OK 2 300\r\n") << "+OK 2 300\r\n" << true;
    QTest::newRow("UTF-8") << QByteArray("Subject: Gr\xC3\xBC\xC3\x9F" "e\r\n") << QStringLiteral("Subject: Grüße\r\n")
                           << true;
    QTest::newRow("not UTF-8: one byte per character") << QByteArray("Subject: Gr\xFC\xDF" "e\r\n")
                                                       << QStringLiteral("Subject: Grüße\r\n") << false;
    QTest::newRow("cut-off UTF-8 sequence: Latin-1") << QByteArray("x\xC3") << QStringLiteral("x\u00C3") << false;
    QTest::newRow("a byte-order mark before UTF-8 is skipped")
        << QByteArray("\xEF\xBB\xBF+OK \xC3\xA9t\xC3\xA9\r\n") << QStringLiteral("+OK été\r\n") << true;
}

void tst_MailText::replyText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, wasUtf8);
    QCOMPARE(replyToText(bytes), text);
    bool readAsUtf8 = !wasUtf8;
    QCOMPARE(utf8OrLatin1(bytes, &readAsUtf8), text);
    QCOMPARE(readAsUtf8, wasUtf8);
}

void tst_MailText::logTextSpellsOutLineEnds()
{
    QCOMPARE(escapedForLog("+OK\r\nFrom: x\r\n.\r\n"), QStringLiteral("+OK\\r\\nFrom: x\\r\\n.\\r\\n"));
}

void tst_MailText::logText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("logged");

    QTest::newRow("a backslash is doubled, so an escape in the text cannot pass for one")
        << QByteArray("a\\r\\") << 200 << QStringLiteral("a\\\\r\\\\");
    QTest::newRow("other control bytes are spelt out in hex")
        << QByteArray("\0\t\x1b[2J\x7f", 7) << 200 << QStringLiteral("\\x00\\x09\\x1b[2J\\x7f");
    QTest::newRow("a C1 control read from Latin-1 is spelt out") << QByteArray("-ERR \x85\xE9") << 200
                                                                << QStringLiteral("-ERR \\x85\u00E9");
    QTest::newRow("non-ASCII letters are kept") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC") << 200
                                                << QStringLiteral("Grüße €");
    QTest::newRow("longer text is cut at the most, with dots") << QByteArray("abcdef") << 3
                                                               << QStringLiteral("abc...");
    QTest::newRow("text of exactly the most is whole") << QByteArray("abc") << 3 << QStringLiteral("abc");
    QTest::newRow("the most counts characters, not their spelling")
        << QByteArray("\r\n\r\n") << 2 << QStringLiteral("\\r\\n...");
}

void tst_MailText::logText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, most);
    QFETCH(QString, logged);
    QCOMPARE(escapedForLog(bytes, most), logged);
}

QTEST_GUILESS_MAIN(tst_MailText)
#include "tst_mailtext.moc"
