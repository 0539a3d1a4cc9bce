// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A SIM PIN the card refused, through the program as it runs over the GSM
// stand-in: whichever way the program reaches the modem next (a page, a
// repeat, an escalation through the same modem, a summary, a flood's
// remainder, Test, a reply read), the PIN is not entered again, and the
// card never comes to ask for its PUK.

#include "LogLines.h"
#include "MailCheck.h"
#include "ProgramWorld.h"
#include "PtyGsmModem.h"
#include "ScriptedPop3Server.h"
#include "SmsModem.h"
#include "TestClock.h"
#include "TestMessage.h"
#include "ui_frmKorvelle.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr int kComPort = 4;
const QByteArray kCardPin = "860253";
const QString kWrongPin = QStringLiteral("739146");
using Values = QMap<QString, QString>;

// Settings that text every page through the modem on COM4, with a PIN the
// card does not take; the timer's checks never come by themselves.
ProgramSettingRecord textingWithWrongPin()
{
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.PageChannel = QStringLiteral("SMS");
    stored.PageSequence.clear();
    stored.SmsNumber = QStringLiteral("+447700900123");
    stored.SimPin = kWrongPin;
    return stored;
}

// The program over the GSM stand-in and a mail server, its policy on a
// clock the test moves, driven one step at a time.
struct PinWorld
{
    explicit PinWorld(const ProgramSettingRecord &stored)
    {
        w.timings.checkTick = 1h;
        storeValues({{QStringLiteral("Ports/COM%1").arg(kComPort), modem.devicePath()}});
        program = &w.start({.stored = stored, .mailPort = server.port(), .clock = &clock});
    }

    // One step: "mail" (a new message, and a check), "check" (a check),
    // "lock" (the card asks for its PIN from now on, as after the modem
    // restarted), "test" (Test on the Modem tab), "due <minutes>" (that much
    // later, what the policy has due goes out).
    void step(const QString &what)
    {
        if (what == QLatin1String("mail")) {
            ++mails;
            QList<QByteArray> messages;
            for (int i = 1; i <= mails; ++i)
                messages.append(TestMessage()
                                    .from(QStringLiteral("alert@example.org"))
                                    .subject(QStringLiteral("Disk %1 full").arg(i))
                                    .headers());
            server.setMessages(messages);
            program->CheckMailbox();
        } else if (what == QLatin1String("check")) {
            program->CheckMailbox();
        } else if (what == QLatin1String("lock")) {
            modem.setPin(kCardPin);
        } else if (what == QLatin1String("test")) {
            QVERIFY(w.open());
            program->mainWindow().controls().cmdTest->click();
            program->mainWindow().controls().cmdOK->click();
        } else if (what.startsWith(QLatin1String("due "))) {
            clock.advanceMinutes(what.mid(4).toInt());
            program->sendDuePages();
        } else {
            QFAIL(qPrintable(QStringLiteral("no step \"%1\"").arg(what)));
        }
        QTRY_VERIFY(!program->mailCheck().isBusy());
        QVERIFY(modem.sync());
    }

    int pinsEntered() const { return int(modem.received().count("AT+CPIN=\"")); }
    int stateAsked() const { return int(modem.commands().count("AT+CPIN?")); }

    ScriptedPop3Server server;
    PtyGsmModem modem;
    TestClock clock{QDateTime(QDate(2027, 1, 4), QTime(9, 0))}; // a Monday morning
    ProgramWorld w;
    Program *program = nullptr;
    int mails = 0;
};

} // namespace

class tst_RefusedPinPaths final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        PtyGsmModem probe;
        QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
    }

    void noPathEntersItAgain_data();
    void noPathEntersItAgain();
    void lastTryIsLeftToTheUser();
    void pinTypedAgainIsTriedOnce();
};

void tst_RefusedPinPaths::noPathEntersItAgain_data()
{
    QTest::addColumn<Values>("policy"); // settings of the delivery policy
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("stopped"); // what the log says of the last step, where it met the refusal

    const Values none;
    const Values replies{{QStringLiteral("AckRepeat"), QStringLiteral("1")}};
    const QString atThePin = QStringLiteral("refused this PIN before");
    QTest::newRow("Test refused, then a page")
        << none << QStringList{QStringLiteral("lock"), QStringLiteral("test"), QStringLiteral("mail")} << atThePin;
    QTest::newRow("a reply read refused, then the page of that check")
        << replies << QStringList{QStringLiteral("lock"), QStringLiteral("mail")} << atThePin;
    QTest::newRow("a page refused, then the escalation through the same modem")
        << Values{{QStringLiteral("EscalateTo"), QStringLiteral("+447700900999")},
                                  {QStringLiteral("EscalateChannel"), QStringLiteral("SMS")},
                                  {QStringLiteral("EscalateAfterFailures"), QStringLiteral("1")}}
        << QStringList{QStringLiteral("lock"), QStringLiteral("mail")} << atThePin;
    QTest::newRow("Test refused, then the repeat of a page sent before")
        << replies
        << QStringList{QStringLiteral("mail"), QStringLiteral("lock"), QStringLiteral("test"), QStringLiteral("due 10")}
        << atThePin;
    QTest::newRow("Test refused, then the summary of the quiet hours")
        << Values{{QStringLiteral("QuietHours"), QStringLiteral("Mon 08:00-10:00")}}
        << QStringList{QStringLiteral("mail"), QStringLiteral("lock"), QStringLiteral("test"), QStringLiteral("due 61")}
        << atThePin;
    QTest::newRow("Test refused, then the rest of a flood")
        << Values{{QStringLiteral("FloodControl"), QStringLiteral("1")},
                                  {QStringLiteral("FloodMinutes"), QStringLiteral("2")}}
        << QStringList{QStringLiteral("mail"), QStringLiteral("lock"), QStringLiteral("mail"), QStringLiteral("test"),
                       QStringLiteral("due 3")}
        << atThePin;
    QTest::newRow("a page refused, then Test")
        << none << QStringList{QStringLiteral("lock"), QStringLiteral("mail"), QStringLiteral("test")} << atThePin;
    QTest::newRow("a reply read refused, then the reads of later checks")
        << replies << QStringList{QStringLiteral("lock"), QStringLiteral("mail"), QStringLiteral("due 10"), QStringLiteral("check")}
        << QStringLiteral("not read, the modem refused them before");
}

void tst_RefusedPinPaths::noPathEntersItAgain()
{
    QFETCH(Values, policy);
    QFETCH(QStringList, steps);
    QFETCH(QString, stopped);
    ProgramSettingRecord stored = textingWithWrongPin();
    for (const SettingRule &rule : ProgramSettingRecord::rules()) {
        if (policy.contains(QLatin1String(rule.name)))
            stored.*rule.field = policy.value(QLatin1String(rule.name));
    }
    PinWorld world(stored);
    LogLines log("korvelle.pager");

    const QString last = steps.takeLast();
    for (const QString &step : std::as_const(steps))
        world.step(step);
    const int before = log.count(stopped);
    world.step(last);

    QVERIFY2(log.count(stopped) > before, qPrintable(log.text()));
    QCOMPARE(world.pinsEntered(), 1);
    QCOMPARE(world.modem.wrongPins(), 1);
    QCOMPARE(world.modem.simState(), QByteArray("SIM PIN"));
    for (const QString &line : log.everything)
        QVERIFY2(!line.contains(kWrongPin) && !line.contains(QLatin1String(kCardPin)), qPrintable(line));
}

// With one try left the PIN is not entered, even a right one: the page is
// held, the user gets a box saying why, and the log says so.
void tst_RefusedPinPaths::lastTryIsLeftToTheUser()
{
    ProgramSettingRecord stored = textingWithWrongPin();
    stored.SimPin = QString::fromLatin1(kCardPin);
    PinWorld world(stored);
    world.modem.setPin(kCardPin);
    world.modem.setPinTriesLeft(1);
    LogLines log("korvelle.pager.gsm");

    world.step(QStringLiteral("mail"));
    world.step(QStringLiteral("test"));

    QCOMPARE(world.pinsEntered(), 0);
    QCOMPARE(world.modem.pinTriesLeft(), 1);
    QVERIFY(world.modem.messages().isEmpty());
    const QString told = pinLeftToTheUser(1).description;
    QStringList texts;
    for (const auto &box : world.w.boxes.boxes)
        texts.append(box.text);
    QVERIFY2(texts.filter(told).size() == 2, qPrintable(texts.join(u'\n')));
    QCOMPARE(log.count(QStringLiteral("has 1 try left for its PIN; the program does not enter it and leaves that try "
                                      "to the user")),
             2);
    QVERIFY(world.program->mailCheck().owedPages().owed()->held);
}

// The same PIN typed again on the Modem tab (the right card is back in the
// modem) is tried once more, and the page held for it goes out.
void tst_RefusedPinPaths::pinTypedAgainIsTriedOnce()
{
    PinWorld world(textingWithWrongPin());
    world.step(QStringLiteral("lock"));
    world.step(QStringLiteral("mail"));
    world.step(QStringLiteral("check"));
    QCOMPARE(world.pinsEntered(), 1);
    QVERIFY(world.program->mailCheck().owedPages().owed()->held);

    world.modem.setPin(kWrongPin.toLatin1());
    QVERIFY(world.w.open());
    Ui::frmKorvelle &ui = world.program->mainWindow().controls();
    ui.txtSimPin->clear();
    QTest::keyClicks(ui.txtSimPin, kWrongPin);
    ui.cmdOK->click();
    world.step(QStringLiteral("check"));

    QCOMPARE(world.pinsEntered(), 2);
    QCOMPARE(world.modem.simState(), QByteArray("READY"));
    QCOMPARE(world.modem.messages().size(), 1);
    QVERIFY(!world.program->mailCheck().owedPages().owed());
}

QTEST_MAIN(tst_RefusedPinPaths)
#include "tst_RefusedPinPaths.moc"
