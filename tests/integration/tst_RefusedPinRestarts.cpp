// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The real program with a SIM PIN stored that the card in the GSM stand-in
// does not take, started again and again (ended by SIGKILL and by SIGTERM):
// the PIN goes to the card once, and the card never comes to ask for its
// PUK; a card with one try left gets no PIN at all; a PIN changed in the
// settings is tried.

#include "ProgramProcess.h"
#include "PtyGsmModem.h"
#include "Scrambler.h"
#include "ScriptedPop3Server.h"
#include "SimPinGuard.h"
#include "TestWorld.h"

#include <QFileInfo>
#include <QtTest>

#include <signal.h>

namespace {

constexpr int kComPort = 4;
const QByteArray kCardPin = "860253";
constexpr int kLimitMs = 20'000;

// Texts to the phone through the modem on COM4, asking for replies: every
// check reads the modem's store, mail or none.
void storeTexting(const PtyGsmModem &modem, const QString &pin)
{
    ProgramSettingRecord settings = completeSettings();
    settings.Interval = QStringLiteral("1");
    settings.NoMessages = QStringLiteral("1");
    settings.COMPort = QString::number(kComPort);
    settings.PageChannel = QStringLiteral("SMS");
    settings.PageSequence.clear();
    settings.SmsNumber = QStringLiteral("+447700900123");
    settings.SimPin = pin;
    settings.AckRepeat = QStringLiteral("1");
    QMap<QString, QString> values = storedForm(settings);
    values.insert(QStringLiteral("Ports/COM%1").arg(kComPort), modem.devicePath());
    storeValues(values);
}

} // namespace

class tst_RefusedPinRestarts final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        PtyGsmModem probe;
        QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
        QVERIFY(m_runtime.isValid());
    }

    void restartsNeverBlockTheCard();
    void lastTryIsLeftAcrossRestarts();

private:
    // One run of the program, until it has written `awaited`, then ended by `signalNumber`.
    void runUntil(const QString &awaited, int signalNumber)
    {
        ProgramProcess program(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(m_server.port(), m_runtime.path()));
        // The stand-ins answer from this event loop, so the wait runs it.
        QTRY_VERIFY2_WITH_TIMEOUT(program.output().contains(awaited), qPrintable(program.output()), kLimitMs);
        QCOMPARE(::kill(pid_t(program.process().processId()), signalNumber), 0);
        QVERIFY(program.process().waitForFinished(10'000));
        for (const QString &pin : {QStringLiteral("739146"), QString::fromLatin1(kCardPin)})
            QVERIFY2(!program.output().contains(pin), qPrintable(program.output()));
    }

    QTemporaryDir m_runtime;
    ScriptedPop3Server m_server;
};

void tst_RefusedPinRestarts::restartsNeverBlockTheCard()
{
    TestHome home;
    PtyGsmModem modem;
    modem.setPin(kCardPin);
    storeTexting(modem, QStringLiteral("739146"));
    const auto pinsEntered = [&] {
        modem.sync();
        return modem.received().count("AT+CPIN=\"");
    };

    runUntil(QStringLiteral("refused the PIN (+CME ERROR: 16 (wrong PIN))"), SIGKILL);
    QCOMPARE(pinsEntered(), 1);
    QVERIFY(QFileInfo::exists(SimPinGuard::defaultPath()));
    runUntil(QStringLiteral("refused this PIN before"), SIGTERM);
    runUntil(QStringLiteral("refused this PIN before"), SIGKILL);
    runUntil(QStringLiteral("refused this PIN before"), SIGTERM);
    QCOMPARE(pinsEntered(), 1);
    QCOMPARE(modem.wrongPins(), 1);
    QCOMPARE(modem.pinTriesLeft(), 2);
    QCOMPARE(modem.simState(), QByteArray("SIM PIN"));

    // Changed in the settings while the program was stopped: tried, taken.
    storeValues({{QStringLiteral("SimPin"), scrambleText(QString::fromLatin1(kCardPin))}});
    runUntil(QStringLiteral("took its PIN"), SIGTERM);
    QCOMPARE(pinsEntered(), 2);
    QCOMPARE(modem.simState(), QByteArray("READY"));
}

void tst_RefusedPinRestarts::lastTryIsLeftAcrossRestarts()
{
    TestHome home;
    PtyGsmModem modem;
    modem.setPin(kCardPin);
    modem.setPinTriesLeft(1);
    storeTexting(modem, QString::fromLatin1(kCardPin));

    const QString told = QStringLiteral("has 1 try left for its PIN; the program does not enter it and leaves that try to "
                                        "the user");
    runUntil(told, SIGTERM);
    runUntil(told, SIGKILL);
    QVERIFY(modem.sync());
    QCOMPARE(modem.received().count("AT+CPIN=\""), 0);
    QCOMPARE(modem.pinTriesLeft(), 1);
}

QTEST_GUILESS_MAIN(tst_RefusedPinRestarts)
#include "tst_RefusedPinRestarts.moc"
