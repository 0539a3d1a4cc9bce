// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The replies the pager reads: from a GSM modem on a pty holding messages
// made by Gammu's encoder (python3-gammu), and from ModemManager on a private
// bus; the parts of a long reply joined by a clock the test moves.

#include "ChannelPager.h"
#include "GammuPdus.h"
#include "LogLines.h"
#include "ModemManagerMock.h"
#include "PtyGsmModem.h"
#include "StandInLimits.h"
#include "TestHome.h"
#include "Timings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <QtTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString kReplier = QStringLiteral("+491711234567");
const QString kOther = QStringLiteral("+4930998877");
const QString kImei = QStringLiteral("861234560000017");
const QByteArray kChannel = "korvelle.pager.channel";
// 8-bit data from 0171123456: no text, so no reply.
const QByteArray kData = "00040A81101721436500046221133295850A0401020304";
// Gammu's stamp, 2026-03-04 05:06:07 at offset 0.
const QDateTime kStamp(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone(0));
const QString kLong = QStringLiteral("Ack 1. Looking at the server now, will call back in ten minutes. ").repeated(3);

QList<QByteArray> gammu(const QString &number, const QString &text, const QString &parts = QStringLiteral("single"))
{
    const QJsonObject message{{QStringLiteral("number"), number}, {QStringLiteral("text"), text},
                           {QStringLiteral("parts"), parts}};
    return gammuDeliverPdus(QStringLiteral(ENCODE_SMS_DELIVER), message);
}

ChannelLimits shortLimits()
{
    ChannelLimits limits;
    limits.sms = standInSmsLimits();
    limits.modemManager = {5s, 5s};
    limits.replies = {5min, 32};
    return limits;
}

PageRequest smsAt(const QString &device)
{
    PageRequest where;
    where.channel = PageChannel::Sms;
    where.port = {3, device};
    where.number = kReplier;
    where.text = QStringLiteral("Server down");
    return where;
}

} // namespace

class tst_ChannelReplies final : public QObject
{
    Q_OBJECT

private:
    ModemManagerMock m_mm;
    Timings m_timings;
    QDateTime m_now = kStamp.addSecs(3600);
    std::optional<TestHome> m_home;

    std::unique_ptr<ChannelPager> pager()
    {
        return std::make_unique<ChannelPager>(m_timings, m_mm.bus(), shortLimits(), [this] { return m_now; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        PtyGsmModem probe;
        QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
        QVERIFY2(!gammu(QStringLiteral("+1"), QStringLiteral("x")).isEmpty(), "python3-gammu cannot encode");
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
    }

    void init()
    {
        QVERIFY2(m_mm.reset(), qPrintable(m_mm.error()));
        m_now = kStamp.addSecs(3600);
        // The parts of a long reply are kept beside the settings: a folder of each test's own.
        m_home.reset();
        m_home.emplace();
    }

    // A long reply stored out of order comes back joined, a short one as it
    // is, data not at all; the store is empty afterwards, the log names the
    // senders by their last digits and says nothing of the texts.
    void repliesThroughThePort()
    {
        PtyGsmModem modem;
        const QList<QByteArray> parts = gammu(kReplier, kLong, QStringLiteral("concat8"));
        QCOMPARE(parts.size(), 2);
        modem.storeMessage(parts.at(1));
        modem.storeMessage(gammu(kOther, QStringLiteral("Who is this?")).constFirst());
        modem.storeMessage(kData);
        modem.storeMessage(parts.at(0));
        const auto channel = pager();
        LogLines log("korvelle.pager");

        const RepliesRead replies = channel->readReplies(smsAt(modem.devicePath()));

        QVERIFY2(replies.read, qPrintable(replies.failure));
        QCOMPARE(replies.texts.size(), 2);
        QCOMPARE(replies.texts.at(0).from, kOther);
        QCOMPARE(replies.texts.at(0).text, QStringLiteral("Who is this?"));
        QCOMPARE(replies.texts.at(1).from, kReplier);
        QCOMPARE(replies.texts.at(1).text, kLong);
        for (const ReceivedText &text : replies.texts)
            QCOMPARE(text.at, kStamp);
        QVERIFY(modem.sync());
        QVERIFY(modem.storedIndexes().isEmpty());
        const QStringList lines = log.at({QtInfoMsg, QtWarningMsg}, kChannel);
        QCOMPARE(lines, QStringList{QStringLiteral("Replies through %1: 2 texts (from \u20268877, \u20264567), "
                                                   "1 unreadable message dropped")
                                        .arg(modem.devicePath())});
        for (const QString &line : log.everything) {
            QVERIFY2(!line.contains(QLatin1String("Who is")) && !line.contains(QLatin1String("Looking")), qPrintable(line));
            QVERIFY2(!line.contains(kReplier.mid(1)), qPrintable(line));
        }

        const RepliesRead again = channel->readReplies(smsAt(modem.devicePath()));
        QVERIFY(again.read);
        QVERIFY(again.texts.isEmpty());
    }

    // The first part of a long reply waits for the rest across reads, up to
    // the limit by the pager's clock; a part that comes later starts anew.
    void partsWaitForTheRest_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<bool>("joined");
        QTest::newRow("the rest comes within the wait") << 5 * 60 - 1 << true;
        QTest::newRow("the wait is over: given up") << 5 * 60 << false;
    }

    void partsWaitForTheRest()
    {
        QFETCH(int, secondsLater);
        QFETCH(bool, joined);
        PtyGsmModem modem;
        const QList<QByteArray> parts = gammu(kReplier, kLong, QStringLiteral("concat8"));
        QCOMPARE(parts.size(), 2);
        const auto channel = pager();
        LogLines log(kChannel);

        modem.storeMessage(parts.at(0));
        QVERIFY(channel->readReplies(smsAt(modem.devicePath())).texts.isEmpty());
        m_now = m_now.addSecs(secondsLater);
        const RepliesRead waited = channel->readReplies(smsAt(modem.devicePath()));
        QVERIFY(waited.texts.isEmpty());
        // A part given up is deleted from the modem: what it said comes back all the same.
        QCOMPARE(waited.unreadable.size(), joined ? 0 : 1);
        if (!joined) {
            QCOMPARE(waited.unreadable.constFirst().from, kReplier);
            QCOMPARE(waited.unreadable.constFirst().unreadable, QStringLiteral("1 of its 2 parts came"));
            QVERIFY(waited.unreadable.constFirst().text.startsWith(kLong.left(40)));
            QVERIFY(waited.unreadable.constFirst().text.endsWith(QStringLiteral("\u2026")));
        }
        modem.storeMessage(parts.at(1));
        const RepliesRead last = channel->readReplies(smsAt(modem.devicePath()));

        QVERIFY(last.read);
        QCOMPARE(last.texts.size(), joined ? 1 : 0);
        if (joined)
            QCOMPARE(last.texts.constFirst().text, kLong);
        const QString prefix = QStringLiteral("Replies through %1: ").arg(modem.devicePath());
        QCOMPARE(log.at({QtInfoMsg}, kChannel),
                 (QStringList{prefix + QStringLiteral("0 texts, 1 message waits for more parts"),
                              prefix + (joined ? QStringLiteral("0 texts, 1 message waits for more parts")
                                               : QStringLiteral("0 texts, 1 incomplete message given up")),
                              prefix + (joined ? QStringLiteral("1 text (from \u20264567)")
                                               : QStringLiteral("0 texts, 1 message waits for more parts"))}));
        QVERIFY(modem.storedIndexes().isEmpty());
    }

    // ModemManager joins the parts itself; a text without a stamp is taken
    // to be as old as the read.
    void repliesThroughModemManager()
    {
        const QString modem = m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), kImei}});
        m_mm.addIncomingText(modem, kReplier, QStringLiteral("1"), QStringLiteral("2026-03-04T05:06:07+01:00"));
        m_mm.addIncomingText(modem, kOther, QStringLiteral("later"), {});
        const QString arriving = m_mm.addIncomingText(modem, kOther, QStringLiteral("part"), {}, 2);
        PageRequest where = smsAt({});
        where.modemManagerModem = kImei;
        LogLines log(kChannel);

        const RepliesRead replies = pager()->readReplies(where);

        QVERIFY2(replies.read, qPrintable(replies.failure));
        QCOMPARE(replies.texts.size(), 2);
        QCOMPARE(replies.texts.at(0).from, kReplier);
        QCOMPARE(replies.texts.at(0).text, QStringLiteral("1"));
        QCOMPARE(replies.texts.at(0).at, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone(3600)));
        QCOMPARE(replies.texts.at(1).at, m_now);
        QCOMPARE(m_mm.storedMessages(modem), QStringList{arriving});
        QCOMPARE(log.at({QtInfoMsg, QtWarningMsg}, kChannel),
                 QStringList{QStringLiteral("Replies through ModemManager: 2 texts (from \u20264567, \u20268877)")});

        m_mm.removeModem(modem);
        const RepliesRead gone = pager()->readReplies(where);
        QVERIFY(!gone.read);
        QVERIFY(!gone.failure.isEmpty());
    }

    void numericAndTapCannotBeAnswered_data()
    {
        QTest::addColumn<PageChannel>("channel");
        QTest::addColumn<QString>("failure");
        QTest::newRow("numeric") << PageChannel::Numeric << QStringLiteral("numeric pages cannot be answered");
        QTest::newRow("TAP") << PageChannel::Tap << QStringLiteral("TAP pages cannot be answered");
    }

    void numericAndTapCannotBeAnswered()
    {
        QFETCH(PageChannel, channel);
        QFETCH(QString, failure);
        PtyGsmModem modem;
        modem.storeMessage(gammu(kReplier, QStringLiteral("1")).constFirst());
        PageRequest where = smsAt(modem.devicePath());
        where.channel = channel;

        const RepliesRead replies = pager()->readReplies(where);

        QVERIFY(!replies.read);
        QCOMPARE(replies.failure, failure);
        QVERIFY(replies.texts.isEmpty());
        QVERIFY(modem.sync());
        QVERIFY(modem.received().isEmpty());
    }

    // Who sent each text, as its PDU says (the type of number), and the SIM's
    // network when it is asked for: AT+CIMI, of which only the country and
    // network codes come back, never the rest of the IMSI. What holds no
    // text comes back too, for the user to see it was there.
    void sendersAndSimThroughThePort_data()
    {
        QTest::addColumn<bool>("simNetworkWanted");
        QTest::addColumn<QByteArray>("imsiAnswer"); // empty: the modem refuses AT+CIMI
        QTest::addColumn<QString>("simNetwork");
        QTest::newRow("no SIM's network asked for") << false << QByteArray() << QString();
        QTest::newRow("a British SIM") << true << QByteArray("234159876543210") << QStringLiteral("23415");
        QTest::newRow("a German SIM") << true << QByteArray("262019876543210") << QStringLiteral("26201");
        QTest::newRow("a modem that will not tell") << true << QByteArray() << QString();
    }

    void sendersAndSimThroughThePort()
    {
        QFETCH(bool, simNetworkWanted);
        QFETCH(QByteArray, imsiAnswer);
        QFETCH(QString, simNetwork);
        PtyGsmModem modem;
        if (imsiAnswer.isEmpty())
            modem.failCommand("AT+CIMI", "ERROR");
        else
            modem.setImsi(imsiAnswer);
        modem.storeMessage(gammu(QStringLiteral("Vodafone"), QStringLiteral("Your credit is low")).constFirst());
        modem.storeMessage(gammu(QStringLiteral("07700900123"), QStringLiteral("4821")).constFirst());
        modem.storeMessage(gammu(kReplier, QStringLiteral("ok 4821")).constFirst());
        modem.storeMessage(kData);
        PageRequest where = smsAt(modem.devicePath());
        where.simNetworkWanted = simNetworkWanted;
        LogLines log("korvelle.pager");

        const RepliesRead replies = pager()->readReplies(where);

        QVERIFY2(replies.read, qPrintable(replies.failure));
        QCOMPARE(replies.simNetwork, simNetwork);
        QCOMPARE(replies.texts.size(), 3);
        QCOMPARE(replies.texts.at(0).from, QStringLiteral("Vodafone"));
        QVERIFY(replies.texts.at(0).fromName);
        QCOMPARE(replies.texts.at(1).from, QStringLiteral("07700900123"));
        QVERIFY(!replies.texts.at(1).fromName);
        QCOMPARE(replies.texts.at(2).from, kReplier);
        QVERIFY(!replies.texts.at(2).fromName);
        QCOMPARE(replies.unreadable.size(), 1);
        QCOMPARE(replies.unreadable.constFirst().from, QStringLiteral("0171123456"));
        QCOMPARE(replies.unreadable.constFirst().unreadable, QStringLiteral("8-bit data"));
        QVERIFY(modem.sync());
        QCOMPARE(modem.received().contains("AT+CIMI\r"), simNetworkWanted);
        QVERIFY(modem.storedIndexes().isEmpty());
        for (const QString &line : log.everything)
            QVERIFY2(!line.contains(QLatin1String("9876543210")), qPrintable(line));
    }

    // Through ModemManager, a sender that is no phone number is a name; the
    // SIM's network is its operator's code, or its IMSI's start.
    void sendersAndSimThroughModemManager_data()
    {
        QTest::addColumn<QVariantMap>("sim");
        QTest::addColumn<QString>("simNetwork");
        QTest::newRow("no SIM object") << QVariantMap() << QString();
        QTest::newRow("the operator's code") << QVariantMap{{QStringLiteral("SimOperatorIdentifier"), QStringLiteral("23415")},
                                                           {QStringLiteral("SimImsi"), QStringLiteral("262019876543210")}}
                                             << QStringLiteral("23415");
        QTest::newRow("the IMSI alone") << QVariantMap{{QStringLiteral("SimImsi"), QStringLiteral("262019876543210")}}
                                        << QStringLiteral("26201");
    }

    void sendersAndSimThroughModemManager()
    {
        QFETCH(QVariantMap, sim);
        QFETCH(QString, simNetwork);
        QVariantMap properties = sim;
        properties.insert(QStringLiteral("EquipmentIdentifier"), kImei);
        const QString modem = m_mm.addModem(properties);
        for (const char *sender : {"Vodafone", "+447700900123", "07700900123", "Info 24", ""})
            m_mm.addIncomingText(modem, QString::fromLatin1(sender), QStringLiteral("4821"), {});
        PageRequest where = smsAt({});
        where.modemManagerModem = kImei;
        where.simNetworkWanted = true;

        const RepliesRead replies = pager()->readReplies(where);

        QVERIFY2(replies.read, qPrintable(replies.failure));
        QCOMPARE(replies.simNetwork, simNetwork);
        QList<bool> names;
        for (const ReceivedText &text : replies.texts)
            names.append(text.fromName);
        QCOMPARE(names, (QList<bool>{true, false, false, true, true}));
    }

    // The waits of a page and of a read let events run: what is asked for
    // meanwhile is refused without touching the modem, and the first goes
    // on as if nothing happened.
    void pageAndReadTakeTurns()
    {
        PtyGsmModem modem;
        modem.storeMessage(gammu(kReplier, QStringLiteral("1")).constFirst());
        const auto channel = pager();
        std::optional<RepliesRead> readDuringPage;
        std::optional<PageOutcome> pageDuringRead;
        bool paging = true;
        connect(&modem, &PtyGsmModem::commandReceived, this, [&] {
            if (paging && !readDuringPage)
                readDuringPage = channel->readReplies(smsAt(modem.devicePath()));
            if (!paging && !pageDuringRead)
                pageDuringRead = channel->send(smsAt(modem.devicePath()));
        });

        QVERIFY(channel->send(smsAt(modem.devicePath())).sent());
        QVERIFY(readDuringPage.has_value());
        QVERIFY(!readDuringPage->read);
        QCOMPARE(readDuringPage->failure, QStringLiteral("a page is under way"));
        QVERIFY(modem.sync());
        QVERIFY(!modem.received().contains("AT+CMGL"));
        QCOMPARE(modem.storedIndexes(), QList<int>{1});

        paging = false;
        const RepliesRead replies = channel->readReplies(smsAt(modem.devicePath()));
        QCOMPARE(replies.texts.size(), 1);
        QVERIFY(pageDuringRead.has_value());
        QCOMPARE(pageDuringRead->result, PageOutcome::Result::TextFailed);
        QVERIFY(pageDuringRead->transient);
        QVERIFY(modem.sync());
        QCOMPARE(modem.messages().size(), 1);
    }

    // Each wrong PIN brings the card closer to being blocked: a PIN the SIM
    // refused to a read or a page is not given again by a read, nor by a page
    // (even once the card's PIN was changed to it meanwhile), until the user
    // enters a PIN on the Modem tab; then a read may give it.
    void aRefusedPinIsNotGivenAgain_data()
    {
        QTest::addColumn<bool>("byPage");
        QTest::newRow("refused to a read") << false;
        QTest::newRow("refused to a page") << true;
    }

    void aRefusedPinIsNotGivenAgain()
    {
        QFETCH(bool, byPage);
        PtyGsmModem modem;
        modem.setPin("4711");
        modem.storeMessage(gammu(kReplier, QStringLiteral("1")).constFirst());
        const auto channel = pager();
        PageRequest where = smsAt(modem.devicePath());
        where.simPin = QStringLiteral("1234");
        LogLines log("korvelle.pager");

        QString failure;
        if (byPage) {
            const PageOutcome page = channel->send(where);
            QCOMPARE(page.result, PageOutcome::Result::TextFailed);
            failure = page.failure;
        } else {
            const RepliesRead refused = channel->readReplies(where);
            QVERIFY(!refused.read);
            failure = refused.failure;
        }
        QVERIFY2(failure.contains(QLatin1String("wrong PIN")), qPrintable(failure));
        QVERIFY(modem.sync());
        QCOMPARE(modem.received().count("AT+CPIN=\""), 1);
        const QByteArray wire = modem.received();
        const RepliesRead again = channel->readReplies(where);
        QVERIFY(!again.read);
        QCOMPARE(again.failure, failure);
        QVERIFY(modem.sync());
        QCOMPARE(modem.received(), wire);

        modem.setPin("1234");
        const PageOutcome held = channel->send(where);
        QVERIFY(!held.sent());
        QVERIFY(!held.transient);
        QVERIFY(modem.sync());
        QCOMPARE(modem.received().count("AT+CPIN=\""), 1);
        channel->simPinEntered();
        const RepliesRead right = channel->readReplies(where);
        QVERIFY2(right.read, qPrintable(right.failure));
        QCOMPARE(right.texts.size(), 1);
        QVERIFY(modem.sync());
        QVERIFY(modem.storedIndexes().isEmpty());
        for (const QString &line : log.everything)
            QVERIFY2(!line.contains(QLatin1String("1234")) && !line.contains(QLatin1String("4711")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(tst_ChannelReplies)
#include "tst_channelreplies.moc"
