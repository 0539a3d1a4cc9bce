// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "GsmErrorMeaning.h"
#include "LogLines.h"
#include "PtyGsmModem.h"
#include "SmsModem.h"
#include "StandInLimits.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QtTest>

using namespace std::chrono_literals;
using Kind = SmsModemOutcome::Kind;
using Moment = PtyGsmModem::Moment;

Q_DECLARE_METATYPE(SmsModemOutcome::Kind)
Q_DECLARE_METATYPE(PtyGsmModem::Moment)
Q_DECLARE_METATYPE(GsmErrorFamily)

namespace {

// "hellohello" to +46708251358, the service centre the SIM's own ("00").
const SmsPduPart kHello{"0011000B916407281553F80000AA0AE8329BFD4697D9EC37", 23};
// The same TPDU behind a service centre field of its own (+31624000000),
// which the announced length leaves out.
const SmsPduPart kWithCentre{"07911326040000F011000B916407281553F80000AA0AE8329BFD4697D9EC37", 23};

const QByteArray kUpToMessage = "AT\rAT+CMEE=1\rAT+CPIN?\rAT+CREG?\rAT+CMGF=0\r";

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
    SmsModemOutcome outcome;
    qint64 elapsed = 0;

    World()
    {
        limits = standInSmsLimits();
        limits.registrationPoll = 20ms;
    }

    SmsModemOutcome send(const QList<SmsPduPart> &parts = {kHello}, const QString &pin = {})
    {
        SmsModem sms(limits);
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
    QCOMPARE(world.modem.received(), wireFor({kHello}, "AT\rAT+CMEE=1\rAT+CPIN?\rAT+CPIN=\"4739\"\rAT+CREG?\rAT+CMGF=0\r"));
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
    QCOMPARE(world.modem.received(), QByteArray("AT\rAT+CMEE=1\rAT+CPIN?\rAT+CPIN=\"9174\"\r"));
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
    QTest::newRow("PUK") << QByteArray("SIM PUK")
                         << QStringLiteral("The SIM card in the GSM modem is blocked: it asks for its PUK, so the page did "
                                           "not go out.\r\nA wrong PIN was entered too often. Please unblock the card with "
                                           "the PUK from your network operator, in a phone, and enter the new PIN on the "
                                           "Modem tab.");
    QTest::newRow("phone code") << QByteArray("PH-SIM PIN")
                                << QStringLiteral("The GSM modem asks for \"PH-SIM PIN\" to unlock its SIM card, which this "
                                                  "program cannot give, so the page did not go out.\r\nPlease unlock the "
                                                  "card or the modem in a phone, or with the modem's own program.");
}

void tst_SmsModem::simLocked()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, description);
    World world;
    world.modem.setSimState(state);
    const SmsModemOutcome outcome = world.send({kHello}, QStringLiteral("1234"));
    QCOMPARE(outcome.kind, Kind::SimLocked);
    QCOMPARE(outcome.description, description);
    QVERIFY(!outcome.transient);
    QCOMPARE(world.modem.received(), QByteArray("AT\rAT+CMEE=1\rAT+CPIN?\r")); // the PIN is not tried
}

void tst_SmsModem::registration_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<QString>("summary");
    QTest::newRow("0 not registered") << 0 << false << false << "not on a network (registration state 0, not searching)";
    QTest::newRow("1 home") << 1 << true << false << "sent";
    QTest::newRow("2 searching") << 2 << false << true << "not on a network (registration state 2, searching)";
    QTest::newRow("3 denied") << 3 << false << false << "not on a network (registration state 3, registration denied)";
    QTest::newRow("4 unknown") << 4 << false << false << "not on a network (registration state 4, unknown)";
    QTest::newRow("5 roaming") << 5 << true << false << "sent";
    QTest::newRow("6 home, SMS only") << 6 << true << false << "sent";
    QTest::newRow("8 emergency only") << 8 << false << false << "not on a network (registration state 8, emergency only)";
    QTest::newRow("11 a state to come") << 11 << false << false << "not on a network (registration state 11)";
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
        << QList<int>{3} << QList<int>{0} << QByteArray() << QByteArray() << 0 << false << 3 << false << creg + cereg;
    QTest::newRow("+CEREG refused with ERROR: +CREG's verdict")
        << QList<int>{0} << QList<int>{} << QByteArray() << QByteArray() << 0 << false << 0 << false << creg + cereg;
    QTest::newRow("+CEREG refused with +CME ERROR: +CREG's verdict")
        << QList<int>{4} << QList<int>{1} << QByteArray("+CME ERROR: 4") << QByteArray() << 0 << false << 4 << false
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

    QTest::newRow("no SIM") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: 10") << Kind::ModemError << 10 << false
                            << "+CME ERROR: 10 (no SIM card)";
    QTest::newRow("SIM failure") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: 13") << Kind::ModemError << 13
                                 << false << "+CME ERROR: 13 (SIM failure)";
    QTest::newRow("SIM busy") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: 14") << Kind::ModemError << 14 << true
                              << "+CME ERROR: 14 (SIM busy)";
    QTest::newRow("SIM PUK2 at registration") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 18")
                                              << Kind::ModemError << 18 << false << "+CME ERROR: 18 (SIM PUK2 required)";
    QTest::newRow("no network service") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 30") << Kind::ModemError
                                        << 30 << true << "+CME ERROR: 30 (no network service)";
    QTest::newRow("network timeout") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 31") << Kind::ModemError << 31
                                     << true << "+CME ERROR: 31 (network timeout)";
    QTest::newRow("a CME code without a text") << QByteArray("AT+CREG?") << QByteArray("+CME ERROR: 262")
                                               << Kind::ModemError << 262 << false << "+CME ERROR: 262";
    QTest::newRow("plain ERROR to PDU mode") << QByteArray("AT+CMGF=0") << QByteArray("ERROR") << Kind::PlainError << 0
                                             << false << "PDU mode (AT+CMGF=0) refused: ERROR";
    QTest::newRow("verbose error") << QByteArray("AT+CPIN?") << QByteArray("+CME ERROR: SIM failure")
                                   << Kind::PlainError << 0 << false
                                   << "the SIM card's state (AT+CPIN?) refused: +CME ERROR: SIM failure";
    QTest::newRow("SMSC unknown, instead of the prompt") << QByteArray("AT+CMGS") << QByteArray("+CMS ERROR: 330")
                                                         << Kind::MessageError << 330 << false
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
                                               << 97 << false << "+CMS ERROR: 97";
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
                                            << false;
    QTest::newRow("CMS 10 is no SIM code") << cms << 10
                                          << "Text messages from this SIM card are barred (+CMS ERROR: 10), so the page "
                                             "did not go out.\r\nPlease check the card's barring settings, or ask your "
                                             "network operator."
                                          << false;
    QTest::newRow("CMS 330") << cms << 330
                             << "The GSM modem does not know the number of the text message service centre (SMSC) (+CMS "
                                "ERROR: 330), so the page did not go out.\r\nPlease set the service centre number of your "
                                "network operator."
                             << false;
    QTest::newRow("CMS 42") << cms << 42
                            << "The mobile network was congested (+CMS ERROR: 42), so the page did not go out."
                            << true;
    QTest::newRow("CME 999") << cme << 999 << "The GSM modem reported +CME ERROR: 999, so the page did not go out." << false;
    QTest::newRow("CMS 319") << cms << 319 << "The GSM modem reported +CMS ERROR: 319, so the page did not go out." << false;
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
