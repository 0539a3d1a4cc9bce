// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "KeyringTestWorld.h"
#include "PasswordKeyring.h"
#include "Scrambler.h"
#include "SecretServiceKeyring.h"

#include <QtTest>

// A session bus without a Secret Service (and no KWallet): the password stays
// scrambled in the settings file, the fall-back is logged once per run, and a
// file that says the password is in the keyring makes a check fail with its box.

using namespace std::chrono_literals;
using Result = KeyringOutcome::Result;

class tst_keyring_absent : public QObject
{
    Q_OBJECT

private:
    SecretServiceKeyring m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_bus.startBus(), qPrintable(m_bus.error()));
        m_bus.useAsSessionBus();
    }

    void everyOperationSaysNoKeyring()
    {
        Timings timings = testTimings();
        timings.keyringReply = 10s;
        PasswordKeyring keyring(timings);
        const KeyringOutcome written = keyring.write(QStringLiteral("joe@host"), QStringLiteral("pw"), KeyringAsking::Allowed);
        QCOMPARE(written.result, Result::NoKeyring);
        QVERIFY(!written.error.contains(QStringLiteral("pw")));
        QCOMPARE(keyring.read(QStringLiteral("joe@host"), KeyringAsking::Allowed).result, Result::NoKeyring);
        QCOMPARE(keyring.remove(QStringLiteral("joe@host"), KeyringAsking::Allowed).result, Result::NoKeyring);
    }

    void saveFallsBackToTheFileAndSaysSoOnce()
    {
        KeyringWorld w;
        LogLines log;
        w.fill(completeSettings());
        w.program->SaveSetting();
        w.program->SaveSetting();

        const QByteArray bytes = KeyringWorld::storedFile();
        QVERIFY2(bytes.contains("EmailPassword=" + scrambleText(QStringLiteral("secret")).toUtf8()), bytes.constData());
        QVERIFY2(!bytes.contains("PasswordInKeyring"), bytes.constData());
        QCOMPARE(w.program->settings().EmailPassword, QStringLiteral("secret"));
        QVERIFY(!w.program->settings().PasswordInKeyring);
        QCOMPARE(log.count(QStringLiteral("No keyring answers")), 1);
        QCOMPARE(w.boxes.boxes.size(), 0);

        // Read back as today.
        const std::unique_ptr<Program> again = w.anotherRun();
        again->LoadSetting();
        QCOMPARE(again->settings().EmailPassword, QStringLiteral("secret"));
    }

    // Without a keyring the SIM PIN and the TAP service's password stay in
    // the file, scrambled as before, and read back.
    void channelSecretsStayInTheFile()
    {
        KeyringWorld w;
        ProgramSettingRecord record = completeSettings();
        record.SimPin = QStringLiteral("2468");
        record.TapPassword = QStringLiteral("tap s3cret");
        w.fill(record);
        w.program->SaveSetting();

        const QByteArray bytes = KeyringWorld::storedFile();
        QVERIFY2(bytes.contains("SimPin=" + scrambleText(QStringLiteral("2468")).toUtf8()), bytes.constData());
        QVERIFY2(bytes.contains("TapPassword=" + scrambleText(QStringLiteral("tap s3cret")).toUtf8()), bytes.constData());
        QVERIFY2(!bytes.contains("InKeyring"), bytes.constData());
        const std::unique_ptr<Program> again = w.anotherRun();
        again->LoadSetting();
        QCOMPARE(again->settings().SimPin, QStringLiteral("2468"));
        QCOMPARE(again->settings().TapPassword, QStringLiteral("tap s3cret"));
    }

    void passwordSaidToBeInTheKeyringFailsTheCheck()
    {
        KeyringWorld w;
        LogLines log;
        ProgramSettingRecord stored = completeSettings();
        stored.EmailPassword.clear();
        QMap<QString, QString> values = storedForm(stored);
        values.insert(QStringLiteral("PasswordInKeyring"), QStringLiteral("1"));
        storeValues(values);
        w.program->LoadSetting();
        QVERIFY(w.program->settings().isComplete());
        w.program->CheckMailbox();
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes.first().text,
                 QStringLiteral("Unable to read the password for joe@127.0.0.1 from the keyring.\r\n"
                                "No keyring service is running."));
        QCOMPARE(log.count(QStringLiteral("could not be read from the keyring: no keyring")), 1);
    }
};

QTEST_MAIN(tst_keyring_absent)
#include "tst_keyring_absent.moc"
