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
        const QString scrambled = ScrambleText(plain);
        QCOMPARE(scrambled.size(), plain.size());
        for (int i = 0; i < plain.size(); ++i)
            QCOMPARE(scrambled.at(i).unicode(), plain.at(i).unicode() + key.at(i % 15).unicode());
        // The 16th character is combined with the key's first.
        QCOMPARE(scrambled.at(15).unicode(), plain.at(15).unicode() + key.at(0).unicode());
        QCOMPARE(UnscrambleText(scrambled), plain);
        QCOMPARE(ScrambleText(QString()), QString());

        QString printable;
        for (char16_t c = 32; c <= 126; ++c)
            printable += QChar(c);
        QCOMPARE(UnscrambleText(ScrambleText(printable)), printable);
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
        SettingsStore::SetAutoStart(QStringLiteral("/opt/Quen Korvelle/quen-korvelle"));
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
        SettingsStore::SetAutoStart(programPath);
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

    void securityOfNewAndOlderFiles_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("security");
        QTest::addRow("no file yet") << Values{} << "SSL/TLS";
        QTest::addRow("file from before the choice")
            << Values{{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")}} << "None";
        QTest::addRow("a modem's device named by hand, no settings yet")
            << Values{{QStringLiteral("Ports/COM1"), QStringLiteral("ttyUSB0")}} << "SSL/TLS";
        for (const char *text : {"SSL/TLS", "STARTTLS", "None"})
            QTest::addRow("stored %s", text)
                << Values{{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")},
                                          {QStringLiteral("Security"), QString::fromLatin1(text)}}
                << text;
    }

    void securityOfNewAndOlderFiles()
    {
        QFETCH(const Values, stored);
        QFETCH(const QString, security);
        World w;
        if (!stored.isEmpty())
            storeValues(stored);
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        QVERIFY(!loaded.failure);
        QCOMPARE(loaded.settings.record.Security, security);
        QCOMPARE(ProgramSettingRecord::defaults().Security, QStringLiteral("SSL/TLS"));
    }

    void securityRoundTrips_data()
    {
        QTest::addColumn<QString>("security");
        QTest::addColumn<int>("port");
        QTest::newRow("SSL/TLS") << "SSL/TLS" << 995;
        QTest::newRow("STARTTLS") << "STARTTLS" << 110;
        QTest::newRow("None") << "None" << 110;
    }

    void securityRoundTrips()
    {
        QFETCH(const QString, security);
        QFETCH(const int, port);
        World w;
        ProgramSettingRecord record = completeSettings();
        record.Security = security;
        QVERIFY(!SettingsStore().save(record, false, QStringLiteral("/usr/bin/quen-korvelle")));
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        QCOMPARE(loaded.settings.record, record);
        QCOMPARE(securityText(loaded.settings.record.security()), security);
        QCOMPARE(defaultMailPort(loaded.settings.record.security()), quint16(port));
    }

    void pipeliningSetting_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        const auto host = qMakePair(QStringLiteral("EmailHost"), QStringLiteral("pop.example.org"));
        QTest::addRow("no file yet") << Values{} << "1" << true;
        QTest::addRow("file without the value") << Values{host} << "1" << true;
        QTest::addRow("stored empty") << Values{host, {QStringLiteral("Pipelining"), QString()}} << "1" << true;
        QTest::addRow("switched off") << Values{host, {QStringLiteral("Pipelining"), QStringLiteral("0")}} << "0"
                                      << false;
        QTest::addRow("hand-edited yes stays as written")
            << Values{host, {QStringLiteral("Pipelining"), QStringLiteral("yes")}} << "yes" << true;
    }

    void pipeliningSetting()
    {
        QFETCH(const Values, stored);
        QFETCH(const QString, text);
        QFETCH(const bool, on);
        World w;
        if (!stored.isEmpty())
            storeValues(stored);
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        QVERIFY(!loaded.failure);
        QCOMPARE(loaded.settings.record.Pipelining, text);
        QCOMPARE(loaded.settings.record.pipelining(), on);
        // Written back as it was read.
        QVERIFY(!SettingsStore().save(loaded.settings.record, false, QStringLiteral("/usr/bin/quen-korvelle")));
        QCOMPARE(SettingsStore().load(ProgramSettingRecord::defaults()).settings.record.Pipelining, text);
    }

    void alarmSettings_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<qint64>("alarmAfter"); // what the check goes by; 0 no alarm
        const auto host = qMakePair(QStringLiteral("EmailHost"), QStringLiteral("pop.example.org"));
        const auto sequence = qMakePair(QStringLiteral("AlarmSequence"), QStringLiteral("ATDT555,,,,*999**,"));
        QTest::addRow("no file yet") << Values{} << "3" << "" << qint64(0);
        QTest::addRow("file from before the alarm: 3, but no sequence, so off")
            << Values{host} << "3" << "" << qint64(0);
        QTest::addRow("a sequence: after 3") << Values{host, sequence} << "3" << sequence.second << qint64(3);
        QTest::addRow("stored empty count reads as 3")
            << Values{host, sequence, {QStringLiteral("AlarmAfter"), QString()}} << "3" << sequence.second
            << qint64(3);
        QTest::addRow("0 switches it off")
            << Values{host, sequence, {QStringLiteral("AlarmAfter"), QStringLiteral("0")}} << "0" << sequence.second
            << qint64(0);
        QTest::addRow("after 1") << Values{host, sequence, {QStringLiteral("AlarmAfter"), QStringLiteral("1")}} << "1"
                                 << sequence.second << qint64(1);
        QTest::addRow("hand-edited text stays as written and is off")
            << Values{host, sequence, {QStringLiteral("AlarmAfter"), QStringLiteral("often")}} << "often"
            << sequence.second << qint64(0);
    }

    void alarmSettings()
    {
        QFETCH(const Values, stored);
        QFETCH(const QString, after);
        QFETCH(const QString, sequence);
        QFETCH(const qint64, alarmAfter);
        World w;
        if (!stored.isEmpty())
            storeValues(stored);
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        QVERIFY(!loaded.failure);
        QCOMPARE(loaded.settings.record.AlarmAfter, after);
        QCOMPARE(loaded.settings.record.AlarmSequence, sequence);
        QCOMPARE(loaded.settings.record.alarmAfter(), alarmAfter);
        // Written back as it was read; the commas of the sequence survive.
        QVERIFY(!SettingsStore().save(loaded.settings.record, false, QStringLiteral("/usr/bin/quen-korvelle")));
        const ProgramSettingRecord again = SettingsStore().load(ProgramSettingRecord::defaults()).settings.record;
        QCOMPARE(again.AlarmAfter, after);
        QCOMPARE(again.AlarmSequence, sequence);
    }

    void pageAttemptsSetting_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("attempts"); // what a page goes by; 0 until it goes out
        const auto host = qMakePair(QStringLiteral("EmailHost"), QStringLiteral("pop.example.org"));
        const auto attempts = [](const char *text) {
            return qMakePair(QStringLiteral("PageAttempts"), QString::fromLatin1(text));
        };
        QTest::addRow("no file yet") << Values{} << "10" << qint64(10);
        QTest::addRow("file from before the value") << Values{host} << "10" << qint64(10);
        QTest::addRow("stored empty reads as 10") << Values{host, attempts("")} << "10" << qint64(10);
        QTest::addRow("0: until it goes out") << Values{host, attempts("0")} << "0" << qint64(0);
        QTest::addRow("once") << Values{host, attempts("1")} << "1" << qint64(1);
        QTest::addRow("a half rounds to the even neighbour") << Values{host, attempts("2.5")} << "2.5" << qint64(2);
        QTest::addRow("hand-edited negative stays as written, reads as 0")
            << Values{host, attempts("-3")} << "-3" << qint64(0);
        QTest::addRow("hand-edited text stays as written, reads as 0")
            << Values{host, attempts("often")} << "often" << qint64(0);
        QTest::addRow("beyond the field's digits") << Values{host, attempts("5000")} << "5000" << qint64(5000);
        QTest::addRow("held at the largest") << Values{host, attempts("99999999999")} << "99999999999"
                                               << qint64(2147483647);
    }

    void pageAttemptsSetting()
    {
        QFETCH(const Values, stored);
        QFETCH(const QString, text);
        QFETCH(const qint64, attempts);
        World w;
        if (!stored.isEmpty())
            storeValues(stored);
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        QVERIFY(!loaded.failure);
        QCOMPARE(loaded.settings.record.PageAttempts, text);
        QCOMPARE(loaded.settings.record.pageAttempts(), attempts);
        // Written back as it was read.
        QVERIFY(!SettingsStore().save(loaded.settings.record, false, QStringLiteral("/usr/bin/quen-korvelle")));
        QCOMPARE(w.stored(QStringLiteral("PageAttempts")), text);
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
