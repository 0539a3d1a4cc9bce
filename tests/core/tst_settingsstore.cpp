// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogLines.h"
#include "PagingSequence.h"
#include "ProgramWorld.h"
#include "RecordingSeams.h"
#include "Scrambler.h"
#include "SettingsStore.h"
#include "TestWorld.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSettings>
#include <QtTest>

namespace {

// The program over a fresh configuration folder, its settings window not shown.
struct World : ProgramWorld
{
    World() : ProgramWorld({.main = false}) {}

    Program &program = *ProgramWorld::program;
    Ui::frmKorvelle &ui = program.mainWindow().controls();

    QStringList storedKeys() const
    {
        QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
        return settings.allKeys();
    }

    void fillForm()
    {
        ui.txtEmailHost->setText(QStringLiteral("pop.example.org"));
        ui.txtEmailUserId->setText(QStringLiteral("pager"));
        ui.txtEmailPassword->setText(QStringLiteral("s3cret pass"));
        ui.cboConnection->setEditText(QStringLiteral("Provider"));
        ui.optSenderFilter2->setChecked(true);
        ui.optSubjectFilter3->setChecked(true);
        ui.txtCOMPort->setText(QStringLiteral("2"));
        ui.txtPageSequence->setText(QStringLiteral("ATM2X4DT1234567,,,,*777**,"));
        ui.txtInterval->setText(QStringLiteral("10"));
        ui.chkNoMessages->setChecked(true);
        ui.txtPageAttempts->setText(QStringLiteral("4"));
    }
};

QFile::Permissions permissionsOf(const QString &path)
{
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

const QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kOwnerFolder = kOwnerFile | QFile::ExeOwner;

} // namespace

using Values = QMap<QString, QString>;

namespace {

// A setting's text in the record, by its name in the settings file.
QString textOf(const ProgramSettingRecord &record, const QString &name)
{
    for (const SettingRule &rule : ProgramSettingRecord::rules()) {
        if (QLatin1String(rule.name) == name)
            return record.*rule.field;
    }
    return QStringLiteral("(no setting %1)").arg(name);
}

// What the program goes by for a setting: the security and its port, whether
// it pipelines, after how many failed checks the alarm pages (0: never), how
// many attempts a page gets (0: until it goes out).
QString readingOf(const ProgramSettingRecord &record, const QString &setting)
{
    if (setting == QLatin1String("security"))
        return securityText(record.security()) + QLatin1Char(' ') + QString::number(defaultMailPort(record.security()));
    if (setting == QLatin1String("pipelining"))
        return record.pipelining() ? QStringLiteral("on") : QStringLiteral("off");
    if (setting == QLatin1String("alarm"))
        return QString::number(record.alarmAfter());
    if (setting == QLatin1String("attempts"))
        return QString::number(record.pageAttempts());
    if (setting == QLatin1String("channel"))
        return pageChannelText(record.pageChannel()) + (record.isComplete() ? " complete" : " incomplete");
    if (setting == QLatin1String("parts"))
        return QString::number(record.smsParts());
    if (setting == QLatin1String("speed"))
        return QString::number(record.tapSpeed());
    if (setting == QLatin1String("notices"))
        return record.notices() ? QStringLiteral("on") : QStringLiteral("off");
    return QStringLiteral("(no setting %1)").arg(setting);
}

} // namespace

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRunCreatesAnEmptyStoreAndTakesDefaults()
    {
        World w;
        w.program.LoadSetting();

        QVERIFY(QFileInfo::exists(SettingsStore::filePath()));
        QCOMPARE(QFileInfo(SettingsStore::filePath()).size(), 0);
        QCOMPARE(permissionsOf(SettingsStore::folderPath()), kOwnerFolder);
        QCOMPARE(permissionsOf(SettingsStore::filePath()), kOwnerFile);

        const ProgramSettingRecord &s = w.program.settings();
        for (const QString &empty : {s.EmailHost, s.EmailUserID, s.EmailPassword, s.Connection, s.COMPort,
                                     s.PageSequence})
            QCOMPARE(empty, QString());
        QCOMPARE(s.SenderFilter, QStringLiteral("1"));
        QCOMPARE(s.SubjectFilter, QStringLiteral("1"));
        QCOMPARE(s.Interval, QStringLiteral("5"));
        QCOMPARE(s.NoMessages, QStringLiteral("0"));
        QVERIFY(w.ui.optSenderFilter1->isChecked());
        QVERIFY(w.ui.optSubjectFilter1->isChecked());
        QCOMPARE(w.ui.txtInterval->text(), QStringLiteral("5"));
        QVERIFY(!w.ui.chkLaunchWithWindow->isChecked());
        QVERIFY(!w.ui.chkNoMessages->isChecked());
        QVERIFY(w.boxes.boxes.isEmpty());
    }

    void emptyStoredValues()
    {
        World w;
        storeValues({{QStringLiteral("Interval"), QString()}, {QStringLiteral("SenderFilter"), QString()}});
        w.ui.optSenderFilter2->setChecked(true);
        w.program.LoadSetting();

        QCOMPARE(w.program.settings().Interval, QStringLiteral("5"));
        QCOMPARE(w.ui.txtInterval->text(), QStringLiteral("5"));
        // An empty filter mode names no option button, so the group stays as it was.
        QCOMPARE(w.program.settings().SenderFilter, QString());
        QVERIFY(w.ui.optSenderFilter2->isChecked());
        QCOMPARE(w.program.settings().SubjectFilter, QStringLiteral("1"));
    }

    void valuesRoundTripWhole_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sequence");
        QTest::newRow("300 characters") << QString(300, QLatin1Char('h')) << QString(300, QLatin1Char('p'))
                                        << QStringLiteral("ATDT") + QString(296, QLatin1Char('9'));
        QTest::newRow("two blanks") << QStringLiteral("  ") << QStringLiteral(" ") << QStringLiteral("AT ");
        QTest::newRow("commas and quotes") << QStringLiteral("a,b \"c\"") << QStringLiteral("p,w=\"x\"\\")
                                           << QStringLiteral("ATM2X4DT1234567,,,,*777**,");
        QTest::newRow("empty password") << QStringLiteral("host") << QString() << QStringLiteral("ATDT1");
        QTest::newRow("Latin-1 password") << QStringLiteral("hôte") << QStringLiteral("p£ss ¡?")
                                          << QStringLiteral("ATDT1");
    }

    void valuesRoundTripWhole()
    {
        QFETCH(QString, host);
        QFETCH(QString, password);
        QFETCH(QString, sequence);
        World w;
        w.fillForm();
        w.ui.txtEmailHost->setText(host);
        w.ui.txtEmailPassword->setText(password);
        w.ui.txtPageSequence->setText(sequence);
        w.program.SaveSetting();
        QVERIFY(w.boxes.boxes.isEmpty());
        QCOMPARE(w.stored(QStringLiteral("EmailPassword")).size(), password.size());
        if (!password.isEmpty())
            QVERIFY(w.stored(QStringLiteral("EmailPassword")) != password);

        World again; // a later run reading the same folder
        qputenv("XDG_CONFIG_HOME", w.home.config().toLocal8Bit());
        again.program.LoadSetting();
        const ProgramSettingRecord &s = again.program.settings();
        QCOMPARE(s.EmailHost, host);
        QCOMPARE(s.EmailPassword, password);
        QCOMPARE(s.PageSequence, sequence);
        QCOMPARE(s.EmailUserID, QStringLiteral("pager"));
        QCOMPARE(s.Connection, QStringLiteral("Provider"));
        QCOMPARE(s.SenderFilter, QStringLiteral("2"));
        QCOMPARE(s.SubjectFilter, QStringLiteral("3"));
        QCOMPARE(s.COMPort, QStringLiteral("2"));
        QCOMPARE(s.Interval, QStringLiteral("10"));
        QCOMPARE(s.NoMessages, QStringLiteral("1"));
        QCOMPARE(s.PageAttempts, QStringLiteral("4"));
        QCOMPARE(again.ui.txtPageAttempts->text(), QStringLiteral("4"));
        QCOMPARE(again.ui.txtEmailHost->text(), host);
        QCOMPARE(again.ui.txtEmailPassword->text(), password);
        QCOMPARE(again.ui.cboConnection->currentText(), QStringLiteral("Provider"));
        QVERIFY(again.ui.optSenderFilter2->isChecked());
        QVERIFY(again.ui.optSubjectFilter3->isChecked());
        QVERIFY(again.ui.chkNoMessages->isChecked());
        QVERIFY(again.boxes.boxes.isEmpty());
    }

    void handEditedSequenceKeepsItsCommas()
    {
        World w;
        QDir().mkpath(SettingsStore::folderPath());
        QFile file(SettingsStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nPageSequence=ATDT1234567,,,,*777**,\nEmailHost=pop.example.org\n");
        file.close();
        w.program.LoadSetting();
        QCOMPARE(w.program.settings().PageSequence, QStringLiteral("ATDT1234567,,,,*777**,"));
        QCOMPARE(w.ui.txtPageSequence->text(), QStringLiteral("ATDT1234567,,,,*777**,"));
        QCOMPARE(w.program.settings().EmailHost, QStringLiteral("pop.example.org"));
    }

    void scramblerWalksTheKey()
    {
        const QString &key = scrambleKey();
        QCOMPARE(key.size(), 15);
        const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQ"); // 17 characters
        const QString scrambled = scrambleText(plain);
        QCOMPARE(scrambled.size(), plain.size());
        for (int i = 0; i < plain.size(); ++i)
            QCOMPARE(scrambled.at(i).unicode(), plain.at(i).unicode() + key.at(i % 15).unicode());
        // The 16th character is combined with the key's first.
        QCOMPARE(scrambled.at(15).unicode(), plain.at(15).unicode() + key.at(0).unicode());
        QCOMPARE(unscrambleText(scrambled), plain);
        QCOMPARE(scrambleText(QString()), QString());

        QString printable;
        for (char16_t c = 32; c <= 126; ++c)
            printable += QChar(c);
        QCOMPARE(unscrambleText(scrambleText(printable)), printable);
    }

    void passwordThatCannotBeScrambledStopsTheSave_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("code plus key above 255") << QStringLiteral("ok\u00ff");
        QTest::newRow("not a Latin-1 character") << QStringLiteral("\u20ac");
    }

    void passwordThatCannotBeScrambledStopsTheSave()
    {
        QFETCH(QString, password);
        World w;
        w.fillForm();
        w.ui.txtEmailPassword->setText(password);
        w.ui.chkLaunchWithWindow->setChecked(true);
        w.program.SaveSetting();

        // NoMessages is checked, yet the save failure is reported.
        QCOMPARE(w.boxes.boxes.size(), 1);
        const auto box = w.boxes.boxes.first();
        QVERIFY2(box.text.startsWith(QStringLiteral("5: ")), qPrintable(box.text));
        QCOMPARE(box.title, QString());
        QCOMPARE(box.icon, BoxIcon::Stop);
        QCOMPARE(box.buttons, BoxButtons::Ok);
        QVERIFY(!box.text.contains(password));

        QCOMPARE(w.storedKeys(), (QStringList{QStringLiteral("EmailHost"), QStringLiteral("EmailUserID")}));
        QCOMPARE(w.stored(QStringLiteral("EmailHost")), QStringLiteral("pop.example.org"));
        QVERIFY(!QFileInfo::exists(SettingsStore::autostartPath()));
    }

    void storedPasswordThatCannotBeUnscrambledStopsTheLoad_data()
    {
        QTest::addColumn<QString>("noMessagesBefore");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("messages shown") << QStringLiteral("0") << true;
        QTest::newRow("unattended") << QStringLiteral("1") << false;
    }

    void storedPasswordThatCannotBeUnscrambledStopsTheLoad()
    {
        QFETCH(QString, noMessagesBefore);
        QFETCH(bool, boxShown);
        World w;
        // The settings in force before: an earlier load.
        storeValues({{QStringLiteral("COMPort"), QStringLiteral("3")}, {QStringLiteral("NoMessages"), noMessagesBefore}});
        w.program.LoadSetting();
        w.ui.txtEmailHost->setText(QStringLiteral("old.example.org"));
        // "!" has a lower code than any key character.
        storeValues({{QStringLiteral("EmailHost"), QStringLiteral("new.example.org")},
                     {QStringLiteral("EmailUserID"), QStringLiteral("newuser")},
                     {QStringLiteral("EmailPassword"), QStringLiteral("!")},
                     {QStringLiteral("COMPort"), QStringLiteral("7")},
                     {QStringLiteral("NoMessages"), QStringLiteral("0")}});

        w.program.LoadSetting();

        QCOMPARE(w.program.settings().EmailHost, QStringLiteral("new.example.org"));
        QCOMPARE(w.program.settings().EmailUserID, QStringLiteral("newuser"));
        QCOMPARE(w.program.settings().COMPort, QStringLiteral("3"));
        QCOMPARE(w.program.settings().NoMessages, noMessagesBefore);
        QCOMPARE(w.ui.txtEmailHost->text(), QStringLiteral("old.example.org"));
        QCOMPARE(w.boxes.boxes.size(), boxShown ? 1 : 0);
        if (boxShown) {
            QVERIFY(w.boxes.boxes.first().text.startsWith(QStringLiteral("5: ")));
            QCOMPARE(w.boxes.boxes.first().title, QString());
            QCOMPARE(w.boxes.boxes.first().icon, BoxIcon::Stop);
        }
    }

    void widerModesAreNarrowed()
    {
        World w;
        QDir().mkpath(SettingsStore::folderPath());
        QFile file(SettingsStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nEmailHost=h\n");
        file.close();
        QFile::setPermissions(SettingsStore::folderPath(), QFile::Permissions(0x7755));
        QFile::setPermissions(SettingsStore::filePath(), QFile::Permissions(0x6644));

        w.program.LoadSetting();
        QCOMPARE(permissionsOf(SettingsStore::folderPath()), kOwnerFolder);
        QCOMPARE(permissionsOf(SettingsStore::filePath()), kOwnerFile);

        w.fillForm();
        w.program.SaveSetting();
        QCOMPARE(permissionsOf(SettingsStore::filePath()), kOwnerFile);
        QCOMPARE(w.stored(QStringLiteral("EmailHost")), QStringLiteral("pop.example.org"));
    }

    void autostartEntry()
    {
        World w;
        QFile entry(SettingsStore::autostartPath());
        const auto entryText = [&entry] {
            if (!entry.open(QIODevice::ReadOnly))
                return QString();
            const QString text = QString::fromUtf8(entry.readAll());
            entry.close();
            return text;
        };
        SettingsStore::setAutoStart(QStringLiteral("/opt/Quen Korvelle/quen-korvelle"));
        QString text = entryText();
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
        QVERIFY(text.contains(QStringLiteral("\nExec=\"/opt/Quen Korvelle/quen-korvelle\"\n")));

        // Saving with the box checked names the running program.
        w.fillForm();
        w.ui.chkLaunchWithWindow->setChecked(true);
        w.program.SaveSetting();
        QCOMPARE(w.program.programPath(), QCoreApplication::applicationFilePath());
        text = entryText();
        QVERIFY2(text.contains(QStringLiteral("\nExec=") + SettingsStore::desktopExec(w.program.programPath())
                               + QLatin1Char('\n')),
                 qPrintable(text));

        w.ui.chkLaunchWithWindow->setChecked(false);
        w.program.SaveSetting();
        QVERIFY(!QFileInfo::exists(SettingsStore::autostartPath()));
        w.program.SaveSetting(); // deleting a missing entry is harmless
        QVERIFY(w.boxes.boxes.isEmpty());

        // Whoever wrote the entry, its presence means on.
        QDir().mkpath(QFileInfo(SettingsStore::autostartPath()).absolutePath());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nExec=/usr/bin/something-else\n");
        entry.close();
        w.program.LoadSetting();
        QVERIFY(w.ui.chkLaunchWithWindow->isChecked());
    }

    // The entry is read by the desktop's session manager, which wants a valid
    // desktop entry; desktop-file-validate is the freedesktop checker.
    void autostartEntryIsAValidDesktopEntry_data()
    {
        QTest::addColumn<QString>("programPath");
        QTest::newRow("installed") << QStringLiteral("/usr/bin/quen-korvelle");
        QTest::newRow("odd folder") << QStringLiteral("/opt/Quen Korvelle/100% \"new\" $HOME\\q");
    }

    void autostartEntryIsAValidDesktopEntry()
    {
        QFETCH(QString, programPath);
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("desktop-file-validate is missing (Debian package desktop-file-utils)");
            QSKIP("desktop-file-validate is missing (Debian package desktop-file-utils)");
        }
        World w;
        SettingsStore::setAutoStart(programPath);
        const QString path = SettingsStore::autostartPath();
        QCOMPARE(path, w.home.config() + QStringLiteral("/autostart/Quen Korvelle.desktop"));

        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished(30000));
        const QString output = QString::fromUtf8(validate.readAll());
        QCOMPARE(validate.exitStatus(), QProcess::NormalExit);
        QVERIFY2(validate.exitCode() == 0 && output.trimmed().isEmpty(), qPrintable(output));

        QSettings entry(path, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("quen-korvelle"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Quen Korvelle"));
        QCOMPARE(entry.value(QStringLiteral("Terminal")).toString(), QStringLiteral("false"));
    }

    void desktopExecQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/quen-korvelle") << QStringLiteral("\"/usr/bin/quen-korvelle\"");
        QTest::newRow("blank") << QStringLiteral("/opt/Quen Korvelle/q") << QStringLiteral("\"/opt/Quen Korvelle/q\"");
        QTest::newRow("quote and dollar") << QStringLiteral("/a\"b$c`d") << QStringLiteral("\"/a\\\\\"b\\\\$c\\\\`d\"");
        QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("\"/a\\\\\\\\b\"");
        QTest::newRow("percent") << QStringLiteral("/100%/q") << QStringLiteral("\"/100%%/q\"");
    }

    void desktopExecQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(SettingsStore::desktopExec(path), exec);
    }

    // Each of the newer settings as a file of its own time holds it (none
    // yet, from before the setting, stored by the program or edited by
    // hand): its texts as read, what the program goes by, and both again
    // once the program has written it back.
    void newerSettingRoundTrips_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("setting"); // what `reads` tells: see readingOf
        QTest::addColumn<Values>("texts");
        QTest::addColumn<QString>("reads");
        const auto host = qMakePair(QStringLiteral("EmailHost"), QStringLiteral("pop.example.org"));

        const auto security = [](const QString &text) { return Values{{QStringLiteral("Security"), text}}; };
        QTest::addRow("security, no file yet") << Values{} << "security" << security("SSL/TLS") << "SSL/TLS 995";
        QTest::addRow("security, file from before the choice")
            << Values{host} << "security" << security("None") << "None 110";
        QTest::addRow("security, a modem's device named by hand, no settings yet")
            << Values{{QStringLiteral("Ports/COM1"), QStringLiteral("ttyUSB0")}} << "security" << security("SSL/TLS")
            << "SSL/TLS 995";
        for (const char *text : {"SSL/TLS", "STARTTLS", "None"}) {
            const QString port = QString::fromLatin1(text) == QLatin1String("SSL/TLS") ? "995" : "110";
            QTest::addRow("security, stored %s", text)
                << Values{host, {QStringLiteral("Security"), QString::fromLatin1(text)}} << "security"
                << security(text) << QStringLiteral("%1 %2").arg(QLatin1String(text), port);
            ProgramSettingRecord record = completeSettings();
            record.Security = QString::fromLatin1(text);
            QTest::addRow("security, %s in complete settings", text)
                << storedForm(record) << "security" << security(text)
                << QStringLiteral("%1 %2").arg(QLatin1String(text), port);
        }

        const auto pipelining = [](const QString &text) { return Values{{QStringLiteral("Pipelining"), text}}; };
        QTest::addRow("pipelining, no file yet") << Values{} << "pipelining" << pipelining("1") << "on";
        QTest::addRow("pipelining, file without the value") << Values{host} << "pipelining" << pipelining("1") << "on";
        QTest::addRow("pipelining, stored empty") << Values{host, {QStringLiteral("Pipelining"), QString()}}
                                                  << "pipelining" << pipelining("1") << "on";
        QTest::addRow("pipelining, switched off") << Values{host, {QStringLiteral("Pipelining"), QStringLiteral("0")}}
                                                  << "pipelining" << pipelining("0") << "off";
        QTest::addRow("pipelining, hand-edited yes stays as written")
            << Values{host, {QStringLiteral("Pipelining"), QStringLiteral("yes")}} << "pipelining" << pipelining("yes")
            << "on";

        // The commas of the sequence survive.
        const QString sequence = QStringLiteral("ATDT555,,,,*999**,");
        const auto storedAlarm = [&](std::optional<QString> after) {
            Values values{host, {QStringLiteral("AlarmSequence"), sequence}};
            if (after)
                values.insert(QStringLiteral("AlarmAfter"), *after);
            return values;
        };
        const auto alarm = [](const QString &after, const QString &alarmSequence) {
            return Values{{QStringLiteral("AlarmAfter"), after}, {QStringLiteral("AlarmSequence"), alarmSequence}};
        };
        QTest::addRow("alarm, no file yet") << Values{} << "alarm" << alarm("3", "") << "0";
        QTest::addRow("alarm, file from before the alarm: 3, but no sequence, so off")
            << Values{host} << "alarm" << alarm("3", "") << "0";
        QTest::addRow("alarm, a sequence: after 3")
            << storedAlarm(std::nullopt) << "alarm" << alarm("3", sequence) << "3";
        QTest::addRow("alarm, stored empty count reads as 3")
            << storedAlarm(QString()) << "alarm" << alarm("3", sequence) << "3";
        QTest::addRow("alarm, 0 switches it off") << storedAlarm("0") << "alarm" << alarm("0", sequence) << "0";
        QTest::addRow("alarm, after 1") << storedAlarm("1") << "alarm" << alarm("1", sequence) << "1";
        QTest::addRow("alarm, hand-edited text stays as written and is off")
            << storedAlarm("often") << "alarm" << alarm("often", sequence) << "0";
        // A text channel says the alarm to the number or pager ID its pages go to.
        const auto onChannel = [&](const char *channel, std::optional<QString> after) {
            Values values{host, {QStringLiteral("PageChannel"), QString::fromLatin1(channel)}};
            if (after)
                values.insert(QStringLiteral("AlarmAfter"), *after);
            return values;
        };
        QTest::addRow("alarm, SMS without a sequence: after 3")
            << onChannel("SMS", std::nullopt) << "alarm" << alarm("3", "") << "3";
        QTest::addRow("alarm, TAP without a sequence: after 3")
            << onChannel("TAP", std::nullopt) << "alarm" << alarm("3", "") << "3";
        QTest::addRow("alarm, SMS, 0 switches it off") << onChannel("SMS", "0") << "alarm" << alarm("0", "") << "0";

        const auto attempts = [&](const char *text) {
            return Values{host, {QStringLiteral("PageAttempts"), QString::fromLatin1(text)}};
        };
        const auto attemptsText = [](const char *text) {
            return Values{{QStringLiteral("PageAttempts"), QString::fromLatin1(text)}};
        };
        QTest::addRow("attempts, no file yet") << Values{} << "attempts" << attemptsText("10") << "10";
        QTest::addRow("attempts, file from before the value") << Values{host} << "attempts" << attemptsText("10")
                                                              << "10";
        QTest::addRow("attempts, stored empty reads as 10") << attempts("") << "attempts" << attemptsText("10")
                                                            << "10";
        QTest::addRow("attempts, 0: until it goes out") << attempts("0") << "attempts" << attemptsText("0") << "0";
        QTest::addRow("attempts, once") << attempts("1") << "attempts" << attemptsText("1") << "1";
        QTest::addRow("attempts, a half rounds to the even neighbour")
            << attempts("2.5") << "attempts" << attemptsText("2.5") << "2";
        QTest::addRow("attempts, hand-edited negative stays as written, reads as 0")
            << attempts("-3") << "attempts" << attemptsText("-3") << "0";
        QTest::addRow("attempts, hand-edited text stays as written, reads as 0")
            << attempts("often") << "attempts" << attemptsText("often") << "0";
        QTest::addRow("attempts, beyond the field's digits") << attempts("5000") << "attempts"
                                                             << attemptsText("5000") << "5000";
        QTest::addRow("attempts, held at the largest") << attempts("99999999999") << "attempts"
                                                       << attemptsText("99999999999") << "2147483647";

        // A file from before the channels pages numerically: complete as it was.
        const Values numeric = storedForm(completeSettings());
        const auto with = [](Values values, const QList<std::pair<const char *, const char *>> &more) {
            for (const auto &[name, text] : more)
                values.insert(QString::fromLatin1(name), QString::fromLatin1(text));
            return values;
        };
        Values before = numeric;
        for (const char *name : {"PageChannel", "PageTemplate", "SmsNumber", "SimPin", "ServiceCentre", "SmsParts",
                                 "SmsModem", "TapSpeed", "PagerId", "TapPassword", "Notices"})
            before.remove(QString::fromLatin1(name));
        const auto channel = [](const char *text) { return Values{{QStringLiteral("PageChannel"), text}}; };
        QTest::addRow("channel, file from before the channels")
            << before << "channel"
            << Values{{QStringLiteral("PageChannel"), QStringLiteral("Numeric")},
                      {QStringLiteral("PageTemplate"), QStringLiteral("Mail from {sender}: {subject}")},
                      {QStringLiteral("PageSequence"), QStringLiteral("ATDT555,,,,*777**,")}}
            << "Numeric complete";
        QTest::addRow("channel, hand-edited unknown text pages numerically")
            << with(numeric, {{"PageChannel", "fax"}}) << "channel" << channel("fax") << "Numeric complete";
        QTest::addRow("channel, SMS without a number")
            << with(numeric, {{"PageChannel", "SMS"}}) << "channel" << channel("SMS") << "SMS incomplete";
        QTest::addRow("channel, SMS needs no paging sequence")
            << with(numeric, {{"PageChannel", "SMS"}, {"SmsNumber", "+447700900123"}, {"PageSequence", ""}})
            << "channel" << channel("SMS") << "SMS complete";
        QTest::addRow("channel, SMS through ModemManager needs no COM port")
            << with(numeric, {{"PageChannel", "SMS"}, {"SmsNumber", "+447700900123"}, {"COMPort", ""},
                              {"SmsModem", "490154203237518"}})
            << "channel" << channel("SMS") << "SMS complete";
        QTest::addRow("channel, SMS on the port needs it")
            << with(numeric, {{"PageChannel", "SMS"}, {"SmsNumber", "+447700900123"}, {"COMPort", ""}})
            << "channel" << channel("SMS") << "SMS incomplete";
        QTest::addRow("channel, TAP without a pager ID")
            << with(numeric, {{"PageChannel", "TAP"}}) << "channel" << channel("TAP") << "TAP incomplete";
        QTest::addRow("channel, TAP dials the service")
            << with(numeric, {{"PageChannel", "TAP"}, {"PagerId", "123456"}, {"PageSequence", ""}}) << "channel"
            << channel("TAP") << "TAP incomplete";
        QTest::addRow("channel, TAP complete") << with(numeric, {{"PageChannel", "TAP"}, {"PagerId", "123456"}})
                                               << "channel" << channel("TAP") << "TAP complete";
        for (const auto &[text, reads] : {std::pair{"", "3"}, std::pair{"1", "1"}, std::pair{"0", "1"},
                                          std::pair{"12", "10"}, std::pair{"many", "1"}}) {
            QTest::addRow("parts, \"%s\"", text)
                << with(numeric, {{"SmsParts", text}}) << "parts"
                << Values{{QStringLiteral("SmsParts"), QString::fromLatin1(*text ? text : "3")}} << reads;
        }
        for (const auto &[text, reads] : {std::pair{"", "1200"}, std::pair{"300", "300"}, std::pair{"2400", "2400"},
                                          std::pair{"9600", "1200"}, std::pair{"fast", "1200"}}) {
            QTest::addRow("speed, \"%s\"", text)
                << with(numeric, {{"TapSpeed", text}}) << "speed"
                << Values{{QStringLiteral("TapSpeed"), QString::fromLatin1(*text ? text : "1200")}} << reads;
        }
        QTest::addRow("notices, on by default") << before << "notices" << Values{{QStringLiteral("Notices"), "1"}}
                                                << "on";
        QTest::addRow("notices, off") << with(numeric, {{"Notices", "0"}}) << "notices"
                                      << Values{{QStringLiteral("Notices"), "0"}} << "off";
    }

    void newerSettingRoundTrips()
    {
        QFETCH(const Values, stored);
        QFETCH(const QString, setting);
        QFETCH(const Values, texts);
        QFETCH(const QString, reads);
        World w;
        if (!stored.isEmpty())
            storeValues(stored);
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        QVERIFY(!loaded.failure);
        for (auto it = texts.begin(); it != texts.end(); ++it)
            QCOMPARE(textOf(loaded.settings.record, it.key()), it.value());
        QCOMPARE(readingOf(loaded.settings.record, setting), reads);

        // Written back as it was read, and read again the same.
        QVERIFY(!SettingsStore().save(loaded.settings.record, false, QStringLiteral("/usr/bin/quen-korvelle")));
        const ProgramSettingRecord again = SettingsStore().load(ProgramSettingRecord::defaults()).settings.record;
        QCOMPARE(again, loaded.settings.record);
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            QCOMPARE(textOf(again, it.key()), it.value());
            QCOMPARE(w.stored(it.key()), it.value());
        }
    }

    // The SIM PIN and the paging service's password are secrets like the
    // mail password: scrambled in the file, or only a flag where the PIN is
    // in the keyring.
    void secretsOfThePageAreNeverInTheClear()
    {
        World w;
        ProgramSettingRecord record = completeSettings();
        record.PageChannel = QStringLiteral("SMS");
        record.SimPin = QStringLiteral("4711");
        record.TapPassword = QStringLiteral("tap-secret");
        QVERIFY(!SettingsStore().save(record, false, QStringLiteral("/usr/bin/quen-korvelle")));
        QFile file(SettingsStore::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains("4711"));
        QVERIFY(!text.contains("tap-secret"));
        QVERIFY(!text.contains("SimPinInKeyring"));
        QCOMPARE(SettingsStore().load(ProgramSettingRecord::defaults()).settings.record, record);

        record.SimPin.clear();
        record.SimPinInKeyring = true;
        QVERIFY(!SettingsStore().save(record, false, QStringLiteral("/usr/bin/quen-korvelle")));
        QCOMPARE(w.stored(QStringLiteral("SimPin")), QString());
        QCOMPARE(w.stored(QStringLiteral("SimPinInKeyring")), QStringLiteral("1"));
        // The mail password's flag is its own.
        QCOMPARE(w.stored(QStringLiteral("PasswordInKeyring")), QString());
        const ProgramSettingRecord loaded = SettingsStore().load(ProgramSettingRecord::defaults()).settings.record;
        QVERIFY(loaded.simPinFromKeyring());
        QVERIFY(!loaded.passwordFromKeyring());
        QCOMPARE(loaded.EmailPassword, QStringLiteral("secret"));
    }

    void newerSettingsDefaults()
    {
        QCOMPARE(ProgramSettingRecord::defaults().Security, QStringLiteral("SSL/TLS"));
        QCOMPARE(ProgramSettingRecord::defaults().PageAttempts, QStringLiteral("10"));
    }

    void pagingSequenceProblem_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("problem");
        QString printable;
        for (char16_t c = 0x20; c <= 0x7e; ++c)
            printable += QChar(c);
        const auto character = [](const char *code) {
            return QStringLiteral("it holds the character U+%1, which the modem cannot take").arg(QLatin1String(code));
        };
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("the sample") << QStringLiteral("ATM2X4DT1234567,,,,*777**,") << QString();
        QTest::newRow("every printable ASCII character") << printable << QString();
        QTest::newRow("CR") << QStringLiteral("ATDT555\r1234") << QStringLiteral("it holds a line break");
        QTest::newRow("LF at the end") << QStringLiteral("ATDT5551234\n") << QStringLiteral("it holds a line break");
        QTest::newRow("tab") << QStringLiteral("ATDT\t555") << character("0009");
        QTest::newRow("NUL") << QString(QChar(0)) << character("0000");
        QTest::newRow("DEL") << QStringLiteral("ATDT555\x7f") << character("007F");
        QTest::newRow("Latin-1 letter") << QStringLiteral("ATDT555,*\u00e9") << character("00E9");
        QTest::newRow("the first bad one is named") << QStringLiteral("\u00e9\r") << character("00E9");
        QTest::newRow("beyond 65535, by its code point") << QStringLiteral("ATDT\U0001F4DF") << character("1F4DF");
        QTest::newRow("a lone surrogate half") << QString(QChar(0xd83d)) << character("D83D");
    }

    void pagingSequenceProblem()
    {
        QFETCH(const QString, sequence);
        QFETCH(const QString, problem);
        QCOMPARE(::pagingSequenceProblem(sequence), problem);
    }

    void storedSequenceTheModemCannotTakeIsLogged_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QStringList>("logged");
        const QString fine = QStringLiteral("ATDT5551234,,,,*4321#");
        const QString page = QStringLiteral("PageSequence");
        const QString alarm = QStringLiteral("AlarmSequence");
        QTest::newRow("both fine") << Values{{page, fine}, {alarm, fine}} << QStringList();
        QTest::newRow("CR in the paging sequence")
            << Values{{page, fine + QStringLiteral("\r")}}
            << QStringList{"The stored PageSequence cannot go to the modem: it holds a line break"};
        QTest::newRow("a letter with an accent in the alarm sequence")
            << Values{{page, fine}, {alarm, fine + QStringLiteral("\u00e9")}}
            << QStringList{"The stored AlarmSequence cannot go to the modem: it holds the character U+00E9, which "
                           "the modem cannot take"};
        QTest::newRow("both")
            << Values{{page, QStringLiteral("\n") + fine}, {alarm, QStringLiteral("\t") + fine}}
            << QStringList{"The stored PageSequence cannot go to the modem: it holds a line break",
                           "The stored AlarmSequence cannot go to the modem: it holds the character U+0009, which "
                           "the modem cannot take"};
    }

    // Logged as it is read, by the value's name, never the sequence (it may
    // hold a PIN); it stays in force as it stands.
    void storedSequenceTheModemCannotTakeIsLogged()
    {
        QFETCH(const Values, stored);
        QFETCH(const QStringList, logged);
        World w;
        storeValues(stored);
        LogLines log("korvelle.settings");
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        QVERIFY(!loaded.failure);
        QCOMPARE(log.lines, logged);
        for (const QString &line : std::as_const(log.lines))
            QVERIFY2(!line.contains(QLatin1String("4321")), qPrintable(line));
        QCOMPARE(loaded.settings.record.PageSequence, stored.value(QStringLiteral("PageSequence")));
    }

    void mailServerAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("name") << "pop.example.org" << true << "pop.example.org" << 0;
        QTest::newRow("name and port") << "pop.example.org:1995" << true << "pop.example.org" << 1995;
        QTest::newRow("spaces around") << " 127.0.0.1:110 " << true << "127.0.0.1" << 110;
        QTest::newRow("bare v6") << "::1" << true << "::1" << 0;
        QTest::newRow("v6 in brackets") << "[::1]" << true << "::1" << 0;
        QTest::newRow("v6 and port") << "[2001:db8::2]:995" << true << "2001:db8::2" << 995;
        QTest::newRow("port 0") << "pop.example.org:0" << false << "pop.example.org" << 0;
        QTest::newRow("port too large") << "pop.example.org:65536" << false << "pop.example.org" << 0;
        QTest::newRow("port not a number") << "pop.example.org:pop" << false << "pop.example.org" << 0;
        QTest::newRow("port missing") << "pop.example.org:" << false << "pop.example.org" << 0;
        QTest::newRow("no host") << ":995" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("unclosed bracket") << "[::1:995" << false << "" << 0;
        // Found by fuzz_settings_numbers: no host name or address holds a
        // blank or a control character.
        QTest::newRow("blanks in brackets") << "[         ]:999" << false << "" << 0;
        QTest::newRow("control character in brackets") << QStringLiteral("[::1\u0000]:995") << false << "" << 0;
        QTest::newRow("blank inside a name") << "pop example.org:110" << false << "" << 0;
        QTest::newRow("tab inside a name") << "pop\texample.org" << false << "" << 0;
        // Found by fuzz_settings_numbers: brackets hold an IPv6 address and
        // nothing else.
        QTest::newRow("brackets in brackets") << "[[[/]:1" << false << "" << 0;
        QTest::newRow("a name in brackets") << "[pop.example.org]:110" << false << "" << 0;
        QTest::newRow("v6 with a zone in brackets") << "[fe80::1%eth0]:995" << true << "fe80::1%eth0" << 995;
        QTest::newRow("v4-mapped v6 in brackets") << "[::ffff:192.0.2.1]" << true << "::ffff:192.0.2.1" << 0;
    }

    void mailServerAddress()
    {
        QFETCH(const QString, text);
        QFETCH(const bool, valid);
        QFETCH(const QString, host);
        QFETCH(const int, port);
        const MailServerAddress address = parseMailServer(text);
        QCOMPARE(address.valid, valid);
        if (valid) {
            QCOMPARE(address.host, host);
            QCOMPARE(int(address.port), port);
        }
    }

    void unwritableStoreIsReportedOnSave()
    {
        World w;
        // A plain file where the settings folder should be: nothing can be written.
        QFile blocker(SettingsStore::folderPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        w.fillForm();
        // Messages on, so that a failing load would show its box too.
        w.ui.chkNoMessages->setChecked(false);
        w.program.SaveSetting();
        QCOMPARE(w.boxes.boxes.size(), 1);
        QVERIFY(w.boxes.boxes.first().text.startsWith(QStringLiteral("75: ")));
        QCOMPARE(w.boxes.boxes.first().title, QString());

        // Loading finds nothing to read and takes the defaults.
        QVERIFY(w.program.settings().messagesAllowed());
        w.program.LoadSetting();
        QCOMPARE(w.boxes.boxes.size(), 1);
        QCOMPARE(w.program.settings().EmailHost, QString());
        QCOMPARE(w.program.settings().Interval, QStringLiteral("5"));
        QCOMPARE(w.ui.txtEmailHost->text(), QString());
    }
};

QTEST_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
