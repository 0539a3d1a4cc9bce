// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Reading and deleting the messages a GSM modem received, against the modem
// on a pty, with messages made by Gammu's encoder (python3-gammu).

#include "GammuPdus.h"
#include "LogLines.h"
#include "PtyGsmModem.h"
#include "SmsModem.h"
#include "SmsReassembler.h"
#include "StandInLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimeZone>
#include <QtTest>

using namespace std::chrono_literals;
using Moment = PtyGsmModem::Moment;

Q_DECLARE_METATYPE(PtyGsmModem::Moment)

namespace {

// "hellohello" to +46708251358: a message kept to send, status 2.
const QByteArray kOutgoing = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
// 8-bit data from 0171123456.
const QByteArray kData = "00040A81101721436500046221133295850A0401020304";
const QByteArray kUpToListing = "AT\rAT+CMEE=1\rAT+CPIN?\rAT+CMGF=0\rAT+CNMI=2,1,0,0,0\rAT+CMGL=4\r";

QList<QByteArray> gammu(const QString &number, const QString &text, const QString &parts = QStringLiteral("single"),
                        bool unicode = false)
{
    const QJsonObject message{{QStringLiteral("number"), number}, {QStringLiteral("text"), text},
                           {QStringLiteral("parts"), parts}, {QStringLiteral("unicode"), unicode}};
    return gammuDeliverPdus(QStringLiteral(ENCODE_SMS_DELIVER), message);
}

struct World
{
    PtyGsmModem modem;
    SmsModemLimits limits;
    LogLines log{"korvelle.pager.gsm"};

    World()
    {
        limits = standInSmsLimits();
    }
    ModemPort port() const { return ModemPort{3, modem.devicePath()}; }
    IncomingTexts readAll(const QString &pin = {})
    {
        SmsModem sms(limits);
        const IncomingTexts texts = sms.readAll(port(), pin);
        modem.sync();
        return texts;
    }
};

} // namespace

class tst_SmsInbox final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsAndDeletesTheStore();
    void newMessageDuringASend_data();
    void newMessageDuringASend();
    void newMessageWhileReading();
    void multipartReplyJoined();
    void modemRefusals_data();
    void modemRefusals();
};

void tst_SmsInbox::initTestCase()
{
    PtyGsmModem probe;
    QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
    QVERIFY2(!gammu(QStringLiteral("+1"), QStringLiteral("x")).isEmpty(), "python3-gammu cannot encode");
}

void tst_SmsInbox::readsAndDeletesTheStore()
{
    World world;
    world.modem.setPin("4711");
    const QByteArray reply = gammu(QStringLiteral("+491711234567"), QStringLiteral("1 ok, on my way")).constFirst();
    const QByteArray earlier = gammu(QStringLiteral("+4930998877"), QStringLiteral("Gruß"), {}, true).constFirst();
    QCOMPARE(world.modem.storeMessage(reply), 1);
    QCOMPARE(world.modem.storeMessage(kData), 2);
    QCOMPARE(world.modem.storeMessage(earlier, 1), 3);
    QCOMPARE(world.modem.storeMessage(kOutgoing, 2), 4);

    const IncomingTexts texts = world.readAll(QStringLiteral("4711"));
    QVERIFY2(texts.read(), qPrintable(texts.outcome.summary));
    QCOMPARE(world.modem.received(), QByteArray("AT\rAT+CMEE=1\rAT+CPIN?\rAT+CPINR=\"SIM PIN\"\rAT+CPIN=\"4711\"\rAT+CMGF=0\rAT+CNMI=2,1,0,0,0\r"
                                                "AT+CMGL=4\rAT+CMGD=1\rAT+CMGD=2\rAT+CMGD=3\r"));
    QCOMPARE(texts.messages.size(), 3);
    QCOMPARE(texts.messages.at(0).index, 1);
    QCOMPARE(texts.messages.at(0).status, 0);
    QCOMPARE(texts.messages.at(0).message.from, QStringLiteral("+491711234567"));
    QCOMPARE(texts.messages.at(0).message.text, QStringLiteral("1 ok, on my way"));
    QCOMPARE(texts.messages.at(1).message.kind, SmsDeliver::Kind::Unreadable);
    QCOMPARE(texts.messages.at(2).message.text, QStringLiteral("Gruß"));
    QCOMPARE(texts.messages.at(2).status, 1);
    for (const StoredSms &stored : texts.messages)
        QVERIFY(stored.deleted);
    // The message kept to send stays.
    QCOMPARE(world.modem.storedIndexes(), QList<int>{4});

    // The log names the senders by their last digits, never a text or the PIN.
    const QString log = world.log.at({QtInfoMsg, QtWarningMsg}).join(QLatin1Char('\n'));
    QVERIFY2(log.contains(QLatin1String("A text from ...4567 of 15 characters at 1")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("An unreadable message from ...3456 at 2 (8-bit data)")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("Read 3 received messages")), qPrintable(log));
    for (const char *secret : {"on my way", "Gru", "491711234567", "4711"})
        QVERIFY2(!world.log.text().contains(QLatin1String(secret)), secret);
}

void tst_SmsInbox::newMessageDuringASend_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<Moment>("moment");

    QTest::newRow("between AT+CMGS and its prompt") << QByteArray("AT+CMGS") << Moment::AfterEcho;
    QTest::newRow("between the message and +CMGS") << QByteArray("AT+CMGS") << Moment::AfterPdu;
    QTest::newRow("between +CMGS and OK") << QByteArray("AT+CMGS") << Moment::BeforeFinal;
    QTest::newRow("in the answer to AT+CREG?") << QByteArray("AT+CREG?") << Moment::BeforeFinal;
}

void tst_SmsInbox::newMessageDuringASend()
{
    QFETCH(QByteArray, command);
    QFETCH(Moment, moment);

    World world;
    const QByteArray reply = gammu(QStringLiteral("+491711234567"), QStringLiteral("1")).constFirst();
    QCOMPARE(world.modem.storeMessage(reply), 1);
    world.modem.addUnsolicited(command, moment, "\r\n+CMTI: \"SM\",1\r\n");

    SmsModem sms(world.limits);
    const SmsModemOutcome sent = sms.send(world.port(), {}, {{"0011000B916407281553F80000AA0AE8329BFD4697D9EC37", 23}});
    QVERIFY2(sent.sent(), qPrintable(sent.description));
    QCOMPARE(sent.messageReferences, QList<int>{17});
    QCOMPARE(sent.announcedMessages, QList<int>{1});

    const IncomingTexts texts = world.readAll();
    QVERIFY2(texts.read(), qPrintable(texts.outcome.summary));
    QCOMPARE(texts.messages.size(), 1);
    QCOMPARE(texts.messages.constFirst().message.text, QStringLiteral("1"));
    QVERIFY(world.modem.storedIndexes().isEmpty());
}

void tst_SmsInbox::newMessageWhileReading()
{
    World world;
    const QByteArray first = gammu(QStringLiteral("+491711234567"), QStringLiteral("first")).constFirst();
    const QByteArray second = gammu(QStringLiteral("+491711234567"), QStringLiteral("second")).constFirst();
    world.modem.storeMessage(first);
    // It arrives as the first one is deleted, and takes its index.
    world.modem.arriveDuring("AT+CMGD=1", second);

    const IncomingTexts texts = world.readAll();
    QVERIFY2(texts.read(), qPrintable(texts.outcome.summary));
    QCOMPARE(world.modem.received(), kUpToListing + "AT+CMGD=1\rAT+CMGR=1\rAT+CMGD=1\r");
    QCOMPARE(texts.messages.size(), 2);
    QCOMPARE(texts.messages.at(0).message.text, QStringLiteral("first"));
    QCOMPARE(texts.messages.at(1).message.text, QStringLiteral("second"));
    QCOMPARE(texts.outcome.announcedMessages, QList<int>{1});
    QVERIFY(world.modem.storedIndexes().isEmpty());
}

void tst_SmsInbox::multipartReplyJoined()
{
    World world;
    const QString long7 = QStringLiteral("Ack 1. Looking at the server now, will call back in ten minutes. ").repeated(3);
    const QList<QByteArray> parts = gammu(QStringLiteral("+491711234567"), long7, QStringLiteral("concat8"));
    QCOMPARE(parts.size(), 2);
    const QList<QByteArray> other = gammu(QStringLiteral("+491719999"), long7 + long7, QStringLiteral("concat8"));
    QCOMPARE(other.size(), 3);
    world.modem.storeMessage(parts.at(1));
    world.modem.storeMessage(other.at(0)); // its other parts never come
    world.modem.storeMessage(parts.at(0));

    const IncomingTexts texts = world.readAll();
    QVERIFY2(texts.read(), qPrintable(texts.outcome.summary));
    QCOMPARE(texts.messages.size(), 3);

    const QDateTime now(QDate(2026, 3, 4), QTime(6, 0), QTimeZone(0));
    SmsReassembler reassembler({5min, 32});
    QList<JoinedSms> joined;
    for (const StoredSms &stored : texts.messages)
        joined += reassembler.take(stored.message, now).joined;
    QCOMPARE(joined.size(), 1);
    QCOMPARE(joined.constFirst().from, QStringLiteral("+491711234567"));
    QCOMPARE(joined.constFirst().text, long7);
    QCOMPARE(joined.constFirst().parts, 2);
    QCOMPARE(reassembler.pending(), 1);
    QVERIFY(reassembler.expire(now.addSecs(4 * 60)).isEmpty());
    const QList<DroppedSms> dropped = reassembler.expire(now.addSecs(5 * 60));
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.constFirst().from, QStringLiteral("+491719999"));
    QCOMPARE(dropped.constFirst().partsHeld, 1);
    QCOMPARE(dropped.constFirst().total, 3);
    QVERIFY(world.modem.storedIndexes().isEmpty());
}

void tst_SmsInbox::modemRefusals_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<QByteArray>("wireAfterListing");

    QTest::newRow("no announcements: still read")
        << QByteArray("AT+CNMI") << QByteArray("+CMS ERROR: 303") << true << QList<int>{} << QByteArray("AT+CMGD=1\r");
    QTest::newRow("the listing refused: nothing deleted")
        << QByteArray("AT+CMGL") << QByteArray("+CMS ERROR: 500") << false << QList<int>{1} << QByteArray();
    QTest::newRow("the deletion refused: read, kept")
        << QByteArray("AT+CMGD") << QByteArray("+CMS ERROR: 321") << true << QList<int>{1} << QByteArray("AT+CMGD=1\r");
}

void tst_SmsInbox::modemRefusals()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, result);
    QFETCH(bool, read);
    QFETCH(QList<int>, left);
    QFETCH(QByteArray, wireAfterListing);

    World world;
    world.modem.storeMessage(gammu(QStringLiteral("+491711234567"), QStringLiteral("1")).constFirst());
    world.modem.failCommand(command, result);
    const IncomingTexts texts = world.readAll();
    QCOMPARE(texts.read(), read);
    QCOMPARE(world.modem.storedIndexes(), left);
    QByteArray wire = kUpToListing + wireAfterListing;
    if (command == "AT+CNMI")
        wire.replace("AT+CNMI=2,1,0,0,0\r", "AT+CNMI=2,1,0,0,0\rAT+CNMI=1,1,0,0,0\r");
    QCOMPARE(world.modem.received(), wire);
    QCOMPARE(texts.messages.size(), read ? 1 : 0);
    if (read)
        QCOMPARE(texts.messages.constFirst().deleted, left.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SmsInbox)
#include "tst_smsinbox.moc"
