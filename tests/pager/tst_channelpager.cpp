// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Every channel against its stand-in: the numeric page and TAP against modems
// on ptys, the SMS against a GSM modem on a pty (what it got read back by
// Gammu's decoder) and against ModemManager on a private bus.

#include "ChannelPager.h"
#include "LogLines.h"
#include "ModemManagerMock.h"
#include "ModemPager.h"
#include "PtyGsmModem.h"
#include "PtyModem.h"
#include "PtyTapTerminal.h"
#include "StandInLimits.h"
#include "TestHome.h"
#include "Timings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using Result = PageOutcome::Result;
using Reply = PtyModem::Reply;
using Script = PtyTapTerminal::Script;

Q_DECLARE_METATYPE(PtyModem::Reply)
Q_DECLARE_METATYPE(PtyTapTerminal::Script)
Q_DECLARE_METATYPE(ModemManagerMock::Send)
Q_DECLARE_METATYPE(std::function<void(PtyGsmModem &, PageRequest &)>)

namespace {

const QString kNumber = QStringLiteral("+4917012345678");
const QString kPin = QStringLiteral("7391");
const QString kPassword = QStringLiteral("s3cr3t");
const QString kPagerId = QStringLiteral("5551234");
const QString kImei = QStringLiteral("861234560000017");
const QString kChannel = QStringLiteral("korvelle.pager.channel");

using SmsSetUp = std::function<void(PtyGsmModem &, PageRequest &)>;

// Gammu's reading of the PDUs a modem got: each part's fields, and the
// message the parts join into.
struct Decoded
{
    QList<QJsonObject> parts;
    QString joined;
};

void decode(const QList<QByteArray> &pdus, Decoded &decoded)
{
    QStringList arguments{QStringLiteral(DECODE_SMS_PDU)};
    for (const QByteArray &pdu : pdus)
        arguments.append(QString::fromLatin1(pdu));
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), arguments); // Debian's, which has gammu
    QVERIFY2(process.waitForFinished(15'000), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 0);
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), pdus.size() + 1);
    for (qsizetype i = 0; i < pdus.size(); ++i)
        decoded.parts.append(QJsonDocument::fromJson(lines.at(i)).object());
    // Gammu joins concatenated parts only; a message of one part is its text.
    const QJsonArray joined = QJsonDocument::fromJson(lines.last()).object().value(QLatin1String("joined")).toArray();
    QCOMPARE(joined.size(), 1);
    decoded.joined = pdus.size() == 1 ? decoded.parts.first().value(QLatin1String("text")).toString()
                                      : joined.at(0).toString();
}

// The limits of tst_smsmodem and tst_tappager: far above what the stand-ins
// need, far below the real ones.
ChannelLimits shortLimits()
{
    ChannelLimits limits;
    limits.sms = standInSmsLimits();
    limits.tap.modemAnswer = limits.tap.connection = 1s;
    limits.tap.idPromptInterval = 100ms;
    limits.tap.reply = 500ms;
    limits.tap.escapeGuard = 40ms;
    limits.tap.handOverMargin = 1s;
    limits.modemManager = {5s, 500ms};
    return limits;
}

PageRequest smsRequest(const QString &device, const QString &text)
{
    PageRequest request;
    request.channel = PageChannel::Sms;
    request.port = {3, device};
    request.text = text;
    request.number = kNumber;
    request.parts = 2;
    return request;
}

PageRequest tapRequest(const QString &device, const QString &text)
{
    PageRequest request;
    request.channel = PageChannel::Tap;
    request.port = {3, device};
    request.sequence = QStringLiteral("ATDT5551234");
    request.text = text;
    request.pagerId = kPagerId;
    request.password = kPassword;
    return request;
}

// What a page's log line adds when the page template gave nothing.
QString noteOn(const QString &arrives)
{
    return arrives == emptyPageText() ? QStringLiteral(" (the page template gave no text, so the page says \"New mail\")")
                                      : QString();
}

// What holds for every failed text page: the box has something to say, the
// log and history a few words, and the log one warning line of its own.
void checkFailure(const PageOutcome &outcome, bool transient, const LogLines &log)
{
    QCOMPARE(outcome.result, Result::TextFailed);
    QCOMPARE(outcome.transient, transient);
    QVERIFY(!outcome.description.trimmed().isEmpty());
    QVERIFY(!outcome.failure.isEmpty());
    QCOMPARE(outcome.summary(), outcome.failure);
    const QStringList lines = log.at({QtWarningMsg}, kChannel.toLatin1());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(outcome.failure), qPrintable(lines.first()));
    QVERIFY2(lines.first().endsWith(transient ? QStringLiteral("(owed, to be tried again)")
                                              : QStringLiteral(" to change)")),
             qPrintable(lines.first()));
}

// No secret in any line of any category, debug lines included; the number
// and the pager ID only masked in the channel's own lines.
void checkNoSecrets(const LogLines &log)
{
    for (const QString &line : log.everything) {
        QVERIFY2(!line.contains(kPin), qPrintable(line));
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
    }
    for (const QString &line : log.at({QtInfoMsg, QtWarningMsg}, kChannel.toLatin1())) {
        QVERIFY2(!line.contains(kNumber.mid(1)), qPrintable(line));
        QVERIFY2(!line.contains(kPagerId), qPrintable(line));
    }
}

} // namespace

class tst_ChannelPager final : public QObject
{
    Q_OBJECT

private:
    ModemManagerMock m_mm;
    Timings m_timings;

    std::unique_ptr<ChannelPager> pager()
    {
        return std::make_unique<ChannelPager>(m_timings, m_mm.bus(), shortLimits());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("korvelle.pager.*.debug=true"));
        m_timings.modemAnswer = 800ms;
        m_timings.pauseSecond = 100ms;
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
    }

    void init() { QVERIFY2(m_mm.reset(), qPrintable(m_mm.error())); }

    // The numeric page, through send and through sendPage, is ModemPager's:
    // the same bytes, outcome and log lines.
    void numericIsModemPagersPage_data()
    {
        QTest::addColumn<Reply>("dialReply");
        QTest::newRow("sent") << Reply::ok();
        QTest::newRow("BUSY") << Reply::answer("\r\nBUSY\r\n");
        QTest::newRow("no answer") << Reply::silence();
    }

    void numericIsModemPagersPage()
    {
        QFETCH(Reply, dialReply);
        TestHome home;
        const QString sequence = QStringLiteral("ATDT5551234,,,,*777**,");
        struct Run
        {
            QByteArray wire;
            PageOutcome outcome;
            QStringList log;
        };
        const auto run = [&](const std::function<PageOutcome(const ModemPort &)> &page) {
            PtyModem modem;
            modem.setReplies({Reply::ok(), dialReply, Reply::ok()});
            LogLines log("korvelle.pager");
            const PageOutcome outcome = page({3, modem.devicePath()});
            modem.sync();
            return Run{modem.received(), outcome, log.copy().replaceInStrings(modem.devicePath(), QStringLiteral("DEV"))};
        };

        const Run plain = run([&](const ModemPort &port) { return ModemPager(m_timings).sendPage(sequence, port); });
        const auto channel = pager();
        const Run sent = run([&](const ModemPort &port) {
            PageRequest request;
            request.sequence = sequence;
            request.port = port;
            request.text = QStringLiteral("not shown by a numeric pager");
            return channel->send(request);
        });
        const Run direct = run([&](const ModemPort &port) { return channel->sendPage(sequence, port); });
        for (const Run &other : {sent, direct}) {
            QCOMPARE(other.wire, plain.wire);
            QCOMPARE(other.outcome.result, plain.outcome.result);
            QCOMPARE(other.outcome.code, plain.outcome.code);
            QCOMPARE(other.outcome.description, plain.outcome.description);
            QCOMPARE(other.outcome.transient, plain.outcome.transient);
            QCOMPARE(other.log, plain.log);
        }
        QVERIFY(plain.wire.startsWith("AT\r" + sequence.toLatin1() + ";\r"));
    }

    // What the GSM modem got, read back by Gammu, says what the page says:
    // cut with the encoder's marks to the parts allowed, "New mail" for
    // nothing.
    void smsThroughThePort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("serviceCentre");
        QTest::addColumn<QString>("arrives");
        QTest::addColumn<int>("parts");
        QTest::newRow("short") << QStringLiteral("Mail from Ann: Server down") << QString()
                               << QStringLiteral("Mail from Ann: Server down") << 1;
        QTest::newRow("long, cut to two parts") << QString(400, QLatin1Char('x')) << QStringLiteral("+31624000000")
                                                << QString(303, QLatin1Char('x')) + QStringLiteral("...") << 2;
        const QString ucs2 = QStringLiteral("Gr\u00fc\u00dfe \u2013 ") + QString(200, QLatin1Char('x'));
        QTest::newRow("not in GSM's alphabet, cut") << ucs2 << QString()
                                                    << ucs2.left(133) + QStringLiteral("\u2026") << 2;
        QTest::newRow("nothing") << QString() << QString() << emptyPageText() << 1;
    }

    void smsThroughThePort()
    {
        QFETCH(QString, text);
        QFETCH(QString, serviceCentre);
        QFETCH(QString, arrives);
        QFETCH(int, parts);
        PtyGsmModem modem;
        modem.setPin(kPin.toLatin1());
        PageRequest request = smsRequest(modem.devicePath(), text);
        request.simPin = kPin;
        request.serviceCentre = serviceCentre;
        LogLines log("");

        const PageOutcome outcome = pager()->send(request);
        QVERIFY(modem.sync());

        QVERIFY2(outcome.sent(), qPrintable(outcome.description));
        QCOMPARE(modem.messages().size(), parts);
        Decoded decoded;
        decode(modem.messages(), decoded);
        QCOMPARE(decoded.joined, arrives);
        for (const QJsonObject &part : decoded.parts) {
            QCOMPARE(part.value(QLatin1String("number")).toString(), kNumber);
            QCOMPARE(part.value(QLatin1String("smsc")).toString(), serviceCentre);
        }
        const QString sentLine = QStringLiteral("SMS to \u20265678 through %1%2: sent, %3 part%4")
                                     .arg(modem.devicePath(), noteOn(arrives))
                                     .arg(parts)
                                     .arg(parts == 1 ? "" : "s");
        QCOMPARE(log.at({QtInfoMsg}, kChannel.toLatin1()).value(0).left(sentLine.size()), sentLine);
        checkNoSecrets(log);
    }

    // Two long messages in a row carry different references, so a phone
    // does not join the parts of one with the other's.
    void referenceChangesFromMessageToMessage()
    {
        PtyGsmModem modem;
        const auto channel = pager();
        for (int i = 0; i < 2; ++i)
            QVERIFY(channel->send(smsRequest(modem.devicePath(), QString(200, QLatin1Char('a' + i)))).sent());
        QVERIFY(modem.sync());
        QCOMPARE(modem.messages().size(), 4);
        Decoded first, second;
        decode(modem.messages().mid(0, 2), first);
        decode(modem.messages().mid(2, 2), second);
        const auto reference = [](const Decoded &decoded, int part) {
            return decoded.parts.at(part).value(QLatin1String("reference")).toInt();
        };
        QCOMPARE(reference(first, 0), reference(first, 1));
        QCOMPARE(reference(second, 0), reference(second, 1));
        QCOMPARE_NE(reference(first, 0), reference(second, 0));
    }

    void smsFailures_data()
    {
        QTest::addColumn<SmsSetUp>("setUp");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<bool>("modemAsked");
        QTest::newRow("SIM busy")
            << SmsSetUp([](PtyGsmModem &m, PageRequest &) { m.failCommand("AT+CPIN?", "+CME ERROR: 14"); }) << true
            << true;
        QTest::newRow("still searching for a network")
            << SmsSetUp([](PtyGsmModem &m, PageRequest &) { m.setRegistration({2}); }) << true << true;
        QTest::newRow("wrong PIN")
            << SmsSetUp([](PtyGsmModem &m, PageRequest &r) {
                   m.setPin("1111");
                   r.simPin = kPin;
               })
            << false << true;
        QTest::newRow("a number that is no telephone number")
            << SmsSetUp([](PtyGsmModem &, PageRequest &r) { r.number = QStringLiteral("0170 1234"); }) << false
            << false;
        QTest::newRow("a bad service centre")
            << SmsSetUp([](PtyGsmModem &, PageRequest &r) { r.serviceCentre = QStringLiteral("SMSC"); }) << false
            << false;
    }

    void smsFailures()
    {
        QFETCH(SmsSetUp, setUp);
        QFETCH(bool, transient);
        QFETCH(bool, modemAsked);
        PtyGsmModem modem;
        PageRequest request = smsRequest(modem.devicePath(), QStringLiteral("Server down"));
        setUp(modem, request);
        LogLines log("");

        const PageOutcome outcome = pager()->send(request);
        QVERIFY(modem.sync());

        checkFailure(outcome, transient, log);
        QCOMPARE(!modem.received().isEmpty(), modemAsked);
        QVERIFY(modem.messages().isEmpty());
        checkNoSecrets(log);
    }

    void smsThroughModemManager_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("arrives");
        QTest::newRow("short") << QStringLiteral("Server down") << 1 << QStringLiteral("Server down");
        QTest::newRow("long, cut to one part")
            << QString(200, QLatin1Char('x')) << 1 << QString(157, QLatin1Char('x')) + QStringLiteral("...");
        const QString ucs2 = QStringLiteral("\u2013 ") + QString(100, QLatin1Char('x'));
        QTest::newRow("not in GSM's alphabet, cut to one part")
            << ucs2 << 1 << ucs2.left(69) + QStringLiteral("\u2026");
        QTest::newRow("nothing") << QStringLiteral(" ") << 1 << emptyPageText();
    }

    void smsThroughModemManager()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        QFETCH(QString, arrives);
        const QString modem = m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), kImei}});
        PageRequest request = smsRequest({}, text);
        request.parts = parts;
        request.modemManagerModem = kImei;
        request.serviceCentre = QStringLiteral("+31624000000"); // set, it goes with the text
        LogLines log("");

        const PageOutcome outcome = pager()->send(request);

        QVERIFY2(outcome.sent(), qPrintable(outcome.description));
        QCOMPARE(m_mm.history().value(0),
                 QStringLiteral("Create %1 {number='%2', smsc='+31624000000', text='%3'}").arg(modem, kNumber, arrives));
        QCOMPARE(log.at({QtInfoMsg}, kChannel.toLatin1()).value(0),
                 QStringLiteral("SMS to \u20265678 through ModemManager%1: sent").arg(noteOn(arrives)));
        checkNoSecrets(log);
    }

    void modemManagerFailures_data()
    {
        QTest::addColumn<ModemManagerMock::Send>("how");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<bool>("created");
        QTest::newRow("no outcome in time") << ModemManagerMock::Send::Stuck << QString() << kNumber << true << true;
        QTest::newRow("the network did not answer")
            << ModemManagerMock::Send::Fail << QStringLiteral("org.freedesktop.ModemManager1.Error.Message.NetworkTimeout")
            << kNumber << true << true;
        QTest::newRow("the SIM needs its PIN")
            << ModemManagerMock::Send::Fail
            << QStringLiteral("org.freedesktop.ModemManager1.Error.MobileEquipment.SimPin") << kNumber << true << true;
        QTest::newRow("a number that is no telephone number")
            << ModemManagerMock::Send::Sent << QString() << QStringLiteral("mum") << false << false;
    }

    void modemManagerFailures()
    {
        QFETCH(ModemManagerMock::Send, how);
        QFETCH(QString, errorName);
        QFETCH(QString, number);
        QFETCH(bool, transient);
        QFETCH(bool, created);
        m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), kImei}});
        QVERIFY(m_mm.scriptSend(how, errorName, QStringLiteral("It failed")));
        PageRequest request = smsRequest({}, QStringLiteral("Server down"));
        request.number = number;
        request.modemManagerModem = kImei;
        LogLines log("");

        const PageOutcome outcome = pager()->send(request);

        checkFailure(outcome, transient, log);
        QCOMPARE(!m_mm.history().isEmpty(), created);
        checkNoSecrets(log);
    }

    // Without ModemManager the page is owed: it may be starting still.
    void noModemManager()
    {
        m_mm.stopModemManager();
        const auto restart = qScopeGuard([this] { QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error())); });
        PageRequest request = smsRequest({}, QStringLiteral("Server down"));
        request.modemManagerModem = kImei;
        LogLines log("");

        const PageOutcome outcome = pager()->send(request);

        checkFailure(outcome, true, log);
        QCOMPARE(outcome.description,
                 QStringLiteral("ModemManager is not running on this computer. The text cannot be sent."));
    }

    void modemManagerModemsListed()
    {
        m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), kImei}});
        const ModemManagerListing listing = pager()->modemManagerModems();
        QCOMPARE(listing.kind, ModemManagerListing::Kind::Listed);
        QCOMPARE(listing.modems.size(), 1);
        QCOMPARE(listing.modems.first().equipmentId, kImei);
    }

    // A TAP page carries up to 960 characters, in as many blocks as it takes;
    // a longer text is cut to them with "...".
    void tapPage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("arrives");
        QTest::addColumn<int>("blocks");
        QTest::newRow("short") << QStringLiteral("Mail from Ann") << QByteArray("Mail from Ann") << 1;
        QByteArray words;
        for (int i = 0; words.size() < 600; ++i)
            words += "word" + QByteArray::number(i) + ' ';
        QTest::newRow("long, whole in three blocks") << QString::fromLatin1(words) << words << 3;
        QByteArray more = words.repeated(2);
        QTest::newRow("longer than 960, cut") << QString::fromLatin1(more) << more.left(957).trimmed() + "..." << 4;
        QTest::newRow("nothing") << QString() << emptyPageText().toLatin1() << 1;
        QTest::newRow("nothing a pager shows") << QStringLiteral("\u0007\u0001") << emptyPageText().toLatin1() << 1;
    }

    void tapPage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, arrives);
        QFETCH(int, blocks);
        PtyTapTerminal terminal;
        terminal.setEscapeGuard(20ms);
        Script script;
        script.password = kPassword.toLatin1();
        script.pageMessages = {"211 Page(s) Sent Successfully"};
        terminal.setScript(script);
        LogLines log("");

        const PageOutcome outcome = pager()->send(tapRequest(terminal.devicePath(), text));
        QVERIFY(terminal.sync());

        QVERIFY2(outcome.sent(), qPrintable(outcome.description));
        QCOMPARE(terminal.blocks().size(), blocks);
        for (const QByteArray &block : terminal.blocks())
            QVERIFY(block.size() <= 250);
        QCOMPARE(terminal.pages(), (QList<PtyTapTerminal::Page>{{kPagerId.toLatin1(), arrives}}));
        QCOMPARE(outcome.serviceMessages, QStringList{QStringLiteral("211 Page(s) Sent Successfully")});
        QCOMPARE(log.at({QtInfoMsg}, kChannel.toLatin1()).value(0),
                 QStringLiteral("TAP page to pager \u2026234 through %1%2: sent")
                     .arg(terminal.devicePath(), noteOn(QString::fromLatin1(arrives))));
        checkNoSecrets(log);
    }

    void tapFailures_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<QString>("serviceSaid");
        Script s;
        s.password = kPassword.toLatin1();
        Script busy = s;
        busy.dial = PtyTapTerminal::DialAnswer::Busy;
        Script silent = s;
        silent.silentBlock = 1;
        Script refused = s;
        refused.refuseBlock = 1;
        Script wrongPassword = s;
        wrongPassword.password = "other";
        QTest::newRow("BUSY") << busy << true << QString();
        QTest::newRow("the terminal goes silent") << silent << true << QString();
        QTest::newRow("pager ID refused") << refused << false << QStringLiteral("511 Invalid pager ID");
        QTest::newRow("wrong password") << wrongPassword << true << QString();
    }

    void tapFailures()
    {
        QFETCH(Script, script);
        QFETCH(bool, transient);
        QFETCH(QString, serviceSaid);
        PtyTapTerminal terminal;
        terminal.setEscapeGuard(20ms);
        terminal.setScript(script);
        LogLines log("");

        const PageOutcome outcome = pager()->send(tapRequest(terminal.devicePath(), QStringLiteral("Server down")));
        QVERIFY(terminal.sync());

        checkFailure(outcome, transient, log);
        QVERIFY(terminal.pages().isEmpty());
        if (!serviceSaid.isEmpty()) {
            QCOMPARE(outcome.serviceMessages, QStringList{serviceSaid});
            QVERIFY2(outcome.description.endsWith(QStringLiteral("\r\nThe paging service said: ") + serviceSaid),
                     qPrintable(outcome.description));
        }
        checkNoSecrets(log);
    }

    // A page asked for while one is on its way (the waits let events run)
    // is owed, and the first one goes out as if nothing happened.
    void aSecondPageWaitsForTheFirst()
    {
        PtyGsmModem modem;
        const auto channel = pager();
        std::optional<PageOutcome> second;
        connect(&modem, &PtyGsmModem::commandReceived, this, [&] {
            if (!second)
                second = channel->send(smsRequest(modem.devicePath(), QStringLiteral("Second")));
        });

        const PageOutcome first = channel->send(smsRequest(modem.devicePath(), QStringLiteral("First")));

        QVERIFY2(first.sent(), qPrintable(first.description));
        QVERIFY(second.has_value());
        QCOMPARE(second->result, Result::TextFailed);
        QVERIFY(second->transient);
        QVERIFY(modem.sync());
        QCOMPARE(modem.messages().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ChannelPager)
#include "tst_channelpager.moc"
