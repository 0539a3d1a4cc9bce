// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckRun.h"
#include "CheckTimer.h"
#include "MailCheck.h"
#include "NotificationArea.h"
#include "KeyringTestWorld.h"
#include "PasswordKeyring.h"
#include "PtyGsmModem.h"
#include "PtyTapTerminal.h"
#include "Scrambler.h"
#include "ScriptedPop3Server.h"
#include "SecretServiceKeyring.h"

#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

// The mail password in gnome-keyring's Secret Service, started by the test on
// a private session bus with no display: saving, loading, moving the password
// out of the settings file, a locked keyring, and a whole check through the
// program whose PASS carries the keyring's password.

using namespace std::chrono_literals;
using Result = KeyringOutcome::Result;

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
const QString kLockedBox = QStringLiteral("Unable to read the password for joe@127.0.0.1 from the keyring.\r\n"
                                          "The keyring is locked. Unlock it and the next check will try again.");
const QString kAsking = QStringLiteral("Asking for the keyring's password");

// A complete record for the scripted POP3 server, with its own password.
ProgramSettingRecord accountWith(const QString &password)
{
    ProgramSettingRecord record = completeSettings();
    record.EmailPassword = password;
    return record;
}

// Counts the events of one type that reach an object.
class EventCounter final : public QObject
{
public:
    EventCounter(QObject &watched, QEvent::Type type, int &count) : m_type(type), m_count(count)
    {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    const QEvent::Type m_type;
    int &m_count;
};

bool fileHoldsNoPassword(const QByteArray &bytes)
{
    const QRegularExpression empty(QStringLiteral("(^|\\n)EmailPassword=(\\r?\\n|$)"));
    return empty.match(QString::fromUtf8(bytes)).hasMatch();
}

} // namespace

class tst_keyring : public QObject
{
    Q_OBJECT

private:
    SecretServiceKeyring m_keyring;
    Timings m_timings = testTimings();

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_keyring.startBus(), qPrintable(m_keyring.error()));
        QVERIFY2(m_keyring.startKeyring(), qPrintable(m_keyring.error()));
        m_keyring.useAsSessionBus();
        m_timings.keyringReply = 10s;
        m_timings.keyringPrompt = 10s;
    }

    void init()
    {
        if (m_keyring.isLocked())
            QVERIFY2(m_keyring.unlock(), qPrintable(m_keyring.error()));
    }

    void writeReadRemove()
    {
        PasswordKeyring keyring(m_timings);
        const QString account = PasswordKeyring::account(QStringLiteral("kate"), QStringLiteral("pop.example.org:995"));
        QCOMPARE(account, QStringLiteral("kate@pop.example.org:995"));
        QCOMPARE(keyring.read(account, KeyringAsking::Never).result, Result::NotFound);

        const QString password = QStringLiteral("pässword, with = and \"quotes\"");
        QCOMPARE(keyring.write(account, password, KeyringAsking::Never).result, Result::Done);
        QCOMPARE(m_keyring.secret(account), std::optional<QByteArray>(password.toUtf8()));
        const KeyringOutcome read = keyring.read(account, KeyringAsking::Never);
        QCOMPARE(read.result, Result::Found);
        QCOMPARE(read.password, password);

        QCOMPARE(keyring.remove(account, KeyringAsking::Never).result, Result::Done);
        QCOMPARE(m_keyring.entryCount(account), 0);
        QCOMPARE(keyring.read(account, KeyringAsking::Never).result, Result::NotFound);
    }

    void saveKeepsThePasswordInTheKeyringOnly()
    {
        KeyringWorld w;
        LogLines log;
        const QString password = QStringLiteral("s3cret pass");
        w.fill(accountWith(password));
        w.program->SaveSetting();

        const QByteArray bytes = KeyringWorld::storedFile();
        QVERIFY2(!bytes.contains(password.toUtf8()), bytes.constData());
        QVERIFY2(!bytes.contains(scrambleText(password).toUtf8()), bytes.constData());
        QVERIFY2(fileHoldsNoPassword(bytes), bytes.constData());
        QVERIFY2(bytes.contains("PasswordInKeyring=1"), bytes.constData());
        QCOMPARE(m_keyring.secret(QStringLiteral("joe@127.0.0.1")), std::optional<QByteArray>(password.toUtf8()));
        QVERIFY(w.program->settings().PasswordInKeyring);
        QVERIFY(w.program->settings().EmailPassword.isEmpty());
        QVERIFY(w.program->settings().isComplete());
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(password), qPrintable(line));

        // Read back by another run of the program: complete, the password
        // read only when the settings window shows it.
        const std::unique_ptr<Program> again = w.anotherRun();
        again->LoadSetting();
        QVERIFY(again->settings().PasswordInKeyring);
        QVERIFY(again->settings().EmailPassword.isEmpty());
        QVERIFY(again->settings().isComplete());
        QCOMPARE(again->mainWindow().controls().txtEmailPassword->text(), QString());
        again->ProcMsg();
        QCOMPARE(again->mainWindow().controls().txtEmailPassword->text(), password);
        QCOMPARE(w.boxes.boxes.size(), 0);
    }

    void openWindowKeepsWhatIsTyped_data()
    {
        QTest::addColumn<bool>("fromIcon");
        QTest::newRow("the icon") << true;
        QTest::newRow("another start") << false;
    }

    // The icon and another start, with the window already open, only bring it
    // to the front: what the user typed into the password field stays, and
    // the keyring is not asked. Shown again from hidden, the field is read anew.
    void openWindowKeepsWhatIsTyped()
    {
        QFETCH(bool, fromIcon);
        KeyringWorld w;
        w.fill(accountWith(QStringLiteral("stored secret")));
        w.program->SaveSetting();
        w.program->LoadSetting();
        frmKorvelle &window = w.program->mainWindow();
        w.program->ProcMsg();
        QVERIFY(window.isVisible());
        QCOMPARE(w.ui().txtEmailPassword->text(), QStringLiteral("stored secret"));
        w.ui().txtEmailPassword->selectAll();
        QTest::keyClicks(w.ui().txtEmailPassword, QStringLiteral("typed anew"));

        // Any turn of the window's enabled state means it waited for the keyring.
        int enabledChanges = 0;
        EventCounter counter(window, QEvent::EnabledChange, enabledChanges);
        if (fromIcon)
            Q_EMIT w.program->notificationArea().doubleClicked();
        else
            w.program->anotherStart(QByteArray());

        QCOMPARE(w.ui().txtEmailPassword->text(), QStringLiteral("typed anew"));
        QCOMPARE(enabledChanges, 0);
        QVERIFY(window.isVisible());
        QVERIFY(window.isEnabled());
        QVERIFY(w.boxes.boxes.isEmpty());

        w.ui().cmdCancel->click();
        QVERIFY(!window.isVisible());
        if (fromIcon)
            Q_EMIT w.program->notificationArea().doubleClicked();
        else
            w.program->anotherStart(QByteArray());
        QVERIFY(window.isVisible());
        QCOMPARE(w.ui().txtEmailPassword->text(), QStringLiteral("stored secret"));
        QVERIFY(enabledChanges > 0);
    }

    void scrambledPasswordMovesIntoTheKeyring()
    {
        KeyringWorld w;
        LogLines log;
        ProgramSettingRecord earlier = accountWith(QStringLiteral("old secret"));
        earlier.EmailUserID = QStringLiteral("migrating");
        storeValues(storedForm(earlier));
        QVERIFY(KeyringWorld::storedFile().contains(scrambleText(QStringLiteral("old secret")).toUtf8()));

        w.program->LoadSetting();
        QCOMPARE(w.program->settings().EmailPassword, QStringLiteral("old secret"));
        QVERIFY(!w.program->settings().PasswordInKeyring);
        w.program->SaveSetting();

        const QByteArray bytes = KeyringWorld::storedFile();
        QVERIFY2(!bytes.contains(scrambleText(QStringLiteral("old secret")).toUtf8()), bytes.constData());
        QVERIFY2(fileHoldsNoPassword(bytes), bytes.constData());
        QVERIFY2(bytes.contains("PasswordInKeyring=1"), bytes.constData());
        QCOMPARE(m_keyring.secret(QStringLiteral("migrating@127.0.0.1")), std::optional<QByteArray>("old secret"));
        QCOMPARE(log.count(QStringLiteral("is now kept in the keyring")), 1);
    }

    void changingTheAccountMovesTheEntry()
    {
        KeyringWorld w;
        ProgramSettingRecord record = accountWith(QStringLiteral("moving"));
        record.EmailUserID = QStringLiteral("first");
        w.fill(record);
        w.program->SaveSetting();
        QCOMPARE(m_keyring.entryCount(QStringLiteral("first@127.0.0.1")), 1);

        w.ui().txtEmailUserId->setText(QStringLiteral("second"));
        w.ui().txtEmailHost->setText(QStringLiteral("localhost"));
        w.program->SaveSetting();
        QCOMPARE(m_keyring.entryCount(QStringLiteral("first@127.0.0.1")), 0);
        QCOMPARE(m_keyring.secret(QStringLiteral("second@localhost")), std::optional<QByteArray>("moving"));
        QCOMPARE(w.boxes.boxes.size(), 0);
        PasswordKeyring(m_timings).remove(QStringLiteral("second@localhost"), KeyringAsking::Never);
    }

    // A timed check never asks to unlock: it ends with the box and a log
    // line at once, and the check after the keyring is unlocked logs on.
    void lockedKeyringFailsTheTimedCheckUntilUnlocked()
    {
        ScriptedPop3Server server;
        server.setPassword("k3y pass");
        KeyringWorld w(server.port());
        w.fill(accountWith(QStringLiteral("k3y pass")));
        w.program->SaveSetting();
        QVERIFY(w.program->settings().PasswordInKeyring);
        QVERIFY(m_keyring.lock());

        LogLines log;
        w.program->CheckMailbox();
        w.program->CheckMailbox(); // the next check tries again
        QCOMPARE(w.boxes.boxes.size(), 2);
        for (const RecordingMessageBoxes::Box &box : w.boxes.boxes) {
            QCOMPARE(box.text, kLockedBox);
            QCOMPARE(box.title, kTitle);
            QCOMPARE(box.icon, BoxIcon::Stop);
        }
        QCOMPARE(log.count(QStringLiteral("Mail check of 127.0.0.1 failed: the password for joe@127.0.0.1 "
                                          "could not be read from the keyring: locked (not asking")),
                 2);
        QCOMPARE(log.count(kAsking), 0);
        QVERIFY(m_keyring.isLocked());
        QCOMPARE(server.connectionsBeforeProbe(), 0);

        QVERIFY2(m_keyring.unlock(), qPrintable(m_keyring.error()));
        w.program->CheckMailbox();
        QCOMPARE(server.commands().mid(0, 3), (QList<QByteArray>{"USER joe", "PASS k3y pass", "STAT"}));
        QCOMPARE(w.boxes.boxes.size(), 2);
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(QStringLiteral("k3y pass")), qPrintable(line));
    }

    // An entry removed behind the program's back (Passwords and Keys, say)
    // is told apart from a locked keyring.
    void removedEntryFailsTheCheckWithItsReason()
    {
        ScriptedPop3Server server;
        KeyringWorld w(server.port());
        w.fill(accountWith(QStringLiteral("secret")));
        w.program->SaveSetting();
        QCOMPARE(PasswordKeyring(m_timings).remove(QStringLiteral("joe@127.0.0.1"), KeyringAsking::Never).result,
                 Result::Done);

        LogLines log;
        w.program->CheckMailbox();
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes.first().text,
                 QStringLiteral("Unable to read the password for joe@127.0.0.1 from the keyring.\r\n"
                                "The keyring holds no password for this account. "
                                "Enter the password in the settings window and click OK."));
        QCOMPARE(log.count(QStringLiteral("could not be read from the keyring: not found")), 1);
        QCOMPARE(server.connectionsBeforeProbe(), 0);
    }

    // With the settings window open the keyring may ask once; a desktop
    // without a prompter dismisses the prompt, and the user is not asked again
    // until the keyring has answered.
    void lockedKeyringAsksOnceFromTheSettingsWindow()
    {
        ScriptedPop3Server server;
        KeyringWorld w(server.port());
        w.fill(accountWith(QStringLiteral("secret")));
        w.program->SaveSetting();
        QVERIFY(m_keyring.lock());

        LogLines log;
        w.program->LoadSetting();
        w.program->ProcMsg(); // the window opens and wants the password
        QVERIFY(w.program->mainWindow().isVisible());
        QCOMPARE(w.ui().txtEmailPassword->text(), QString());
        QCOMPARE(log.count(kAsking), 1);
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.boxes.boxes.last().text, kLockedBox);

        QCOMPARE(log.count(QStringLiteral("could not be read from the keyring: locked (the unlock prompt was dismissed)")),
                 1);

        w.program->CheckMailbox(); // Check My Mailbox Now: no second prompt
        QCOMPARE(log.count(kAsking), 1);
        QCOMPARE(log.count(QStringLiteral("could not be read from the keyring: locked (not asking")), 1);
        QCOMPARE(log.count(QStringLiteral("timed out")), 0);
        QCOMPARE(w.boxes.boxes.size(), 2);
        QCOMPARE(w.boxes.boxes.last().text, kLockedBox);
        QCOMPARE(server.connectionsBeforeProbe(), 0);

        QVERIFY2(m_keyring.unlock(), qPrintable(m_keyring.error()));
        w.program->CheckMailbox();
        QCOMPARE(server.commands().mid(0, 2), (QList<QByteArray>{"USER joe", "PASS secret"}));
        QCOMPARE(w.boxes.boxes.size(), 2);
    }

    // A keyring that will not take the password leaves it scrambled in the
    // file, so nothing is lost.
    void lockedKeyringAtSaveKeepsThePasswordInTheFile()
    {
        KeyringWorld w;
        LogLines log;
        QVERIFY(m_keyring.lock());
        ProgramSettingRecord record = accountWith(QStringLiteral("while locked"));
        record.EmailUserID = QStringLiteral("locked");
        w.fill(record);
        w.program->SaveSetting();

        const QByteArray bytes = KeyringWorld::storedFile();
        QVERIFY2(bytes.contains(scrambleText(QStringLiteral("while locked")).toUtf8()), bytes.constData());
        QVERIFY2(!bytes.contains("PasswordInKeyring"), bytes.constData());
        QVERIFY(!w.program->settings().PasswordInKeyring);
        QCOMPARE(w.program->settings().EmailPassword, QStringLiteral("while locked"));
        QCOMPARE(log.count(QStringLiteral("The keyring did not take the password for locked@127.0.0.1")), 1);
        QVERIFY(m_keyring.isLocked());
        QVERIFY(m_keyring.unlock());
        QCOMPARE(m_keyring.entryCount(QStringLiteral("locked@127.0.0.1")), 0);
    }

    // The running program's path: the file says the password is in the
    // keyring, the timer's tick checks, and PASS carries the keyring's password.
    // The SIM PIN is kept as the password is: saved into the keyring (its
    // own entry), shown in the window from there, given to the modem by a
    // timed check, and never in the file or the log.
    void simPinLivesInTheKeyring()
    {
        ScriptedPop3Server server;
        server.setMessages({"From: boss@example.org\r\nSubject: Down\r\n"});
        server.setPassword("pass");
        PtyGsmModem modem;
        QVERIFY2(modem.isValid(), qPrintable(modem.errorString()));
        modem.setPin("8642");
        LogLines log;
        KeyringWorld w(server.port());
        storeValues({{QStringLiteral("Ports/COM1"), modem.devicePath()}});
        ProgramSettingRecord record = accountWith(QStringLiteral("pass"));
        record.PageChannel = QStringLiteral("SMS");
        record.SmsNumber = QStringLiteral("+447700900123");
        record.SimPin = QStringLiteral("8642");
        record.Interval = QStringLiteral("1");
        w.fill(record);
        w.program->SaveSetting();
        const QByteArray bytes = KeyringWorld::storedFile();
        QVERIFY2(!bytes.contains("8642") && !bytes.contains(scrambleText(QStringLiteral("8642")).toUtf8()),
                 bytes.constData());
        QVERIFY2(bytes.contains("SimPinInKeyring=1"), bytes.constData());
        QCOMPARE(m_keyring.secret(simPinAccount()), std::optional<QByteArray>("8642"));

        {
            const std::unique_ptr<Program> again = w.anotherRun();
            again->LoadSetting();
            QCOMPARE(again->mainWindow().controls().txtSimPin->text(), QString());
            again->ProcMsg();
            QCOMPARE(again->mainWindow().controls().txtSimPin->text(), QStringLiteral("8642"));
            // Saved again as it stands: still in the keyring.
            again->SaveSetting();
            QVERIFY(again->settings().SimPinInKeyring);
            QCOMPARE(m_keyring.secret(simPinAccount()), std::optional<QByteArray>("8642"));
        }
        {
            // Cleared by the user: no copy stays in the keyring. Entered again for the check below.
            const std::unique_ptr<Program> again = w.anotherRun();
            again->LoadSetting();
            again->ProcMsg();
            again->mainWindow().controls().txtSimPin->clear();
            again->SaveSetting();
            QVERIFY(!again->settings().SimPinInKeyring);
            QCOMPARE(m_keyring.entryCount(simPinAccount()), 0);
            again->mainWindow().controls().txtSimPin->setText(QStringLiteral("8642"));
            again->SaveSetting();
            QCOMPARE(m_keyring.secret(simPinAccount()), std::optional<QByteArray>("8642"));
        }

        // A timed check of the next run reads it from there for the modem.
        w.timings.checkTick = 50ms;
        Program &program = w.start({.mailPort = server.port()});
        QTRY_COMPARE_WITH_TIMEOUT(modem.messages().size(), 1, 20'000);
        program.timer().setOn(false);
        QTRY_VERIFY(!program.mailCheck().isBusy());
        QVERIFY(modem.commands().contains("AT+CPIN=\"8642\""));
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(QLatin1String("8642")), qPrintable(line));
    }

    void channelSecretMovesIntoTheKeyring_data()
    {
        QTest::addColumn<QString>("name"); // the value in the settings file
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("secret");
        QTest::newRow("the SIM PIN") << QStringLiteral("SimPin") << QStringLiteral("SMS") << simPinAccount()
                                     << QStringLiteral("2468");
        QTest::newRow("the TAP service's password") << QStringLiteral("TapPassword") << QStringLiteral("TAP")
                                                    << tapPasswordAccount() << QStringLiteral("tap s3cret");
    }

    // A settings file from an earlier version holds the secret scrambled: it
    // still reads, and the next save moves it into the keyring, its own
    // entry; the file keeps only the flag, the window shows it from there,
    // and the log never has it.
    void channelSecretMovesIntoTheKeyring()
    {
        QFETCH(QString, name);
        QFETCH(QString, channel);
        QFETCH(QString, account);
        QFETCH(QString, secret);
        KeyringWorld w;
        LogLines log;
        QString ProgramSettingRecord::*field = nullptr;
        for (const SettingRule &rule : ProgramSettingRecord::rules()) {
            if (QLatin1String(rule.name) == name)
                field = rule.field;
        }
        QVERIFY(field);
        ProgramSettingRecord earlier = accountWith(QStringLiteral("pass"));
        earlier.PageChannel = channel;
        earlier.SmsNumber = QStringLiteral("+447700900123");
        earlier.PagerId = QStringLiteral("5551234");
        earlier.*field = secret;
        storeValues(storedForm(earlier));
        const QByteArray scrambled = scrambleText(secret).toUtf8();
        QVERIFY(KeyringWorld::storedFile().contains(name.toUtf8() + '=' + scrambled));

        w.program->LoadSetting();
        QCOMPARE(w.program->settings().*field, secret);
        w.program->SaveSetting();
        const QByteArray bytes = KeyringWorld::storedFile();
        QVERIFY2(!bytes.contains(scrambled) && !bytes.contains(secret.toUtf8()), bytes.constData());
        QVERIFY2(bytes.contains(name.toUtf8() + "InKeyring=1"), bytes.constData());
        QCOMPARE(m_keyring.secret(account), std::optional<QByteArray>(secret.toUtf8()));

        const std::unique_ptr<Program> again = w.anotherRun();
        again->LoadSetting();
        QCOMPARE(again->settings().*field, QString());
        QLineEdit *shown = name == QLatin1String("SimPin") ? again->mainWindow().controls().txtSimPin
                                                            : again->mainWindow().controls().txtTapPassword;
        QCOMPARE(shown->text(), QString());
        again->ProcMsg();
        QCOMPARE(shown->text(), secret);
        // Saved again as it stands: still in the keyring.
        again->SaveSetting();
        QCOMPARE(m_keyring.secret(account), std::optional<QByteArray>(secret.toUtf8()));
        QVERIFY(!KeyringWorld::storedFile().contains(scrambled));
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    // A timed check of a TAP page logs on to the paging terminal with the
    // password the keyring keeps, and nowhere is it written down.
    void tapLogonCarriesTheKeyringsPassword()
    {
        ScriptedPop3Server server;
        server.setMessages({"From: boss@example.org\r\nSubject: Down\r\n"});
        server.setPassword("pass");
        PtyTapTerminal terminal;
        QVERIFY2(terminal.isValid(), qPrintable(terminal.errorString()));
        PtyTapTerminal::Script script;
        script.password = "tap s3cret";
        terminal.setScript(script);
        LogLines log;
        ProgramWorld w;
        ProgramSettingRecord stored = accountWith(QStringLiteral("pass"));
        stored.PageChannel = QStringLiteral("TAP");
        stored.PageSequence = QStringLiteral("ATDT5551234");
        stored.PagerId = QStringLiteral("5551234");
        stored.Interval = QStringLiteral("1");
        QMap<QString, QString> values = storedForm(stored);
        values.insert(QStringLiteral("TapPasswordInKeyring"), QStringLiteral("1"));
        values.insert(QStringLiteral("Ports/COM1"), terminal.devicePath());
        storeValues(values);
        QCOMPARE(PasswordKeyring(m_timings)
                     .write(tapPasswordAccount(), QStringLiteral("tap s3cret"), KeyringAsking::Never)
                     .result,
                 Result::Done);

        w.timings.checkTick = 50ms;
        Program &program = w.start({.mailPort = server.port()});
        QTRY_COMPARE_WITH_TIMEOUT(terminal.pages().size(), 1, 30'000);
        program.timer().setOn(false);
        QTRY_VERIFY(!program.mailCheck().isBusy());
        QCOMPARE(terminal.logons().constLast(), QByteArray("\x1bPG1tap s3cret\r"));
        QVERIFY(!KeyringWorld::storedFile().contains("s3cret"));
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(QLatin1String("s3cret")), qPrintable(line));
    }

    void timerTickLogsOnWithTheKeyringsPassword()
    {
        ScriptedPop3Server server;
        server.setPassword("from the keyring");
        ProgramWorld w;
        ProgramSettingRecord stored = completeSettings();
        stored.EmailUserID = QStringLiteral("ticker");
        stored.EmailPassword.clear();
        stored.Interval = QStringLiteral("1");
        QMap<QString, QString> values = storedForm(stored);
        values.insert(QStringLiteral("PasswordInKeyring"), QStringLiteral("1"));
        storeValues(values);
        QCOMPARE(PasswordKeyring(m_timings)
                     .write(QStringLiteral("ticker@127.0.0.1"), QStringLiteral("from the keyring"), KeyringAsking::Never)
                     .result,
                 Result::Done);

        w.timings.checkTick = 50ms;
        Program &program = w.start({.mailPort = server.port()});
        QVERIFY(!program.mainWindow().isVisible());
        QVERIFY(program.timer().isOn());
        QVERIFY(program.settings().isComplete());

        QTRY_VERIFY_WITH_TIMEOUT(server.commands().contains("QUIT"), 20'000);
        program.timer().setOn(false);
        QTRY_VERIFY(!program.mailCheck().isBusy());
        QCOMPARE(server.commands().mid(0, 4),
                 (QList<QByteArray>{"USER ticker", "PASS from the keyring", "STAT", "QUIT"}));
        QCOMPARE(w.boxes.boxes.size(), 0);
        // Nothing was written back: the file still holds no password.
        QVERIFY(fileHoldsNoPassword(KeyringWorld::storedFile()));
    }
};

QTEST_MAIN(tst_keyring)
#include "tst_keyring.moc"
