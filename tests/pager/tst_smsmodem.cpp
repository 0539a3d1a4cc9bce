// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "GsmErrorMeaning.h"
#include "LogLines.h"
#include "PtyGsmModem.h"
#include "SimPinGuard.h"
#include "SmsModem.h"
#include "StandInLimits.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtTest>

#include <functional>

using namespace std::chrono_literals;
using Kind = SmsModemOutcome::Kind;
using Moment = PtyGsmModem::Moment;
using Counter = PtyGsmModem::PinCounter;

Q_DECLARE_METATYPE(SmsModemOutcome::Kind)
Q_DECLARE_METATYPE(PtyGsmModem::Moment)
Q_DECLARE_METATYPE(PtyGsmModem::PinCounter)
Q_DECLARE_METATYPE(GsmErrorFamily)
Q_DECLARE_METATYPE(HeldBy)
Q_DECLARE_METATYPE(std::function<void(PtyGsmModem &)>)

namespace {

// "hellohello" to +46708251358, the service centre the SIM's own ("00").
const SmsPduPart kHello{"0011000B916407281553F80000AA0AE8329BFD4697D9EC37", 23};
// The same TPDU behind a service centre field of its own (+31624000000),
// which the announced length leaves out.
const SmsPduPart kWithCentre{"07911326040000F011000B916407281553F80000AA0AE8329BFD4697D9EC37", 23};

const QByteArray kUpToMessage = "AT\rAT+CMEE=1\rAT+CPIN?\rAT+CREG?\rAT+CMGF=0\r";

// The questions for the tries left for the PIN, in the order they are asked
// until one is answered: the standard one, then the makers' own.
const QList<QByteArray> kTriesAsked = {"AT+CPINR=\"SIM PIN\"", "AT^CPIN?", "AT+QPINC?", "AT+CPINC?", "AT#PCT",
                                       "AT+ZPINPUK=?", "AT+SPIC", "AT+UPINCNT", "AT^SPIC"};

QByteArray wireFor(const QList<SmsPduPart> &parts, const QByteArray &beforeMessage = kUpToMessage)
{
    QByteArray wire = beforeMessage;
    for (const SmsPduPart &part : parts)
        wire += "AT+CMGS=" + QByteArray::number(part.tpduLength) + '\r' + part.hex + '\x1a';
    return wire;
}

// One page's world: a GSM modem on a pty, short limits, the log kept.
struct World
{
    PtyGsmModem modem;
    SmsModemLimits limits;
    LogLines log{""};
    SimPinGuard guard; // every page of the world's consults it, as the program's do
    SmsModemOutcome outcome;
    qint64 elapsed = 0;

    World()
    {
        limits = standInSmsLimits();
        limits.registrationPoll = 20ms;
    }

    SmsModemOutcome send(const QList<SmsPduPart> &parts = {kHello}, const QString &pin = {})
    {
        SmsModem sms(limits, &guard);
        QElapsedTimer clock;
        clock.start();
        outcome = sms.send(ModemPort{3, modem.devicePath()}, pin, parts);
        elapsed = clock.elapsed();
        modem.sync();
        return outcome;
    }
};

} // namespace

class tst_SmsModem final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void messageSent();
    void twoParts();
    void echoOff();
    void pinAskedAndEntered();
    void wrongPin();
    void noPinSet();
    void pinRefusedBeforeSending_data();
    void pinRefusedBeforeSending();
    void triesLeftAskedBeforeThePin_data();
    void triesLeftAskedBeforeThePin();
    void refusedPinNotEnteredAgain();
    void answersThatCountAsRefusal_data();
    void answersThatCountAsRefusal();
    void malformedMessageRefused();
    void simLocked_data();
    void simLocked();
    void registration_data();
    void registration();
    void searchingThenRegistered();
    void lteRegistration_data();
    void lteRegistration();
    void modemErrors_data();
    void modemErrors();
    void errorTexts_data();
    void errorTexts();
    void whatHoldsThePage_data();
    void whatHoldsThePage();
    void unsolicitedLines_data();
    void unsolicitedLines();
    void unsolicitedRegistrationIsNoAnswer_data();
    void unsolicitedRegistrationIsNoAnswer();
    void endlessLineDropped();
    void silentModem();
    void farSideClosesMidSend();
    void promptNeverComes();
    void noPortNamed();
    void leftoversOfAnExchangeGivenUpIgnored_data();
    void leftoversOfAnExchangeGivenUpIgnored();
};

void tst_SmsModem::initTestCase()
{
    // The exchange is logged at debug level; the PIN must not be in it either.
    QLoggingCategory::setFilterRules(QStringLiteral("korvelle.pager.gsm.debug=true"));
    PtyGsmModem probe;
    QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
}

void tst_SmsModem::messageSent()
{
    World world;
    const SmsModemOutcome outcome = world.send();
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    QCOMPARE(world.modem.received(), wireFor({kHello}));
    QCOMPARE(world.modem.messages(), QList<QByteArray>{kHello.hex});
    QCOMPARE(outcome.partsSent, 1);
    QCOMPARE(outcome.messageReferences, QList<int>{17});
    QVERIFY(outcome.description.isEmpty());
    QVERIFY(world.modem.isFree()); // the port is closed again
    QVERIFY(world.log.text().contains(QStringLiteral("Text page sent through %1 in 1 part (message reference 17)")
                                          .arg(world.modem.devicePath())));
}

void tst_SmsModem::twoParts()
{
    World world;
    const SmsModemOutcome outcome = world.send({kHello, kWithCentre});
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    QCOMPARE(world.modem.received(), wireFor({kHello, kWithCentre}));
    QCOMPARE(world.modem.messages(), (QList<QByteArray>{kHello.hex, kWithCentre.hex}));
    QCOMPARE(outcome.partsSent, 2);
    QCOMPARE(outcome.messageReferences, (QList<int>{17, 18}));
}

void tst_SmsModem::echoOff()
{
    World world;
    world.modem.setEcho(false);
    const SmsModemOutcome outcome = world.send({kHello, kHello});
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    QCOMPARE(world.modem.received(), wireFor({kHello, kHello}));
}

void tst_SmsModem::pinAskedAndEntered()
{
    World world;
    world.modem.setPin("4739");
    const SmsModemOutcome outcome = world.send({kHello}, QStringLiteral("4739"));
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    QCOMPARE(world.modem.received(),
             wireFor({kHello}, "AT\rAT+CMEE=1\rAT+CPIN?\rAT+CPINR=\"SIM PIN\"\rAT+CPIN=\"4739\"\rAT+CREG?\rAT+CMGF=0\r"));
    QVERIFY(world.log.count(QStringLiteral("took its PIN")) == 1);
    QVERIFY(world.log.count(QStringLiteral("AT+CPIN=<the PIN, not shown>")) == 1);
    QVERIFY2(!world.log.everything.join(QLatin1Char('\n')).contains(QLatin1String("4739")),
             qPrintable(world.log.everything.join(QLatin1Char('\n'))));
}

void tst_SmsModem::wrongPin()
{
    World world;
    world.modem.setPin("4739");
    const SmsModemOutcome outcome = world.send({kHello}, QStringLiteral("9174"));
    QCOMPARE(outcome.kind, Kind::ModemError);
    QCOMPARE(outcome.code, 16);
    QVERIFY(!outcome.transient); // another try would cost one of the card's few
    QCOMPARE(outcome.description, gsmErrorMeaning(GsmErrorFamily::Equipment, 16).description);
    QCOMPARE(world.modem.received(), QByteArray("AT\rAT+CMEE=1\rAT+CPIN?\rAT+CPINR=\"SIM PIN\"\rAT+CPIN=\"9174\"\r"));
    QVERIFY(!world.log.everything.join(QLatin1Char('\n')).contains(QLatin1String("9174")));
    QVERIFY(world.log.text().contains(QLatin1String("+CME ERROR: 16 (wrong PIN)")));
}

void tst_SmsModem::noPinSet()
{
    World world;
    world.modem.setPin("4739");
    const SmsModemOutcome outcome = world.send();
    QCOMPARE(outcome.kind, Kind::SimPinNeeded);
    QVERIFY(!outcome.transient);
    QCOMPARE(outcome.description, QStringLiteral("The SIM card in the GSM modem asks for its PIN, and none is set, so "
                                                 "the page did not go out.\r\nPlease enter the SIM PIN on the Modem tab."));
    QCOMPARE(world.modem.received(), QByteArray("AT\rAT+CMEE=1\rAT+CPIN?\r"));
}

void tst_SmsModem::pinRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("pin");
    QTest::newRow("three digits") << QStringLiteral("123");
    QTest::newRow("nine digits") << QStringLiteral("123456789");
    QTest::newRow("a letter") << QStringLiteral("12a4");
    QTest::newRow("a space") << QStringLiteral(" 1234");
    QTest::newRow("a quote that would end the command") << QStringLiteral("12\"4");
}

void tst_SmsModem::pinRefusedBeforeSending()
{
    QFETCH(QString, pin);
    World world;
    world.modem.setPin("1234");
    const SmsModemOutcome outcome = world.send({kHello}, pin);
    QCOMPARE(outcome.kind, Kind::Refused);
    QCOMPARE(outcome.description, QStringLiteral("The SIM PIN on the Modem tab must be 4 to 8 digits, so the page did not go out."));
    QCOMPARE(world.modem.received(), QByteArray());
}

// Before the PIN, the modem is asked how many tries the card has left, in
// the standard way and then in each maker's own until one tells; with one try
// left (or none) the PIN is not entered, and the card keeps that try.
void tst_SmsModem::triesLeftAskedBeforeThePin_data()
{
    QTest::addColumn<Counter>("counter");
    QTest::addColumn<int>("tries");
    QTest::addColumn<int>("asked"); // how many of kTriesAsked go out
    QTest::addColumn<bool>("entered");

    QTest::newRow("AT+CPINR, three tries: entered") << Counter::Standard << 3 << 1 << true;
    QTest::newRow("AT+CPINR, two tries: entered") << Counter::Standard << 2 << 1 << true;
    QTest::newRow("AT+CPINR, one try: left to the user") << Counter::Standard << 1 << 1 << false;
    QTest::newRow("Huawei, three tries: entered") << Counter::Huawei << 3 << 2 << true;
    QTest::newRow("Huawei, one try") << Counter::Huawei << 1 << 2 << false;
    QTest::newRow("Quectel, one try") << Counter::Quectel << 1 << 3 << false;
    QTest::newRow("Sierra Wireless, one try") << Counter::Sierra << 1 << 4 << false;
    QTest::newRow("Telit, one try") << Counter::Telit << 1 << 5 << false;
    QTest::newRow("ZTE, two tries: entered") << Counter::Zte << 2 << 6 << true;
    QTest::newRow("ZTE, one try") << Counter::Zte << 1 << 6 << false;
    QTest::newRow("SIMCom, one try") << Counter::SimCom << 1 << 7 << false;
    QTest::newRow("u-blox, one try") << Counter::Ublox << 1 << 8 << false;
    QTest::newRow("Cinterion, one try") << Counter::Cinterion << 1 << 9 << false;
    QTest::newRow("Cinterion, three tries: entered") << Counter::Cinterion << 3 << 9 << true;
    QTest::newRow("no count anywhere: entered") << Counter::None << 3 << 9 << true;
}

void tst_SmsModem::triesLeftAskedBeforeThePin()
{
    QFETCH(Counter, counter);
    QFETCH(int, tries);
    QFETCH(int, asked);
    QFETCH(bool, entered);
    World world;
    world.modem.setPin("4739");
    world.modem.setPinTriesLeft(tries);
    world.modem.setPinCounter(counter);

    const SmsModemOutcome outcome = world.send({kHello}, QStringLiteral("4739"));

    QByteArray wire = "AT\rAT+CMEE=1\rAT+CPIN?\r";
    for (const QByteArray &question : kTriesAsked.first(asked))
        wire += question + '\r';
    if (entered) {
        QVERIFY2(outcome.sent(), qPrintable(outcome.description));
        QCOMPARE(world.modem.received(), wireFor({kHello}, wire + "AT+CPIN=\"4739\"\rAT+CREG?\rAT+CMGF=0\r"));
        return;
    }
    QCOMPARE(world.modem.received(), wire);
    QCOMPARE(world.modem.pinTriesLeft(), tries);
    QCOMPARE(outcome.kind, Kind::PinNotEntered);
    QVERIFY(!outcome.transient);
    QCOMPARE(outcome.description, pinLeftToTheUser(1).description);
    QCOMPARE(outcome.description,
             QStringLiteral("The SIM card in the GSM modem has no more than one try left for its PIN, and the program "
                            "leaves that try to you, so the page did not go out.\r\nA wrong PIN now would block the "
                            "card until its PUK is entered. Please enter the PIN once yourself, in a phone or with the "
                            "modem's own program: the card then has all its tries again, and the program enters the PIN "
                            "on the Modem tab when the card next asks for it."));
    QCOMPARE(world.log.count(QStringLiteral("has 1 try left for its PIN; the program does not enter it and leaves "
                                            "that try to the user")),
             1);
}

// A PIN the card refused is not entered into that modem again, by a page or
// a read, by another SmsModem over the same guard, nor after a restart (a
// guard over the same file); a PIN other than it is. The file holds no PIN.
void tst_SmsModem::refusedPinNotEnteredAgain()
{
    TestHome home;
    World world;
    world.guard = SimPinGuard(SimPinGuard::defaultPath());
    world.modem.setPin("4739");
    const SmsModemOutcome refused = world.send({kHello}, QStringLiteral("9174"));
    QCOMPARE(refused.code, 16);

    const auto enteredPins = [&] { return world.modem.received().count("AT+CPIN=\""); };
    const SmsModemOutcome page = world.send({kHello}, QStringLiteral("9174"));
    QCOMPARE(page.kind, Kind::PinNotEntered);
    QVERIFY(!page.transient);
    QCOMPARE(page.description, pinRefusedBefore(refused.summary).description);
    QCOMPARE(page.description,
             QStringLiteral("The SIM card in the GSM modem refused this PIN before (+CME ERROR: 16 (wrong PIN)), and "
                            "the program does not enter it again, so the page did not go out.\r\nPlease check the SIM "
                            "PIN on the Modem tab, change it or type it in again, and press OK: it is then tried once "
                            "more. Every wrong PIN uses up one of the card's few tries."));
    {
        SmsModem reader(world.limits, &world.guard);
        const IncomingTexts texts = reader.readAll(ModemPort{3, world.modem.devicePath()}, QStringLiteral("9174"));
        QCOMPARE(texts.outcome.kind, Kind::PinNotEntered);
    }
    {
        SimPinGuard afterRestart(SimPinGuard::defaultPath());
        SmsModem again(world.limits, &afterRestart);
        QCOMPARE(again.send(ModemPort{3, world.modem.devicePath()}, QStringLiteral("9174"), {kHello}).kind,
                 Kind::PinNotEntered);
        QVERIFY(world.modem.sync());
        // Another modem (another port) with that PIN is not held by it.
        QVERIFY(!afterRestart.refusalOf(QStringLiteral("/dev/ttyUSB7"), QStringLiteral("9174")));
    }
    QVERIFY(world.modem.sync());
    QCOMPARE(enteredPins(), 1);
    QCOMPARE(world.modem.wrongPins(), 1);
    QCOMPARE(world.log.count(QStringLiteral("refused this PIN before")), 3);

    QVERIFY(world.send({kHello}, QStringLiteral("4739")).sent());
    QCOMPARE(enteredPins(), 2);

    QFile file(SimPinGuard::defaultPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QFileInfo(file).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A refusal's fingerprint is hexadecimal, and may hold any digits.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "refused")
            QVERIFY2(!(fields.value(2) + fields.value(3)).contains("9174"), line.constData());
        else
            QVERIFY2(!line.contains("9174"), line.constData());
    }
}

// What the card answers to the PIN decides whether it may have counted it:
// a refusal holds the PIN back from then on; an answer that says the command
// was not carried out, or none at all, leaves it to the count of tries.
void tst_SmsModem::answersThatCountAsRefusal_data()
{
    QTest::addColumn<QByteArray>("answer"); // empty: none comes
    QTest::addColumn<bool>("heldBack");

    QTest::newRow("wrong PIN (+CME ERROR: 16)") << QByteArray("+CME ERROR: 16") << true;
    QTest::newRow("the card asks for its PUK (+CME ERROR: 12)") << QByteArray("+CME ERROR: 12") << true;
    QTest::newRow("a plain ERROR") << QByteArray("ERROR") << true;
    QTest::newRow("an error named in words") << QByteArray("+CME ERROR: incorrect password") << true;
    QTest::newRow("an unknown error (+CME ERROR: 100)") << QByteArray("+CME ERROR: 100") << true;
    QTest::newRow("not allowed (+CME ERROR: 3)") << QByteArray("+CME ERROR: 3") << false;
    QTest::newRow("card busy (+CME ERROR: 14)") << QByteArray("+CME ERROR: 14") << false;
    QTest::newRow("modem busy (+CME ERROR: 515)") << QByteArray("+CME ERROR: 515") << false;
    QTest::newRow("no answer") << QByteArray() << false;
}

void tst_SmsModem::answersThatCountAsRefusal()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, heldBack);
    World world;
    world.limits.pinAnswer = 300ms;
    world.modem.setPin("4739");
    if (answer.isEmpty())
        world.modem.ignoreCommand("AT+CPIN=");
    else
        world.modem.failCommand("AT+CPIN=", answer);

    const SmsModemOutcome first = world.send({kHello}, QStringLiteral("4739"));
    QVERIFY(!first.sent());
    if (heldBack)
        QVERIFY(!first.transient); // held, not owed: tried again it would be refused unsent
    const SmsModemOutcome second = world.send({kHello}, QStringLiteral("4739"));
    QCOMPARE(second.kind == Kind::PinNotEntered, heldBack);
    QCOMPARE(world.modem.received().count("AT+CPIN=\""), heldBack ? 1 : 2);
}

void tst_SmsModem::malformedMessageRefused()
{
    World world;
    for (const SmsPduPart &part : {SmsPduPart{kHello.hex, 24}, SmsPduPart{kHello.hex + "0", 23},
                                   SmsPduPart{QByteArray(kHello.hex).replace('E', 'G'), 23}}) {
        QCOMPARE(world.send({kHello, part}).kind, Kind::Refused);
    }
    QCOMPARE(world.send({}).kind, Kind::Refused);
    QCOMPARE(world.modem.received(), QByteArray());
}

void tst_SmsModem::simLocked_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("transient"); // a SIM locked otherwise may be unlocked by hand
    QTest::newRow("PUK") << QByteArray("SIM PUK")
                         << QStringLiteral("The SIM card in the GSM modem is blocked: it asks for its PUK, so the page did "
                                           "not go out.\r\nA wrong PIN was entered too often. Please unblock the card with "
                                           "the PUK from your network operator, in a phone, and enter the new PIN on the "
                                           "Modem tab.")
                         << false;
    QTest::newRow("phone code") << QByteArray("PH-SIM PIN")
                                << QStringLiteral("The GSM modem asks for \"PH-SIM PIN\" to unlock its SIM card, which this "
                                                  "program cannot give, so the page did not go out.\r\nPlease unlock the "
                                                  "card or the modem in a phone, or with the modem's own program.")
                                << true;
}

void tst_SmsModem::simLocked()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, description);
    QFETCH(bool, transient);
    World world;
    world.modem.setSimState(state);
    const SmsModemOutcome outcome = world.send({kHello}, QStringLiteral("1234"));
    QCOMPARE(outcome.kind, Kind::SimLocked);
    QCOMPARE(outcome.description, description);
    QCOMPARE(outcome.transient, transient);
    QCOMPARE(world.modem.received(), QByteArray("AT\rAT+CMEE=1\rAT+CPIN?\r")); // the PIN is not tried
}

void tst_SmsModem::registration_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<QString>("summary");
    QTest::newRow("0 not registered") << 0 << false << true << "not on a network (registration state 0, not searching)";
    QTest::newRow("1 home") << 1 << true << false << "sent";
    QTest::newRow("2 searching") << 2 << false << true << "not on a network (registration state 2, searching)";
    QTest::newRow("3 denied") << 3 << false << true << "not on a network (registration state 3, registration denied)";
    QTest::newRow("4 unknown") << 4 << false << true << "not on a network (registration state 4, unknown)";
    QTest::newRow("5 roaming") << 5 << true << false << "sent";
    QTest::newRow("6 home, SMS only") << 6 << true << false << "sent";
    QTest::newRow("8 emergency only") << 8 << false << true << "not on a network (registration state 8, emergency only)";
    QTest::newRow("11 a state to come") << 11 << false << true << "not on a network (registration state 11)";
}

void tst_SmsModem::registration()
{
    QFETCH(int, state);
    QFETCH(bool, sent);
    QFETCH(bool, transient);
    QFETCH(QString, summary);
    World world;
    world.modem.setRegistration({state});
    const SmsModemOutcome outcome = world.send();
    QCOMPARE(outcome.sent(), sent);
    QCOMPARE(outcome.transient, transient);
    QCOMPARE(outcome.summary, summary);
    if (sent) {
        QCOMPARE(world.modem.received(), wireFor({kHello}));
    } else {
        QCOMPARE(outcome.kind, Kind::NotRegistered);
        QCOMPARE(outcome.code, state);
        // The modem has no LTE: AT+CEREG? is refused and +CREG's answer stands.
        QCOMPARE(world.modem.received(), QByteArray("AT\rAT+CMEE=1\rAT+CPIN?\rAT+CREG?\rAT+CEREG?\r"));
    }
}

void tst_SmsModem::searchingThenRegistered()
{
    World world;
    world.limits.registrationWait = 3s;
    world.modem.setRegistration({2, 2, 1});
    const SmsModemOutcome outcome = world.send();
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    // A modem that refused AT+CEREG? once has no LTE: it is not asked again.
    QCOMPARE(world.modem.received(),
             wireFor({kHello}, "AT\rAT+CMEE=1\rAT+CPIN?\rAT+CREG?\rAT+CEREG?\rAT+CREG?\rAT+CREG?\rAT+CMGF=0\r"));
    QVERIFY(world.elapsed >= 40);
}

void tst_SmsModem::lteRegistration_data()
{
    QTest::addColumn<QList<int>>("creg");
    QTest::addColumn<QList<int>>("cereg"); // empty: a modem without LTE, which answers ERROR
    QTest::addColumn<QByteArray>("ceregFailure"); // what AT+CEREG? gets instead, when not empty
    QTest::addColumn<QByteArray>("ceregUnsolicited"); // put before the answer to AT+CEREG?
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<QByteArray>("registration"); // the commands after AT+CPIN?, up to AT+CMGF=0 or the end

    const QByteArray creg = "AT+CREG?\r";
    const QByteArray cereg = "AT+CEREG?\r";
    QTest::newRow("LTE only: +CREG not registered, +CEREG home")
        << QList<int>{0} << QList<int>{1} << QByteArray() << QByteArray() << 0 << true << 0 << false << creg + cereg;
    QTest::newRow("LTE only: +CREG unknown, +CEREG roaming")
        << QList<int>{4} << QList<int>{5} << QByteArray() << QByteArray() << 0 << true << 0 << false << creg + cereg;
    QTest::newRow("LTE searching, then home")
        << QList<int>{0} << QList<int>{2, 1} << QByteArray() << QByteArray() << 3000 << true << 0 << false
        << creg + cereg + creg + cereg;
    QTest::newRow("LTE searching till the wait is over")
        << QList<int>{0} << QList<int>{2} << QByteArray() << QByteArray() << 0 << false << 2 << true << creg + cereg;
    QTest::newRow("+CEREG not registered either: +CREG's verdict")
        << QList<int>{3} << QList<int>{0} << QByteArray() << QByteArray() << 0 << false << 3 << true << creg + cereg;
    QTest::newRow("+CEREG refused with ERROR: +CREG's verdict")
        << QList<int>{0} << QList<int>{} << QByteArray() << QByteArray() << 0 << false << 0 << true << creg + cereg;
    QTest::newRow("+CEREG refused with +CME ERROR: +CREG's verdict")
        << QList<int>{4} << QList<int>{1} << QByteArray("+CME ERROR: 4") << QByteArray() << 0 << false << 4 << true
        << creg + cereg;
    QTest::newRow("an unsolicited +CEREG before the answer is passed over")
        << QList<int>{0} << QList<int>{1} << QByteArray() << QByteArray("\r\n+CEREG: 2,\"00C3\",\"01A2B3C4\",7\r\n") << 0
        << true << 0 << false << creg + cereg;
    QTest::newRow("+CREG home: +CEREG never asked")
        << QList<int>{1} << QList<int>{2} << QByteArray() << QByteArray() << 0 << true << 0 << false << creg;
}

void tst_SmsModem::lteRegistration()
{
    QFETCH(QList<int>, creg);
    QFETCH(QList<int>, cereg);
    QFETCH(QByteArray, ceregFailure);
    QFETCH(QByteArray, ceregUnsolicited);
    QFETCH(int, waitMs);
    QFETCH(bool, sent);
    QFETCH(int, code);
    QFETCH(bool, transient);
    QFETCH(QByteArray, registration);
    World world;
    world.limits.registrationWait = std::chrono::milliseconds(waitMs);
    world.modem.setRegistration(creg);
    world.modem.setEpsRegistration(cereg);
    if (!ceregFailure.isEmpty())
        world.modem.failCommand("AT+CEREG?", ceregFailure);
    if (!ceregUnsolicited.isEmpty())
        world.modem.addUnsolicited("AT+CEREG?", Moment::AfterEcho, ceregUnsolicited);
    const SmsModemOutcome outcome = world.send();
    const QByteArray upToRegistration = "AT\rAT+CMEE=1\rAT+CPIN?\r" + registration;
    if (sent) {
        QVERIFY2(outcome.sent(), qPrintable(outcome.description));
        QCOMPARE(world.modem.received(), wireFor({kHello}, upToRegistration + "AT+CMGF=0\r"));
    } else {
        QCOMPARE(outcome.kind, Kind::NotRegistered);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.transient, transient);
        QCOMPARE(world.modem.received(), upToRegistration);
    }
}

void tst_SmsModem::modemErrors_data()
{
    QTest::addColumn<QByteArray>("command"); // empty: the message itself is answered with the error
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<QString>("summary");

    QTest::newRow("no SIM") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: 10") << Kind::ModemError << 10 << true
                            << "+CME ERROR: 10 (no SIM card)";
    QTest::newRow("SIM failure") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: 13") << Kind::ModemError << 13
                                 << true << "+CME ERROR: 13 (SIM failure)";
    QTest::newRow("SIM busy") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: 14") << Kind::ModemError << 14 << true
                              << "+CME ERROR: 14 (SIM busy)";
    QTest::newRow("SIM PUK2 at registration") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 18")
                                              << Kind::ModemError << 18 << true << "+CME ERROR: 18 (SIM PUK2 required)";
    QTest::newRow("no network service") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 30") << Kind::ModemError
                                        << 30 << true << "+CME ERROR: 30 (no network service)";
    QTest::newRow("network timeout") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 31") << Kind::ModemError << 31
                                     << true << "+CME ERROR: 31 (network timeout)";
    QTest::newRow("a CME code without a text") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 262")
                                               << Kind::ModemError << 262 << true << "+CME ERROR: 262";
    QTest::newRow("plain ERROR to PDU mode") << QByteArray("AT+CMGF=0") << QByteArray("ERROR") << Kind::PlainError << 0
                                             << true << "PDU mode (AT+CMGF=0) refused: ERROR";
    QTest::newRow("verbose error") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: SIM failure")
                                   << Kind::PlainError << 0 << true
                                   << "the SIM card's state (AT+CPIN?) refused: +CME ERROR: SIM failure";
    QTest::newRow("SMSC unknown, instead of the prompt") << QByteArray("AT+CMGS") << QByteArray("+CMS ERROR: 330")
                                                         << Kind::MessageError << 330 << true
                                                         << "+CMS ERROR: 330 (service centre number unknown)";
    QTest::newRow("SIM PIN as a CMS error") << QByteArray("AT+CMGS") << QByteArray("+CMS ERROR: 311")
                                            << Kind::MessageError << 311 << false << "+CMS ERROR: 311 (SIM PIN required)";
    QTest::newRow("no network service, CMS") << QByteArray("AT+CMGS") << QByteArray("+CMS ERROR: 331")
                                             << Kind::MessageError << 331 << true << "+CMS ERROR: 331 (no network service)";
    QTest::newRow("modem busy") << QByteArray("AT+CMGS") << QByteArray("+CMS ERROR: 515") << Kind::MessageError << 515
                                << true << "+CMS ERROR: 515 (modem busy)";
    QTest::newRow("network out of order") << QByteArray() << QByteArray("+CMS ERROR: 38") << Kind::MessageError << 38
                                          << true << "+CMS ERROR: 38 (network out of order)";
    QTest::newRow("temporary failure") << QByteArray() << QByteArray("+CMS ERROR: 41") << Kind::MessageError << 41 << true
                                       << "+CMS ERROR: 41 (temporary network failure)";
    QTest::newRow("congestion") << QByteArray() << QByteArray("+CMS ERROR: 42") << Kind::MessageError << 42 << true
                                << "+CMS ERROR: 42 (network congestion)";
    QTest::newRow("network timeout, CMS") << QByteArray() << QByteArray("+CMS ERROR: 332") << Kind::MessageError << 332
                                          << true << "+CMS ERROR: 332 (network timeout)";
    QTest::newRow("unknown error") << QByteArray() << QByteArray("+CMS ERROR: 500") << Kind::MessageError << 500 << true
                                   << "+CMS ERROR: 500 (unknown error)";
    QTest::newRow("number not in use") << QByteArray() << QByteArray("+CMS ERROR: 1") << Kind::MessageError << 1 << false
                                       << "+CMS ERROR: 1 (number not in use)";
    QTest::newRow("a CMS code without a text") << QByteArray() << QByteArray("+CMS ERROR: 97") << Kind::MessageError
                                               << 97 << true << "+CMS ERROR: 97";
}

void tst_SmsModem::modemErrors()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, result);
    QFETCH(Kind, kind);
    QFETCH(int, code);
    QFETCH(bool, transient);
    QFETCH(QString, summary);
    World world;
    if (command.isEmpty())
        world.modem.failMessage(result);
    else
        world.modem.failCommand(command, result);
    const SmsModemOutcome outcome = world.send();
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.transient, transient);
    QCOMPARE(outcome.summary, summary);
    QVERIFY(outcome.description.endsWith(QLatin1String("did not go out."))
            || outcome.description.contains(QLatin1String("did not go out.\r\n")));
    QCOMPARE(outcome.partsSent, 0);

    // Nothing is sent after the failing command, and no prompt is left open.
    const QByteArray wire = world.modem.received();
    if (command.isEmpty())
        QCOMPARE(wire, wireFor({kHello}));
    else
        QVERIFY2(wire.endsWith(world.modem.commands().constLast() + '\r'), wire.constData());
    QVERIFY(world.modem.commands().constLast().startsWith(command.isEmpty() ? QByteArray("AT+CMGS") : command));
    QVERIFY(!world.modem.promptOpen());
    QVERIFY(world.log.text().contains(summary));
}

void tst_SmsModem::errorTexts_data()
{
    QTest::addColumn<GsmErrorFamily>("family");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("transient");
    const auto cme = GsmErrorFamily::Equipment;
    const auto cms = GsmErrorFamily::MessageService;
    QTest::newRow("CME 11") << cme << 11
                            << "The SIM card in the GSM modem asks for its PIN (+CME ERROR: 11), so the page did not go "
                               "out.\r\nPlease enter the SIM PIN on the Modem tab."
                            << false;
    QTest::newRow("CME 16") << cme << 16
                            << "The SIM card in the GSM modem refused the PIN (+CME ERROR: 16), so the page did not go "
                               "out.\r\nPlease check the SIM PIN on the Modem tab. The program does not try it again by "
                               "itself: after a few wrong PINs the card is blocked."
                            << false;
    QTest::newRow("CMS 316, the SIM's text") << cms << 316
                                            << "The SIM card in the GSM modem is blocked: it asks for its PUK (+CMS ERROR: "
                                               "316), so the page did not go out.\r\nA wrong PIN was entered too often. "
                                               "Please unblock the card with the PUK from your network operator, in a "
                                               "phone, and enter the new PIN on the Modem tab."
                            << false;
    QTest::newRow("CMS 312, the phone code") << cms << 312
                                            << "The GSM modem is locked to another SIM card and asks for its phone code "
                                               "(+CMS ERROR: 312), so the page did not go out.\r\nPlease unlock the modem "
                                               "with the code from its seller."
                                            << true;
    QTest::newRow("CMS 10 is no SIM code") << cms << 10
                                          << "Text messages from this SIM card are barred (+CMS ERROR: 10), so the page "
                                             "did not go out.\r\nPlease check the card's barring settings, or ask your "
                                             "network operator."
                                          << true;
    QTest::newRow("CMS 330") << cms << 330
                             << "The GSM modem does not know the number of the text message service centre (SMSC) (+CMS "
                                "ERROR: 330), so the page did not go out.\r\nPlease set the service centre number of your "
                                "network operator."
                             << true;
    QTest::newRow("CMS 42") << cms << 42
                            << "The mobile network was congested (+CMS ERROR: 42), so the page did not go out."
                            << true;
    QTest::newRow("CME 999") << cme << 999 << "The GSM modem reported +CME ERROR: 999, so the page did not go out." << true;
    QTest::newRow("CMS 319") << cms << 319 << "The GSM modem reported +CMS ERROR: 319, so the page did not go out." << true;
}

void tst_SmsModem::errorTexts()
{
    QFETCH(GsmErrorFamily, family);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(bool, transient);
    const GsmErrorMeaning meaning = gsmErrorMeaning(family, code);
    QCOMPARE(meaning.description, description);
    QCOMPARE(meaning.transient, transient);
}

// Only what no retry can heal holds the page, and names the setting that
// must change: the PIN, for any answer to it that may have cost one of the
// card's tries; the number, for one the network does not know. A modem just
// started gives all the others once and then works.
void tst_SmsModem::whatHoldsThePage_data()
{
    using SetUp = std::function<void(PtyGsmModem &)>;
    QTest::addColumn<SetUp>("setUp");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<HeldBy>("heldBy"); // when not transient

    const QString pin = QStringLiteral("4739");
    const auto asksPin = [](SetUp more = {}) {
        return SetUp([more](PtyGsmModem &m) {
            m.setPin("4739");
            if (more)
                more(m);
        });
    };
    const auto owed = HeldBy::PageSettings;
    QTest::newRow("a wrong PIN") << asksPin() << QStringLiteral("9174") << false << HeldBy::SimPin;
    QTest::newRow("ERROR to the PIN")
        << asksPin([](PtyGsmModem &m) { m.failCommand("AT+CPIN=", "ERROR"); }) << pin << false << HeldBy::SimPin;
    QTest::newRow("an unknown error to the PIN")
        << asksPin([](PtyGsmModem &m) { m.failCommand("AT+CPIN=", "+CME ERROR: 100"); }) << pin << false
        << HeldBy::SimPin;
    QTest::newRow("SIM busy at the PIN: not counted")
        << asksPin([](PtyGsmModem &m) { m.failCommand("AT+CPIN=", "+CME ERROR: 14"); }) << pin << true << owed;
    QTest::newRow("the PIN asked for, none set") << asksPin() << QString() << false << HeldBy::SimPin;
    QTest::newRow("the PUK asked for") << SetUp([](PtyGsmModem &m) { m.setSimState("SIM PUK"); }) << pin << false
                                       << HeldBy::SimPin;
    QTest::newRow("a PIN of three digits, not sent") << SetUp() << QStringLiteral("123") << false << HeldBy::SimPin;
    QTest::newRow("SIM PIN required at PDU mode")
        << SetUp([](PtyGsmModem &m) { m.failCommand("AT+CMGF=0", "+CME ERROR: 11"); }) << pin << false
        << HeldBy::SimPin;
    QTest::newRow("the number not in use") << SetUp([](PtyGsmModem &m) { m.failMessage("+CMS ERROR: 1"); }) << pin
                                           << false << HeldBy::Number;
    QTest::newRow("not searching") << SetUp([](PtyGsmModem &m) { m.setRegistration({0}); }) << pin << true << owed;
    QTest::newRow("registration unknown") << SetUp([](PtyGsmModem &m) { m.setRegistration({4}); }) << pin << true
                                          << owed;
    QTest::newRow("ERROR to the registration")
        << SetUp([](PtyGsmModem &m) { m.failCommand("AT+CREG?", "ERROR"); }) << pin << true << owed;
    QTest::newRow("operation not allowed at PDU mode")
        << SetUp([](PtyGsmModem &m) { m.failCommand("AT+CMGF=0", "+CME ERROR: 3"); }) << pin << true << owed;
    QTest::newRow("SIM failure") << SetUp([](PtyGsmModem &m) { m.failCommand("AT+CPIN?", "+CME ERROR: 13"); }) << pin
                                 << true << owed;
    QTest::newRow("an unknown CMS code") << SetUp([](PtyGsmModem &m) { m.failMessage("+CMS ERROR: 777"); }) << pin
                                         << true << owed;
}

void tst_SmsModem::whatHoldsThePage()
{
    using SetUp = std::function<void(PtyGsmModem &)>;
    QFETCH(SetUp, setUp);
    QFETCH(QString, pin);
    QFETCH(bool, transient);
    QFETCH(HeldBy, heldBy);
    World world;
    if (setUp)
        setUp(world.modem);
    const SmsModemOutcome outcome = world.send({kHello}, pin);
    QVERIFY(!outcome.sent());
    QCOMPARE(outcome.transient, transient);
    if (!transient)
        QCOMPARE(outcome.heldBy, heldBy);
    // The PIN goes to the card once at most, and the page does not go out.
    QVERIFY(world.modem.commands().count(QByteArray("AT+CPIN=\"") + pin.toLatin1() + '"') <= 1);
    QVERIFY(world.modem.messages().isEmpty() || outcome.kind == Kind::MessageError);
}

void tst_SmsModem::unsolicitedLines_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieces"); // bytes per write, 0 for whole answers

    const QByteArray cmti = "\r\n+CMTI: \"SM\",3\r\n";
    QTest::newRow("a new message just before the prompt") << QByteArray("AT+CMGS") << Moment::AfterEcho << cmti << 0;
    QTest::newRow("RING between Ctrl-Z and +CMGS") << QByteArray("AT+CMGS") << Moment::AfterPdu
                                                  << QByteArray("\r\nRING\r\n") << 0;
    QTest::newRow("signal strength between +CMGS and OK") << QByteArray("AT+CMGS") << Moment::BeforeFinal
                                                         << QByteArray("\r\n^RSSI:14\r\n") << 0;
    QTest::newRow("a boot line before the SIM's state") << QByteArray("AT+CPIN?") << Moment::AfterEcho
                                                       << QByteArray("\r\n^BOOT:12345678,0,0,0,6\r\n") << 0;
    QTest::newRow("unsolicited +CREG before OK") << QByteArray("AT+CREG?") << Moment::BeforeFinal
                                                << QByteArray("\r\n+CREG: 1\r\n") << 0;
    QTest::newRow("blank lines before OK") << QByteArray("AT") << Moment::BeforeFinal << QByteArray("\r\n\r\n\r\n") << 0;
    QTest::newRow("a lone LF line before the prompt") << QByteArray("AT+CMGS") << Moment::AfterEcho
                                                     << QByteArray("\n+CMTI: \"ME\",1\n") << 0;
    QTest::newRow("everything in 3-byte writes, a line between +CMGS and OK")
        << QByteArray("AT+CMGS") << Moment::BeforeFinal << cmti << 3;
    QTest::newRow("byte by byte, a line just before the prompt") << QByteArray("AT+CMGS") << Moment::AfterEcho << cmti << 1;
    QTest::newRow("byte by byte, a line between Ctrl-Z and +CMGS") << QByteArray("AT+CMGS") << Moment::AfterPdu
                                                                   << QByteArray("\r\nRING\r\n") << 1;
    QTest::newRow("a line that looks like OK inside a longer one") << QByteArray("AT+CPIN?") << Moment::AfterEcho
                                                                    << QByteArray("\r\n^MODE: OK,3\r\n") << 0;
}

void tst_SmsModem::unsolicitedLines()
{
    QFETCH(QByteArray, command);
    QFETCH(Moment, moment);
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieces);
    World world;
    world.modem.addUnsolicited(command, moment, bytes);
    if (pieces > 0)
        world.modem.setPieces(pieces, 1ms);
    const SmsModemOutcome outcome = world.send({kHello, kWithCentre});
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    QCOMPARE(world.modem.received(), wireFor({kHello, kWithCentre}));
    QCOMPARE(outcome.messageReferences, (QList<int>{17, 18}));
}

void tst_SmsModem::unsolicitedRegistrationIsNoAnswer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("state alone") << QByteArray("\r\n+CREG: 1\r\n");
    QTest::newRow("state and cell") << QByteArray("\r\n+CREG: 5,\"00C3\",\"1A2B\"\r\n");
}

void tst_SmsModem::unsolicitedRegistrationIsNoAnswer()
{
    // An unsolicited report of registration just before the answer must not
    // pass for it: the modem's answer here is "denied".
    QFETCH(QByteArray, bytes);
    World world;
    world.modem.setRegistration({3});
    world.modem.addUnsolicited("AT+CREG?", Moment::AfterEcho, bytes);
    const SmsModemOutcome outcome = world.send();
    QCOMPARE(outcome.kind, Kind::NotRegistered);
    QCOMPARE(outcome.code, 3);
}

void tst_SmsModem::endlessLineDropped()
{
    World world;
    world.modem.addUnsolicited("AT+CPIN?", Moment::AfterEcho, "\r\n" + QByteArray(world.limits.longestLine * 4, 'x') + "\r\n");
    const SmsModemOutcome outcome = world.send();
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    QCOMPARE(world.log.count(QStringLiteral("sent a line longer than 1024 bytes, dropped")), 1);
}

void tst_SmsModem::silentModem()
{
    World world;
    world.limits.answer = 300ms;
    world.modem.setSilent(true);
    const SmsModemOutcome outcome = world.send();
    QCOMPARE(outcome.kind, Kind::NoAnswer);
    QVERIFY(outcome.transient);
    QCOMPARE(outcome.description,
             QStringLiteral("The GSM modem on %1 did not answer AT in time, so the page did not go out.\r\nPlease check "
                            "that the modem is plugged in and switched on.")
                 .arg(world.modem.devicePath()));
    QVERIFY2(world.elapsed >= 290 && world.elapsed < 2000, qPrintable(QString::number(world.elapsed)));
    QCOMPARE(world.modem.received(), QByteArray("AT\r"));
    QVERIFY(world.modem.isFree());
}

void tst_SmsModem::farSideClosesMidSend()
{
    World world;
    world.limits.messageSent = 5s;
    world.modem.hangUpDuringMessage();
    const SmsModemOutcome outcome = world.send();
    QCOMPARE(outcome.kind, Kind::PortLost);
    QVERIFY(outcome.transient);
    QVERIFY(outcome.code > 1000);
    QVERIFY2(world.elapsed < 4000, qPrintable(QString::number(world.elapsed))); // the loss ends the wait
    QCOMPARE(world.modem.commands().constLast(), QByteArray("AT+CMGS=23"));
}

void tst_SmsModem::promptNeverComes()
{
    World world;
    world.limits.prompt = 300ms;
    world.modem.ignoreCommand("AT+CMGS");
    const SmsModemOutcome outcome = world.send();
    QCOMPARE(outcome.kind, Kind::NoPrompt);
    QVERIFY(outcome.transient);
    QCOMPARE(outcome.summary, QStringLiteral("no prompt for the message"));
    // An Escape ends a prompt that may yet come, before the port closes.
    QCOMPARE(world.modem.received(), kUpToMessage + "AT+CMGS=23\r\x1b");
    QVERIFY(world.elapsed >= 290);
    QVERIFY(world.modem.isFree());
}

void tst_SmsModem::noPortNamed()
{
    SmsModem sms;
    const SmsModemOutcome outcome = sms.send(ModemPort{7, {}}, {}, {kHello});
    QCOMPARE(outcome.kind, Kind::PortUnavailable);
    QCOMPARE(outcome.description, QStringLiteral("COM7 names no serial port, so the page did not go out."));
    QVERIFY(!outcome.transient);
}

void tst_SmsModem::leftoversOfAnExchangeGivenUpIgnored_data()
{
    QTest::addColumn<QByteArray>("leftover");
    QTest::newRow("the answer to a probe") << QByteArray("AT\r\r\nOK\r\n");
    QTest::newRow("an error") << QByteArray("\r\n+CME ERROR: 10\r\n");
}

// What the modem said to an exchange given up before (the program ended in
// the middle of it) waits on the line; it answers none of the next one's commands.
void tst_SmsModem::leftoversOfAnExchangeGivenUpIgnored()
{
    QFETCH(QByteArray, leftover);
    World world;
    world.modem.sayLate(leftover);
    QTRY_COMPARE(world.modem.unread(), leftover.size());
    const SmsModemOutcome outcome = world.send();
    QVERIFY2(outcome.sent(), qPrintable(outcome.description));
    QCOMPARE(world.modem.received(), wireFor({kHello}));
    QCOMPARE(outcome.messageReferences, QList<int>{17});
}

QTEST_GUILESS_MAIN(tst_SmsModem)
#include "tst_smsmodem.moc"
