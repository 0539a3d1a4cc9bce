// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Received messages made by Gammu's encoder (python3-gammu), which the
// program does not share, are read back by the decoder; the cases Gammu
// cannot make (an offset from UTC, data, status reports, broken PDUs) are
// written out octet by octet.

#include "GammuPdus.h"
#include "SmsDeliver.h"

#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

namespace {

// The PDUs Gammu makes of a message (see encode_sms_deliver.py).
QList<QByteArray> encoded(const QJsonObject &message)
{
    return gammuDeliverPdus(QStringLiteral(ENCODE_SMS_DELIVER), message);
}

// The time every message Gammu makes carries.
const QDateTime gammuTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone(0));

} // namespace

class TestSmsDeliver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsWhatGammuWrites_data();
    void readsWhatGammuWrites();
    void readsHandMadePdus_data();
    void readsHandMadePdus();
};

void TestSmsDeliver::readsWhatGammuWrites_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<int>("expectedParts");

    const QString long7 = QStringLiteral("Server down since 04:00, load 99%. ").repeated(6);
    QTest::newRow("a GSM text from an international number")
        << "+491711234567" << "Reply 1 to stop repeats" << false << "single" << 1;
    QTest::newRow("the whole default alphabet's specials")
        << "+4917112" << QStringLiteral("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./:;<=>?¡ÄÖÑÜ§¿äöñüà")
        << false << "single" << 1;
    QTest::newRow("the extension table") << "+4917112" << QStringLiteral("1 ^{}\\[~]|€ ok") << false << "single" << 1;
    QTest::newRow("a national number") << "01711234567" << "1" << false << "single" << 1;
    QTest::newRow("a short code with an odd count of digits") << "22333" << "ack" << false << "single" << 1;
    QTest::newRow("an alphanumeric sender") << "Bank" << "Your code" << false << "single" << 1;
    QTest::newRow("UCS-2") << "+4917112" << QStringLiteral("Grüße, Привет, 你好") << true << "single" << 1;
    QTest::newRow("UCS-2 beyond the basic plane") << "+4917112" << QStringLiteral("ok \U0001F44D") << true << "single" << 1;
    QTest::newRow("a GSM text in two parts, 8-bit reference") << "+4917112" << long7 << false << "concat8" << 2;
    QTest::newRow("a GSM text in parts, 16-bit reference") << "+4917112" << long7 + long7 << false << "concat16" << 3;
    QTest::newRow("extension characters across the parts")
        << "+4917112" << QStringLiteral("{€}").repeated(60) << false << "concat8" << 3;
    QTest::newRow("UCS-2 in parts") << "+4917112" << QStringLiteral("Привет мир. ").repeated(10) << true << "concat8" << 2;
}

void TestSmsDeliver::readsWhatGammuWrites()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(bool, unicode);
    QFETCH(QString, parts);
    QFETCH(int, expectedParts);

    const QList<QByteArray> pdus = encoded(QJsonObject{{QStringLiteral("number"), number},
                                                       {QStringLiteral("text"), text},
                                                       {QStringLiteral("unicode"), unicode},
                                                       {QStringLiteral("parts"), parts}});
    QCOMPARE(pdus.size(), expectedParts);
    QString joined;
    int reference = -2;
    for (qsizetype i = 0; i < pdus.size(); ++i) {
        const SmsDeliver message = readSmsDeliver(pdus.at(i));
        QVERIFY2(message.isText(), qPrintable(message.why));
        QCOMPARE(message.from, number);
        QCOMPARE(message.alphanumericSender, number == QLatin1String("Bank"));
        QCOMPARE(message.serviceCentre, QStringLiteral("+4917000000"));
        QCOMPARE(message.time, gammuTime);
        QCOMPARE(message.time.offsetFromUtc(), 0);
        QCOMPARE(message.coding, unicode ? SmsDeliver::Coding::Ucs2 : SmsDeliver::Coding::Gsm7);
        if (expectedParts == 1) {
            QCOMPARE(message.reference, -1);
        } else {
            QVERIFY(message.isPart());
            if (reference != -2)
                QCOMPARE(message.reference, reference);
            reference = message.reference;
            QCOMPARE(message.part, i + 1);
            QCOMPARE(message.total, expectedParts);
        }
        joined += message.text;
    }
    QCOMPARE(joined, text);
}

void TestSmsDeliver::readsHandMadePdus_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<SmsDeliver::Kind>("kind");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("why");

    using Kind = SmsDeliver::Kind;
    // No service centre; "0A81" ten digits of an unknown type; protocol 00;
    // the stamp 26-12-31 23:59:58 at UTC-5 (20 quarters, sign bit set).
    const QByteArray head = "00040A811017214365";
    const QByteArray stamp = "6221133295850A";
    const QDateTime newYearsEve(QDate(2026, 12, 31), QTime(23, 59, 58), QTimeZone(-5 * 3600));
    QTest::newRow("an offset west of UTC")
        << head + "0000" + stamp + "02E834" << Kind::Text << "0171123456" << "hi" << newYearsEve << "";
    QTest::newRow("an offset east of UTC, lower-case hex")
        << QByteArray(head + "0000" + "62211332958540" + "02E834").toLower() << Kind::Text << "0171123456" << "hi"
        << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58), QTimeZone(3600)) << "";
    QTest::newRow("a stamp that is no date reads as none")
        << head + "0000" + "FF211332958500" + "02E834" << Kind::Text << "0171123456" << "hi" << QDateTime() << "";
    QTest::newRow("an escape the extension table does not know reads as the default character")
        << head + "0000" + stamp + "029B20" << Kind::Text << "0171123456" << "A" << newYearsEve << "";
    QTest::newRow("a concatenation element numbered 0 is ignored")
        << "00440A811017214365" + QByteArray("0000") + stamp + "09050003070200D069" << Kind::Text << "0171123456"
        << "hi" << newYearsEve << "";
    QTest::newRow("8-bit data") << head + "0004" + stamp + "0401020304" << Kind::Unreadable << "0171123456" << ""
                                << newYearsEve << "8-bit data";
    QTest::newRow("compressed text") << head + "0020" + stamp + "02E834" << Kind::Unreadable << "0171123456" << ""
                                     << newYearsEve << "compressed text";
    QTest::newRow("a status report") << QByteArray("0006") + "0A811017214365" << Kind::Unreadable << "" << ""
                                     << QDateTime() << "a status report";
    QTest::newRow("cut short in the text") << head + "0000" + stamp + "A0E834" << Kind::Malformed << "0171123456"
                                           << "" << newYearsEve << "cut short";
    QTest::newRow("cut short in the address") << QByteArray("00040A8110") << Kind::Malformed << "" << ""
                                              << QDateTime() << "cut short";
    QTest::newRow("a header longer than the message")
        << "00440A811017214365" + QByteArray("0000") + stamp + "02FF00" << Kind::Malformed << "0171123456" << ""
        << newYearsEve << "header longer than the message";
    QTest::newRow("an address of 99 digits") << QByteArray("000463811071214365") << Kind::Malformed << "" << ""
                                             << QDateTime() << "sender address too long";
    QTest::newRow("not hexadecimal") << QByteArray("0004ZZ") << Kind::Malformed << "" << "" << QDateTime()
                                     << "not hexadecimal";
    QTest::newRow("nothing") << QByteArray() << Kind::Malformed << "" << "" << QDateTime() << "cut short";
}

void TestSmsDeliver::readsHandMadePdus()
{
    QFETCH(QByteArray, pdu);
    QFETCH(SmsDeliver::Kind, kind);
    QFETCH(QString, from);
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    QFETCH(QString, why);

    const SmsDeliver message = readSmsDeliver(pdu);
    QCOMPARE(message.kind, kind);
    QCOMPARE(message.why, why);
    QCOMPARE(message.from, from);
    QCOMPARE(message.text, text);
    QCOMPARE(message.time, time);
    if (time.isValid())
        QCOMPARE(message.time.offsetFromUtc(), time.offsetFromUtc());
    QCOMPARE(message.reference, -1);
}

QTEST_GUILESS_MAIN(TestSmsDeliver)
#include "tst_smsdeliver.moc"
