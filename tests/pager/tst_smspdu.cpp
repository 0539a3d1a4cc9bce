// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// What the encoder sends is read back by Gammu's decoder (python3-gammu), so
// a mistake the encoder shares with a decoder of its own cannot hide.

#include "SmsPdu.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cctype>

using namespace std::chrono_literals;

namespace {

const QString python = QStringLiteral("/usr/bin/python3"); // Debian's, which has gammu
constexpr int decodeLimitMs = 15'000; // it takes a tenth of a second

const QString gsmCode = QStringLiteral("Default_No_Compression");
const QString ucs2Code = QStringLiteral("Unicode_No_Compression");
const QString extensionCharacters = QStringLiteral("^{}\\[~]|\u20AC\f");

struct Decoded
{
    QList<QJsonObject> parts; // one per PDU, in the order given
    QJsonArray joined;        // Gammu's reassembly, one entry per message
};

// Runs Gammu over every PDU of `parts` at once.
void decode(const QList<SmsPduPart> &parts, Decoded &decoded)
{
    QStringList arguments{QStringLiteral(DECODE_SMS_PDU)};
    for (const SmsPduPart &part : parts)
        arguments.append(QString::fromLatin1(part.hex));
    QProcess process;
    process.start(python, arguments);
    QVERIFY2(process.waitForFinished(decodeLimitMs), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 0);
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), parts.size() + 1);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QJsonObject part = QJsonDocument::fromJson(lines.at(i)).object();
        QVERIFY2(!part.contains(QLatin1String("error")), qPrintable(part.value(QLatin1String("error")).toString()));
        QCOMPARE(part.value(QLatin1String("type")).toString(), QStringLiteral("Submit"));
        decoded.parts.append(part);
    }
    decoded.joined = QJsonDocument::fromJson(lines.last()).object().value(QLatin1String("joined")).toArray();
}

// What the modem is handed must hold together on its own: upper-case
// hexadecimal, and the length for AT+CMGS counting the octets after the
// service centre's field.
void checkShape(const SmsPduPart &part)
{
    QVERIFY(!part.hex.isEmpty());
    QCOMPARE(part.hex, part.hex.toUpper());
    QVERIFY(std::all_of(part.hex.cbegin(), part.hex.cend(), [](char c) { return std::isxdigit(quint8(c)); }));
    QCOMPARE(part.hex.size() % 2, 0);
    const int serviceCentreOctets = 1 + part.hex.left(2).toInt(nullptr, 16);
    QCOMPARE(part.tpduLength, part.hex.size() / 2 - serviceCentreOctets);
}

QString field(const QJsonObject &part, const char *name)
{
    return part.value(QLatin1String(name)).toString();
}

int integer(const QJsonObject &part, const char *name)
{
    return part.value(QLatin1String(name)).toInt(-100);
}

// The text as it should arrive: control characters other than LF, CR and FF
// as spaces, lone surrogates as U+FFFD.
QString asSent(const QString &text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
        } else if (c.isSurrogate()) {
            result += QChar(0xFFFD);
        } else if ((c.unicode() < 0x20 && !QStringLiteral("\n\r\f").contains(c)) || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
            result += QLatin1Char(' ');
        } else {
            result += c;
        }
    }
    return result;
}

int septetsOf(const QString &gsmText)
{
    return int(gsmText.size() + std::count_if(gsmText.cbegin(), gsmText.cend(), [](QChar c) { return extensionCharacters.contains(c); }));
}

QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

} // namespace

class TestSmsPdu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedExample();
    void validityPeriod_data();
    void validityPeriod();
    void singlePart_data();
    void singlePart();
    void concatenated_data();
    void concatenated();
    void cut_data();
    void cut();
    void fit_data();
    void fit();
    void refusals_data();
    void refusals();
    void randomTextsArriveAsSent();
};

// The well-known worked example: "hellohello" to +46708251358, valid four
// days, with the modem's own service centre.
void TestSmsPdu::publishedExample()
{
    SmsPduOptions options;
    options.validity = 4 * 24h;
    const SmsPduOutcome outcome = encodeSmsSubmit(QStringLiteral("+46708251358"), QStringLiteral("hellohello"), options);
    QVERIFY(outcome.encoded());
    QCOMPARE(outcome.parts.size(), 1);
    QCOMPARE(outcome.parts.at(0).hex, QByteArray("0011000B916407281553F80000AA0AE8329BFD4697D9EC37"));
    QCOMPARE(outcome.parts.at(0).tpduLength, 23);
    QCOMPARE(outcome.summary(), QStringLiteral("1 part, GSM 7-bit"));
}

// The first octet and the validity octet, read straight from the PDU: Gammu
// does not report them. After the empty service centre field come the first
// octet, message reference 00, the number 1234 (04 81 2143), PID 00, DCS 00,
// the validity octet if any, and the length of the text, 01.
void TestSmsPdu::validityPeriod_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QByteArray>("head");
    const auto relative = [](const char *octet) { return QByteArray("001100048121430000") + octet + "01"; };
    QTest::newRow("none: the service centre's own default") << 0 << QByteArray("00010004812143000001");
    QTest::newRow("five minutes") << 5 << relative("00");
    QTest::newRow("an hour") << 60 << relative("0B");
    QTest::newRow("twelve hours") << 12 * 60 << relative("8F");
    QTest::newRow("a minute over twelve hours, rounded up") << 12 * 60 + 1 << relative("90");
    QTest::newRow("a day, the default") << 24 * 60 << relative("A7");
    QTest::newRow("thirty days") << 30 * 24 * 60 << relative("C4");
    QTest::newRow("thirty-one days, rounded up to five weeks") << 31 * 24 * 60 << relative("C5");
    QTest::newRow("two years, the longest there is") << 2 * 365 * 24 * 60 << relative("FF");
}

void TestSmsPdu::validityPeriod()
{
    QFETCH(int, minutes);
    QFETCH(QByteArray, head);
    SmsPduOptions options;
    options.validity = std::chrono::minutes(minutes);
    const SmsPduOutcome outcome = encodeSmsSubmit(QStringLiteral("1234"), QStringLiteral("a"), options);
    QVERIFY(outcome.encoded());
    QVERIFY2(outcome.parts.at(0).hex.startsWith(head), outcome.parts.at(0).hex.constData());
}

void TestSmsPdu::singlePart_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("serviceCentre");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("coding");
    QTest::addColumn<int>("length"); // septets, or UTF-16 units

    const QString hello = QStringLiteral("New mail from Anna: lunch at 12?");
    QTest::newRow("a national number") << "0171234567" << "" << hello << gsmCode << int(hello.size());
    QTest::newRow("an international number") << "+491711234567" << "" << hello << gsmCode << int(hello.size());
    QTest::newRow("an odd count of digits, padded") << "+4917112345678" << "" << hello << gsmCode << int(hello.size());
    QTest::newRow("a service centre given") << "+491711234567" << "+491710760000" << hello << gsmCode << int(hello.size());
    QTest::newRow("a national service centre") << "0171234567" << "0171076000" << hello << gsmCode << int(hello.size());

    const QString table = QStringLiteral(
        "@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r\u00C5\u00E5\u0394_\u03A6\u0393\u039B\u03A9\u03A0"
        "\u03A8\u03A3\u0398\u039E\u00C6\u00E6\u00DF\u00C9 !\"#\u00A4%&'()*+,-./0123456789:;<=>?\u00A1ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        "\u00C4\u00D6\u00D1\u00DC\u00A7\u00BFabcdefghijklmnopqrstuvwxyz\u00E4\u00F6\u00F1\u00FC\u00E0");
    QTest::newRow("the whole default table") << "12345" << "" << table << gsmCode << int(table.size());
    QTest::newRow("each extension character counts two septets")
        << "12345" << "" << extensionCharacters << gsmCode << 2 * int(extensionCharacters.size());
    const QString mixed = QStringLiteral("Gr\u00FC\u00DFe: 5 \u20AC f\u00FCr [K\u00F6ln] ~ {Z\u00FCrich} | a\\b ^");
    QTest::newRow("extension characters among letters") << "12345" << "" << mixed << gsmCode << septetsOf(mixed);
    QTest::newRow("160 septets in one part") << "12345" << "" << repeated(QStringLiteral("x"), 160) << gsmCode << 160;
    QTest::newRow("80 euro signs in one part") << "12345" << "" << repeated(QStringLiteral("\u20AC"), 80) << gsmCode << 160;

    QTest::newRow("Cyrillic in UCS-2") << "+79161234567" << "" << QStringLiteral("\u041F\u0438\u0441\u044C\u043C\u043E")
                                       << ucs2Code << 12;
    const QString emoji = QStringLiteral("Post \U0001F4EC von J\u00FCrgen");
    QTest::newRow("an emoji beyond the BMP is two units") << "12345" << "" << emoji << ucs2Code << 2 * int(emoji.size());
    QTest::newRow("an ellipsis is not in the GSM alphabet") << "12345" << "" << QStringLiteral("wait\u2026") << ucs2Code << 10;
    QTest::newRow("70 UCS-2 units in one part") << "12345" << "" << repeated(QStringLiteral("\u0416"), 70) << ucs2Code << 140;
    QTest::newRow("35 emoji in one part") << "12345" << "" << repeated(QStringLiteral("\U0001F600"), 35) << ucs2Code << 140;

    const QString controls = QStringLiteral("a\tb\u0001c\nd\re\ff\u007Fg\u0085h");
    QTest::newRow("control characters go out as spaces") << "12345" << "" << controls << gsmCode << septetsOf(asSent(controls));
    const QString lone = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDE00);
    QTest::newRow("lone surrogates go out as U+FFFD") << "12345" << "" << lone << ucs2Code << 8;
}

void TestSmsPdu::singlePart()
{
    QFETCH(QString, number);
    QFETCH(QString, serviceCentre);
    QFETCH(QString, text);
    QFETCH(QString, coding);
    QFETCH(int, length);

    SmsPduOptions options;
    options.serviceCentre = serviceCentre;
    const SmsPduOutcome outcome = encodeSmsSubmit(number, text, options);
    QVERIFY2(outcome.encoded(), qPrintable(outcome.description));
    QCOMPARE(outcome.parts.size(), 1);
    QVERIFY(!outcome.cut);
    QCOMPARE(outcome.coding, coding == gsmCode ? SmsCoding::Gsm7 : SmsCoding::Ucs2);
    checkShape(outcome.parts.at(0));

    Decoded decoded;
    decode(outcome.parts, decoded);
    if (QTest::currentTestFailed())
        return;
    const QJsonObject part = decoded.parts.at(0);
    QCOMPARE(field(part, "number"), number);
    QCOMPARE(field(part, "smsc"), serviceCentre);
    QCOMPARE(field(part, "coding"), coding);
    QCOMPARE(field(part, "text"), asSent(text));
    QCOMPARE(integer(part, "length"), coding == gsmCode ? length : length / 2);
    QCOMPARE(field(part, "udhType"), QStringLiteral("NoUDH"));
    QCOMPARE(integer(part, "class"), -1);
    QCOMPARE(integer(part, "rejectDuplicates"), 0);
}

void TestSmsPdu::concatenated_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<QString>("coding");
    QTest::addColumn<QStringList>("pieces"); // the text of each part

    const QString x153 = repeated(QStringLiteral("x"), 153);
    QTest::newRow("161 septets take two parts") << repeated(QStringLiteral("x"), 161) << 3 << gsmCode
                                                << QStringList{x153, QStringLiteral("xxxxxxxx")};
    QTest::newRow("three full parts") << repeated(x153, 3) << 3 << gsmCode << QStringList{x153, x153, x153};
    QTest::newRow("an escape pair moves whole to the next part")
        << repeated(QStringLiteral("y"), 152) + QStringLiteral("\u20ACzzzzzzzzzz") << 3 << gsmCode
        << QStringList{repeated(QStringLiteral("y"), 152), QStringLiteral("\u20ACzzzzzzzzzz")};
    QTest::newRow("an escape pair that just fits stays")
        << repeated(QStringLiteral("y"), 151) + QStringLiteral("{}zzzzzzzzzz") << 3 << gsmCode
        << QStringList{repeated(QStringLiteral("y"), 151) + QStringLiteral("{"), QStringLiteral("}zzzzzzzzzz")};
    const QString zh67 = repeated(QStringLiteral("\u6F22"), 67);
    QTest::newRow("71 UCS-2 units take two parts") << repeated(QStringLiteral("\u6F22"), 71) << 3 << ucs2Code
                                                   << QStringList{zh67, repeated(QStringLiteral("\u6F22"), 4)};
    QTest::newRow("a surrogate pair moves whole to the next part")
        << repeated(QStringLiteral("a"), 66) + QStringLiteral("\U0001F4EC and more") << 3 << ucs2Code
        << QStringList{repeated(QStringLiteral("a"), 66), QStringLiteral("\U0001F4EC and more")};
    const QString many = repeated(QStringLiteral("abcdefghij"), 100);
    QStringList pieces;
    for (qsizetype at = 0; at < many.size(); at += 153)
        pieces.append(many.mid(at, 153));
    QTest::newRow("seven parts allowed and used") << many << 7 << gsmCode << pieces;
}

void TestSmsPdu::concatenated()
{
    QFETCH(QString, text);
    QFETCH(int, maxParts);
    QFETCH(QString, coding);
    QFETCH(QStringList, pieces);

    SmsPduOptions options;
    options.maxParts = maxParts;
    options.reference = 0xA7;
    const SmsPduOutcome outcome = encodeSmsSubmit(QStringLiteral("+4917112345"), text, options);
    QVERIFY2(outcome.encoded(), qPrintable(outcome.description));
    QVERIFY(!outcome.cut);
    QCOMPARE(outcome.parts.size(), pieces.size());
    for (const SmsPduPart &part : outcome.parts)
        checkShape(part);

    Decoded decoded;
    decode(outcome.parts, decoded);
    if (QTest::currentTestFailed())
        return;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QJsonObject part = decoded.parts.at(i);
        QCOMPARE(field(part, "coding"), coding);
        QCOMPARE(field(part, "udhType"), QStringLiteral("ConcatenatedMessages"));
        QCOMPARE(integer(part, "reference"), 0xA7);
        QCOMPARE(integer(part, "total"), int(pieces.size()));
        QCOMPARE(integer(part, "sequence"), int(i + 1));
        QCOMPARE(field(part, "text"), pieces.at(i));
        QCOMPARE(integer(part, "length"), coding == gsmCode ? septetsOf(pieces.at(i)) : int(pieces.at(i).size()));
    }
    QCOMPARE(decoded.joined, QJsonArray{text});
}

void TestSmsPdu::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<QString>("coding");
    QTest::addColumn<QString>("arrives");

    QTest::newRow("GSM in one part ends in three dots")
        << repeated(QStringLiteral("x"), 161) << 1 << gsmCode << repeated(QStringLiteral("x"), 157) + QStringLiteral("...");
    QTest::newRow("GSM in three parts")
        << repeated(QStringLiteral("x"), 460) << 3 << gsmCode << repeated(QStringLiteral("x"), 456) + QStringLiteral("...");
    QTest::newRow("a space before the mark is left out")
        << repeated(QStringLiteral("x"), 156) + QStringLiteral("  yyyy") << 1 << gsmCode
        << repeated(QStringLiteral("x"), 156) + QStringLiteral("...");
    QTest::newRow("an escape pair that would leave no room for the mark")
        << repeated(QStringLiteral("x"), 156) + QStringLiteral("\u20ACyyyy") << 1 << gsmCode
        << repeated(QStringLiteral("x"), 156) + QStringLiteral("...");
    QTest::newRow("UCS-2 ends in an ellipsis")
        << repeated(QStringLiteral("\u0416"), 71) << 1 << ucs2Code << repeated(QStringLiteral("\u0416"), 69) + QStringLiteral("\u2026");
    QTest::newRow("UCS-2 in three parts")
        << repeated(QStringLiteral("\u0416"), 300) << 3 << ucs2Code << repeated(QStringLiteral("\u0416"), 200) + QStringLiteral("\u2026");
    QTest::newRow("a surrogate pair is not cut in half")
        << repeated(QStringLiteral("\u0416"), 68) + QStringLiteral("\U0001F600\u0416") << 1 << ucs2Code
        << repeated(QStringLiteral("\u0416"), 68) + QStringLiteral("\u2026");
    QTest::newRow("a character beyond GSM that is cut off anyway keeps GSM")
        << repeated(QStringLiteral("x"), 600) + QStringLiteral("\U0001F600") << 3 << gsmCode
        << repeated(QStringLiteral("x"), 456) + QStringLiteral("...");
    QTest::newRow("one early keeps UCS-2")
        << QStringLiteral("\U0001F600") + repeated(QStringLiteral("x"), 600) << 3 << ucs2Code
        << QStringLiteral("\U0001F600") + repeated(QStringLiteral("x"), 198) + QStringLiteral("\u2026");
    const QString long5000 = repeated(QStringLiteral("Mail from Anna \u20AC{"), 5000 / 17 + 1).left(5000);
    QTest::newRow("5,000 characters") << long5000 << 3 << gsmCode << QString();
}

void TestSmsPdu::cut()
{
    QFETCH(QString, text);
    QFETCH(int, maxParts);
    QFETCH(QString, coding);
    QFETCH(QString, arrives);

    SmsPduOptions options;
    options.maxParts = maxParts;
    const SmsPduOutcome outcome = encodeSmsSubmit(QStringLiteral("12345"), text, options);
    QVERIFY2(outcome.encoded(), qPrintable(outcome.description));
    QVERIFY(outcome.cut);
    QVERIFY(outcome.summary().endsWith(QStringLiteral(", cut to fit")));
    QCOMPARE(outcome.parts.size(), maxParts);

    const SmsFit fit = smsFit(text, maxParts);
    QVERIFY(fit.cut);
    QCOMPARE(fit.parts, maxParts);
    QCOMPARE(fit.coding, outcome.coding);
    const QString mark = coding == gsmCode ? QStringLiteral("...") : QStringLiteral("\u2026");
    if (arrives.isEmpty()) // long enough to work out here the way the encoder does
        arrives = text.left(fit.fitting) + mark;
    QCOMPARE(text.left(fit.fitting) + mark, arrives);

    Decoded decoded;
    decode(outcome.parts, decoded);
    if (QTest::currentTestFailed())
        return;
    QString joined;
    for (const QJsonObject &part : decoded.parts) {
        QCOMPARE(field(part, "coding"), coding);
        joined += field(part, "text");
    }
    QCOMPARE(joined, arrives);
    if (maxParts > 1)
        QCOMPARE(decoded.joined, QJsonArray{arrives});
}

void TestSmsPdu::fit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<bool>("gsm");
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("spare");

    QTest::newRow("nothing yet") << QString() << 3 << true << 1 << 160;
    QTest::newRow("a short text") << QStringLiteral("hello") << 3 << true << 1 << 155;
    QTest::newRow("extension characters take two") << QStringLiteral("[5 \u20AC]") << 3 << true << 1 << 152;
    QTest::newRow("one part full") << repeated(QStringLiteral("x"), 160) << 3 << true << 1 << 0;
    QTest::newRow("one over: two parts of 153") << repeated(QStringLiteral("x"), 161) << 3 << true << 2 << 145;
    QTest::newRow("an escape pair left over at a part's end")
        << repeated(QStringLiteral("\u20AC"), 81) << 3 << true << 2 << 143;
    QTest::newRow("UCS-2, one part") << QStringLiteral("\u0416\u0416") << 3 << false << 1 << 68;
    QTest::newRow("UCS-2, emoji count two") << repeated(QStringLiteral("\U0001F600"), 36) << 3 << false << 2 << 61;
    QTest::newRow("a limit over 255 is taken as 255") << repeated(QStringLiteral("x"), 2000) << 1000 << true << 14 << 142;
    QTest::newRow("a limit under one is taken as one") << QStringLiteral("hello") << 0 << true << 1 << 155;
}

void TestSmsPdu::fit()
{
    QFETCH(QString, text);
    QFETCH(int, maxParts);
    QFETCH(bool, gsm);
    QFETCH(int, parts);
    QFETCH(int, spare);

    const SmsFit fit = smsFit(text, maxParts);
    QCOMPARE(fit.coding, gsm ? SmsCoding::Gsm7 : SmsCoding::Ucs2);
    QVERIFY(!fit.cut);
    QCOMPARE(fit.fitting, text.size());
    QCOMPARE(fit.parts, parts);
    QCOMPARE(fit.spare, spare);
    if (!text.isEmpty() && maxParts >= 1 && maxParts <= 255) {
        SmsPduOptions options;
        options.maxParts = maxParts;
        QCOMPARE(encodeSmsSubmit(QStringLiteral("1"), text, options).parts.size(), parts);
    }
}

void TestSmsPdu::refusals_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("serviceCentre");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<SmsPduOutcome::Kind>("kind");
    QTest::addColumn<QString>("description");

    const QString rule = QStringLiteral(": use only digits, with a \"+\" in front for an international number "
                                        "(at most 20 digits, or 15 after the \"+\").");
    const QString badNumber = QStringLiteral("The number to send the text message to, \"%1\", is not a telephone number") + rule;
    using Kind = SmsPduOutcome::Kind;
    QTest::newRow("no number") << "" << "" << "hi" << 3 << Kind::InvalidNumber
                               << "There is no number to send the text message to.";
    QTest::newRow("a letter in the number") << "0171a234" << "" << "hi" << 3 << Kind::InvalidNumber << badNumber.arg("0171a234");
    QTest::newRow("a space in the number") << "+49 171 234" << "" << "hi" << 3 << Kind::InvalidNumber << badNumber.arg("+49 171 234");
    QTest::newRow("a plus alone") << "+" << "" << "hi" << 3 << Kind::InvalidNumber << badNumber.arg("+");
    QTest::newRow("two plus signs") << "++4917" << "" << "hi" << 3 << Kind::InvalidNumber << badNumber.arg("++4917");
    QTest::newRow("a plus inside") << "49+17" << "" << "hi" << 3 << Kind::InvalidNumber << badNumber.arg("49+17");
    QTest::newRow("16 digits after the plus") << "+1234567890123456" << "" << "hi" << 3 << Kind::InvalidNumber
                                              << badNumber.arg("+1234567890123456");
    QTest::newRow("21 digits") << "123456789012345678901" << "" << "hi" << 3 << Kind::InvalidNumber
                               << badNumber.arg("123456789012345678901");
    QTest::newRow("digits of another script") << "\u0661\u0662\u0663" << "" << "hi" << 3 << Kind::InvalidNumber
                                              << badNumber.arg("\u0661\u0662\u0663");
    QTest::newRow("a very long number is shortened in the text")
        << repeated(QStringLiteral("9"), 5000) << "" << "hi" << 3 << Kind::InvalidNumber
        << badNumber.arg(repeated(QStringLiteral("9"), 31) + QStringLiteral("\u2026"));
    QTest::newRow("a service centre that is no number")
        << "0171234" << "SMSC" << "hi" << 3 << Kind::InvalidServiceCentre
        << QStringLiteral("The service centre number, \"SMSC\", is not a telephone number") + rule;
    QTest::newRow("no text") << "0171234" << "" << "" << 3 << Kind::EmptyText
                             << "The text message is empty, so there is nothing to send.";
    QTest::newRow("no parts allowed") << "0171234" << "" << "hi" << 0 << Kind::InvalidPartLimit
                                      << "A text message can be sent in 1 to 255 parts, not 0.";
    QTest::newRow("more parts than a message can have") << "0171234" << "" << "hi" << 256 << Kind::InvalidPartLimit
                                                        << "A text message can be sent in 1 to 255 parts, not 256.";
}

void TestSmsPdu::refusals()
{
    QFETCH(QString, number);
    QFETCH(QString, serviceCentre);
    QFETCH(QString, text);
    QFETCH(int, maxParts);
    QFETCH(SmsPduOutcome::Kind, kind);
    QFETCH(QString, description);

    SmsPduOptions options;
    options.serviceCentre = serviceCentre;
    options.maxParts = maxParts;
    const SmsPduOutcome outcome = encodeSmsSubmit(number, text, options);
    QVERIFY(!outcome.encoded());
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.description, description);
    QVERIFY(outcome.parts.isEmpty());
    QVERIFY(!outcome.transient);
    QVERIFY(!outcome.summary().isEmpty());
    if (!number.isEmpty())
        QVERIFY(!outcome.summary().contains(number));
}

// Texts of every kind of character, control characters and lone surrogates
// among them, each sent in the parts allowed and read back as meant.
void TestSmsPdu::randomTextsArriveAsSent()
{
    const QStringList pool{QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral(" "), QStringLiteral("\u20AC"),
                           QStringLiteral("{"), QStringLiteral("\n"), QStringLiteral("\u00E9"), QStringLiteral("\u0416"),
                           QStringLiteral("\U0001F600"), QStringLiteral("\t"), QStringLiteral("\u0001"),
                           QString(QChar(0xD800)), QString(QChar(0xDC00)), QStringLiteral("\u2026"), QStringLiteral("@")};
    QRandomGenerator random(20260102);
    QList<SmsPduPart> all;
    struct Sent
    {
        qsizetype parts;
        QString arrives;
        SmsCoding coding;
        quint8 reference;
    };
    QList<Sent> sent;
    for (int round = 0; round < 40; ++round) {
        QString text;
        const int length = 1 + int(random.bounded(400));
        // Mostly one kind of character, so both codings come up.
        const bool gsmOnly = random.bounded(2) == 0;
        for (int i = 0; i < length; ++i)
            text += pool.at(int(random.bounded(gsmOnly ? 3 : int(pool.size()))));
        SmsPduOptions options;
        options.maxParts = 1 + int(random.bounded(4));
        options.reference = quint8(round);
        const SmsPduOutcome outcome = encodeSmsSubmit(QStringLiteral("+4917112345"), text, options);
        QVERIFY2(outcome.encoded(), qPrintable(outcome.description));
        QVERIFY(outcome.parts.size() <= options.maxParts);
        const SmsFit fit = smsFit(text, options.maxParts);
        QCOMPARE(fit.cut, outcome.cut);
        QCOMPARE(fit.parts, outcome.parts.size());
        QCOMPARE(fit.coding, outcome.coding);
        QString arrives = asSent(text.left(fit.fitting));
        if (outcome.cut)
            arrives += outcome.coding == SmsCoding::Gsm7 ? QStringLiteral("...") : QStringLiteral("\u2026");
        for (const SmsPduPart &part : outcome.parts)
            checkShape(part);
        all.append(outcome.parts);
        sent.append({outcome.parts.size(), arrives, outcome.coding, options.reference});
    }

    Decoded decoded;
    decode(all, decoded);
    if (QTest::currentTestFailed())
        return;
    qsizetype at = 0;
    for (const Sent &message : sent) {
        QString joined;
        for (qsizetype i = 0; i < message.parts; ++i, ++at) {
            const QJsonObject part = decoded.parts.at(at);
            QCOMPARE(field(part, "coding"), message.coding == SmsCoding::Gsm7 ? gsmCode : ucs2Code);
            const int length = integer(part, "length");
            if (message.parts == 1) {
                QCOMPARE(field(part, "udhType"), QStringLiteral("NoUDH"));
                QVERIFY(length <= (message.coding == SmsCoding::Gsm7 ? 160 : 70));
            } else {
                QCOMPARE(integer(part, "reference"), int(message.reference));
                QCOMPARE(integer(part, "total"), int(message.parts));
                QCOMPARE(integer(part, "sequence"), int(i + 1));
                QVERIFY(length <= (message.coding == SmsCoding::Gsm7 ? 153 : 67));
            }
            joined += field(part, "text");
        }
        QCOMPARE(joined, message.arrives);
    }
}

QTEST_GUILESS_MAIN(TestSmsPdu)
#include "tst_smspdu.moc"
