// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Application.h"
#include "CheckTimer.h"
#include "MailCheck.h"
#include "NotificationArea.h"
#include "ProgramWorld.h"
#include "RecordingSeams.h"
#include "TestWorld.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {

// The notification area cannot exist offscreen; this records what the program
// asks of it.
class RecordingTray final : public NotificationArea
{
public:
    void ShellTrayAdd() override { calls << QStringLiteral("add"); }
    void HookWindow() override { calls << QStringLiteral("hook"); }
    void ShellTrayDelete() override { calls << QStringLiteral("delete"); }
    void UnhookWindow() override { calls << QStringLiteral("unhook"); }
    QStringList calls;
};

QMap<QString, QString> completeValues()
{
    return storedForm(completeSettings());
}

const QString kIncomplete = QStringLiteral("The Program Setting is not complete. Please check.");

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completeSettingsStartHiddenWithTheTimerOn()
    {
        ProgramWorld w({.stored = completeSettings()});
        Program &program = *w.program;

        frmKorvelle &window = program.mainWindow();
        QVERIFY(!window.isVisible());
        QVERIFY(program.timer().isOn());
        QVERIFY(w.boxes.boxes.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Quen Korvelle 3.0"));
        QCOMPARE(program.mailCheck().lastMailCount(), 0);
        QCOMPARE(program.programPath(), QCoreApplication::applicationFilePath());
        QCOMPARE(program.helpFile(), helpFolder() + QStringLiteral("/index.html"));
        QVERIFY2(QFileInfo::exists(program.helpFile()), qPrintable(program.helpFile()));
    }

    void emptyRequiredSettingWarnsAndShowsTheWindow_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("noMessages");
        for (const char *name : {"EmailHost", "EmailUserID", "EmailPassword", "COMPort", "PageSequence"}) {
            QTest::addRow("%s", name) << QString::fromLatin1(name) << QStringLiteral("0");
            QTest::addRow("%s unattended", name) << QString::fromLatin1(name) << QStringLiteral("1");
        }
    }

    void emptyRequiredSettingWarnsAndShowsTheWindow()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, noMessages);
        ProgramWorld w;
        auto values = completeValues();
        values[emptied] = QString();
        values[QStringLiteral("NoMessages")] = noMessages;
        storeValues(values);

        Program &program = w.start({.main = false});
        bool windowAtBox = false;
        w.boxes.onShow = [&](const RecordingMessageBoxes::Box &) { windowAtBox = program.mainWindow().isVisible(); };
        program.Main();

        const QList<RecordingMessageBoxes::Box> &boxes = w.boxes.boxes;
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, kIncomplete);
        QCOMPARE(boxes.first().title, QStringLiteral("Quen Korvelle 3.0"));
        QCOMPARE(boxes.first().icon, BoxIcon::Exclamation);
        QVERIFY(boxes.first().kind.isEmpty()); // a box that waits for its OK
        QVERIFY(!windowAtBox); // the warning first, the window after its OK
        QVERIFY(program.mainWindow().isVisible());
        QVERIFY(!program.timer().isOn());
        QCOMPARE(program.settings().NoMessages, noMessages);
    }

    // The program's own box: modal, up before the settings window, and the
    // window shows only once it has been answered.
    void firstStartWarningIsModalAndComesFirst()
    {
        ProgramWorld w;
        Program &program = w.start({.recordBoxes = false, .main = false});
        QString text;
        Qt::WindowModality modality = Qt::NonModal;
        bool windowAtBox = true;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *const box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            answer.stop();
            text = box->text();
            modality = box->windowModality();
            windowAtBox = program.mainWindow().isVisible();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start(10);
        program.Main();

        QCOMPARE(text, kIncomplete);
        QCOMPARE(modality, Qt::ApplicationModal);
        QVERIFY(!windowAtBox);
        QVERIFY(program.mainWindow().isVisible());
        QVERIFY(!program.timer().isOn());
    }

    void emptyConnectionIsComplete()
    {
        ProgramWorld w;
        auto values = completeValues();
        values[QStringLiteral("Connection")] = QString();
        values[QStringLiteral("Interval")] = QString();
        storeValues(values);
        Program &program = w.start({});
        QVERIFY(w.boxes.boxes.isEmpty());
        QVERIFY(program.timer().isOn());
    }

    void failedLoadAtStartUpIsAlwaysShown()
    {
        // Until the stored NoMessages has been read, messages are on.
        ProgramWorld w;
        auto values = completeValues();
        values[QStringLiteral("EmailPassword")] = QStringLiteral("!");
        values[QStringLiteral("NoMessages")] = QStringLiteral("1");
        storeValues(values);
        w.start({});
        QCOMPARE(w.boxes.boxes.size(), 2);
        QVERIFY(w.boxes.boxes.at(0).text.startsWith(QStringLiteral("5: ")));
        QCOMPARE(w.boxes.boxes.at(1).text, kIncomplete);
    }

    // The autostart entry names the program file itself, however it is
    // named: a name cut at its last dot would never start at login.
    void autostartEntryNamesTheProgramFile()
    {
        TestWorld w;
        QProcess probe;
        probe.start(QStringLiteral(PROGRAM_PATH_PROBE), {});
        QVERIFY(probe.waitForFinished(30'000));
        QCOMPARE(probe.exitCode(), 0);

        QFile entry(SettingsStore::autostartPath());
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QString exec;
        for (const QByteArray &line : entry.readAll().split('\n')) {
            if (line.startsWith("Exec="))
                exec = QString::fromUtf8(line.mid(5));
        }
        QVERIFY2(exec.startsWith(QLatin1Char('"')) && exec.endsWith(QLatin1Char('"')), qPrintable(exec));
        exec = exec.mid(1, exec.size() - 2);
        QCOMPARE(exec, QFileInfo(QStringLiteral(PROGRAM_PATH_PROBE)).absoluteFilePath());
        QVERIFY2(QFileInfo(exec).isExecutable(), qPrintable(exec));
    }

    void entriesAreListedBeforeTheSettingsAreRead()
    {
        RecordingTray tray;
        ProgramWorld w;
        auto values = completeValues();
        values[QStringLiteral("Connection")] = QStringLiteral("Second ISP");
        storeValues(values);
        w.dialUp.names = {QStringLiteral("First ISP"), QStringLiteral("Second ISP"), QStringLiteral("Third")};
        Program &program = w.start({.tray = &tray, .main = false});
        program.Form_Load();
        QComboBox *combo = program.mainWindow().controls().cboConnection;
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QStringLiteral("Third"));
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(program.lastApiResult(), 0);

        // A failed listing leaves the list empty and says nothing.
        w.dialUp.names = {QStringLiteral("ignored")};
        w.dialUp.listResult = 1;
        Program &program2 = w.restart();
        program2.Form_Load();
        QCOMPARE(program2.mainWindow().controls().cboConnection->count(), 0);
        QCOMPARE(program2.lastApiResult(), 1);
        QVERIFY(w.boxes.boxes.isEmpty());
    }

    void unloadingRemovesWhatLoadingAdded_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("close box") << false;
        QTest::newRow("Exit") << true;
    }

    void unloadingRemovesWhatLoadingAdded()
    {
        QFETCH(bool, byMenu);
        RecordingTray tray;
        ProgramWorld w({.tray = &tray, .main = false});
        Program &program = *w.program;
        frmKorvelle &window = program.mainWindow();
        QSignalSpy unloaded(&window, &frmKorvelle::unloaded);
        program.Form_Load();
        QCOMPARE(tray.calls, (QStringList{QStringLiteral("add"), QStringLiteral("hook")}));
        QVERIFY(window.isVisible()); // nothing stored yet, so the window is shown
        program.timer().setOn(true);

        if (byMenu)
            window.controls().mnuFileExit->trigger();
        else
            window.close();

        QCOMPARE(tray.calls, (QStringList{QStringLiteral("add"), QStringLiteral("hook"), QStringLiteral("delete"),
                                          QStringLiteral("unhook")}));
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(window.isUnloaded());
        QVERIFY(!window.isVisible());
        QVERIFY(!program.timer().isOn());
    }
};

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
