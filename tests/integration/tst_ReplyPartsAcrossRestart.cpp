// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The real program, ended between the parts of a long reply: the first part
// was read and deleted from the GSM modem before the end, the second comes
// after the start, and the reply is read whole.

#include "GammuPdus.h"
#include "ProgramProcess.h"
#include "PtyGsmModem.h"
#include "ScriptedPop3Server.h"
#include "SmsReassembler.h"
#include "TestWorld.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <signal.h>

namespace {

constexpr int kComPort = 4;
const QString kPhone = QStringLiteral("+447700900123");

} // namespace

class tst_ReplyPartsAcrossRestart final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partsJoinAfterTheRestart_data();
    void partsJoinAfterTheRestart();
};

void tst_ReplyPartsAcrossRestart::partsJoinAfterTheRestart_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("killed (SIGKILL)") << int(SIGKILL);
    QTest::newRow("logout (SIGTERM)") << int(SIGTERM);
}

void tst_ReplyPartsAcrossRestart::partsJoinAfterTheRestart()
{
    QFETCH(int, signalNumber);
    TestHome home;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    ScriptedPop3Server server;
    PtyGsmModem modem;
    QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));

    // Texts through the modem on the COM port, replies read at every check.
    ProgramSettingRecord settings = completeSettings();
    settings.Interval = QStringLiteral("1");
    settings.NoMessages = QStringLiteral("1");
    settings.COMPort = QString::number(kComPort);
    settings.PageChannel = QStringLiteral("SMS");
    settings.PageSequence.clear();
    settings.SmsNumber = kPhone;
    settings.AckRepeat = QStringLiteral("1");
    QMap<QString, QString> values = storedForm(settings);
    values.insert(QStringLiteral("Ports/COM%1").arg(kComPort), modem.devicePath());
    storeValues(values);

    const QList<QByteArray> parts = gammuDeliverPdus(
        QStringLiteral(ENCODE_SMS_DELIVER),
        {{QStringLiteral("number"), kPhone},
         {QStringLiteral("text"), QStringLiteral("On it, looking at the server now. ").repeated(6)},
         {QStringLiteral("parts"), QStringLiteral("concat8")}});
    QCOMPARE(parts.size(), 2);
    const QString waits = QStringLiteral("0 texts, 1 message waits for more parts");
    const QString path = SmsReassembler::defaultPath();

    modem.storeMessage(parts.at(0));
    {
        ProgramProcess program(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
        // The modem answers from this process's event loop, which the wait runs.
        QTRY_VERIFY2_WITH_TIMEOUT(program.output().contains(waits), qPrintable(program.output()), 20'000);
        QVERIFY(modem.storedIndexes().isEmpty());
        QCOMPARE(::kill(pid_t(program.process().processId()), signalNumber), 0);
        QVERIFY(program.process().waitForFinished(10'000));
    }
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    modem.storeMessage(parts.at(1));
    ProgramProcess again(QStringLiteral(PROGRAM_FILE), testProgramEnvironment(server.port(), runtime.path()));
    QTRY_VERIFY2_WITH_TIMEOUT(again.output().contains(QStringLiteral("1 text (from \u20260123)")),
                              qPrintable(again.output()), 20'000);
    QVERIFY2(!again.output().contains(waits), qPrintable(again.output()));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(path), 10'000);
}

QTEST_GUILESS_MAIN(tst_ReplyPartsAcrossRestart)
#include "tst_ReplyPartsAcrossRestart.moc"
