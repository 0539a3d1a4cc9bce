// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The real program, ended after a page asked for a reply (killed, or asked
// to end by the session) and started again: the next page's code is not the
// last one's, which the Delivery State still holds.

#include "DeliveryState.h"
#include "ProgramProcess.h"
#include "PtyGsmModem.h"
#include "ScriptedPop3Server.h"
#include "TestWorld.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <signal.h>

namespace {

// The reply code a text the modem was given asks for, as Gammu reads it:
// "Reply 4821 to stop repeats: …".
QString codeAskedFor(const QByteArray &pdu)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(DECODE_SMS_PDU), QString::fromLatin1(pdu)});
    if (!process.waitForFinished(15'000) || process.exitCode() != 0)
        return {};
    const QByteArray first = process.readAllStandardOutput().split('\n').value(0);
    const QString text = QJsonDocument::fromJson(first).object().value(QLatin1String("text")).toString();
    return text.startsWith(QLatin1String("Reply ")) ? text.section(u' ', 1, 1) : QString();
}

QStringList codesKept()
{
    QStringList codes;
    for (const UsedCode &used : DeliveryStateFile().read().usedCodes)
        codes.append(used.code);
    return codes;
}

} // namespace

class tst_ReplyCodes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codeKeptAcrossARestart_data();
    void codeKeptAcrossARestart();
};

void tst_ReplyCodes::codeKeptAcrossARestart_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("killed (SIGKILL)") << int(SIGKILL);
    QTest::newRow("logout (SIGTERM)") << int(SIGTERM);
}

void tst_ReplyCodes::codeKeptAcrossARestart()
{
    QFETCH(int, signalNumber);
    TestHome home;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    PtyGsmModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
    ProgramSettingRecord settings = completeSettings();
    settings.Interval = QStringLiteral("1");
    settings.NoMessages = QStringLiteral("1");
    settings.PageChannel = QStringLiteral("SMS");
    settings.PageSequence.clear();
    settings.SmsNumber = QStringLiteral("+447700900123");
    settings.AckRepeat = QStringLiteral("1");
    QMap<QString, QString> values = storedForm(settings);
    values.insert(QStringLiteral("Ports/COM%1").arg(settings.COMPort), modem.devicePath());
    storeValues(values);

    ScriptedPop3Server server;
    server.setMessages({"From: boss@example.org\r\nSubject: Down\r\n"});
    server.setUniqueIds({"m1"});
    QString first;
    {
        ProgramProcess program(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
        QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 1, 20'000);
        first = codeAskedFor(modem.messages().constFirst());
        QVERIFY2(first.size() == 4, qPrintable(first));
        QTRY_VERIFY_WITH_TIMEOUT(codesKept().contains(first), 10'000);
        QCOMPARE(::kill(pid_t(program.process().processId()), signalNumber), 0);
        QVERIFY(program.process().waitForFinished(10'000));
    }
    QVERIFY2(codesKept().contains(first), qPrintable(codesKept().join(u' ')));

    // New mail after the restart: a page with a code of its own, and the
    // first one still taken.
    server.setMessages({"From: boss@example.org\r\nSubject: Down\r\n", "From: boss@example.org\r\nSubject: Again\r\n"});
    server.setUniqueIds({"m1", "m2"});
    ProgramProcess again(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
    QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 2, 20'000);
    const QString second = codeAskedFor(modem.messages().at(1));
    QVERIFY2(second.size() == 4 && second != first, qPrintable(first + QLatin1Char(' ') + second));
    QTRY_VERIFY_WITH_TIMEOUT(codesKept().contains(second), 10'000);
    QVERIFY2(codesKept().contains(first), qPrintable(codesKept().join(u' ')));
}

QTEST_GUILESS_MAIN(tst_ReplyCodes)
#include "tst_ReplyCodes.moc"
