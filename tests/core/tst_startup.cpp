#include "Application.h"
#include "NotificationArea.h"
#include "Program.h"
#include "RecordingMessageBoxes.h"
#include "SettingsStore.h"
#include "SharedValues.h"
#include "TestHome.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtTest>

namespace {

// The notification area cannot exist offscreen; this records what the main
// window asks of it.
class RecordingTray final : public NotificationArea
{
public:
    void ShellTrayAdd() override { calls << QStringLiteral("add"); }
    void HookWindow() override { calls << QStringLiteral("hook"); }
    void ShellTrayDelete() override { calls << QStringLiteral("delete"); }
    void UnhookWindow() override { calls << QStringLiteral("unhook"); }
    QStringList calls;
};

class CountingCheck final : public MailChecker
{
public:
    void CheckMailbox() override { ++count; }
    int count = 0;
};

class ListedDialUp final : public DialUp
{
public:
    qint32 EnumConnections(QStringList &entries) override
    {
        entries = names;
        return result;
    }
    QString DialConnection() override { return {}; }
    void HangUp() override {}
    QStringList names;
    qint32 result = 0;
};

void storeValues(const QMap<QString, QString> &values)
{
    QDir().mkpath(SettingsStore::folderPath());
    QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
}

QMap<QString, QString> completeSettings()
{
    return {{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")},
            {QStringLiteral("EmailUserID"), QStringLiteral("pager")},
            {QStringLiteral("EmailPassword"), QStringLiteral("~~~~")}, // any stored form unscrambles
            {QStringLiteral("COMPort"), QStringLiteral("1")},
            {QStringLiteral("PageSequence"), QStringLiteral("ATDT5551234,,,,*1*,")}};
}

const QString kIncomplete = QStringLiteral("The Program Setting is not complete. Please check.");

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completeSettingsStartHiddenWithTheTimerOn()
    {
        TestHome home;
        storeValues(completeSettings());
        RecordingMessageBoxes boxes;
        Program program(&boxes);
        program.Main();

        frmKorvelle &window = program.mainWindow();
        QVERIFY(!window.isVisible());
        QVERIFY(window.Timer().isOn());
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Quen Korvelle 3.0"));
        QCOMPARE(program.shared().LastMailCount, 0);
        QCOMPARE(program.shared().ProgramPath, QCoreApplication::applicationFilePath());
        QCOMPARE(window.helpFile(), Application::folder() + QStringLiteral("/help/index.html"));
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
        TestHome home;
        auto values = completeSettings();
        values[emptied] = QString();
        values[QStringLiteral("NoMessages")] = noMessages;
        storeValues(values);

        RecordingMessageBoxes boxes;
        Program program(&boxes);
        bool shownWhileBoxOpen = true;
        boxes.onShow = [&](const RecordingMessageBoxes::Box &) {
            shownWhileBoxOpen = program.mainWindow().isVisible();
        };
        program.Main();

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, kIncomplete);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Quen Korvelle 3.0"));
        QCOMPARE(boxes.boxes.first().icon, BoxIcon::Exclamation);
        QVERIFY(!shownWhileBoxOpen); // the window comes after the box is closed
        QVERIFY(program.mainWindow().isVisible());
        QVERIFY(!program.mainWindow().Timer().isOn());
        QCOMPARE(program.shared().ProgramSetting.NoMessages, noMessages);
    }

    void emptyConnectionIsComplete()
    {
        TestHome home;
        auto values = completeSettings();
        values[QStringLiteral("Connection")] = QString();
        values[QStringLiteral("Interval")] = QString();
        storeValues(values);
        RecordingMessageBoxes boxes;
        Program program(&boxes);
        program.Main();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(program.mainWindow().Timer().isOn());
    }

    void failedLoadAtStartUpIsAlwaysShown()
    {
        // Until the stored NoMessages has been read, messages are on.
        TestHome home;
        auto values = completeSettings();
        values[QStringLiteral("EmailPassword")] = QStringLiteral("!");
        values[QStringLiteral("NoMessages")] = QStringLiteral("1");
        storeValues(values);
        RecordingMessageBoxes boxes;
        Program program(&boxes);
        program.Main();
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY(boxes.boxes.at(0).text.startsWith(QStringLiteral("5: ")));
        QCOMPARE(boxes.boxes.at(1).text, kIncomplete);
    }

    void entriesAreListedBeforeTheSettingsAreRead()
    {
        TestHome home;
        auto values = completeSettings();
        values[QStringLiteral("Connection")] = QStringLiteral("Second ISP");
        storeValues(values);
        SharedValues shared;
        RecordingMessageBoxes boxes;
        CountingCheck check;
        ListedDialUp dialUp;
        dialUp.names = {QStringLiteral("First ISP"), QStringLiteral("Second ISP"), QStringLiteral("Third")};
        RecordingTray tray;
        frmKorvelle window(shared, boxes, check, dialUp, tray);
        window.Form_Load();
        QComboBox *combo = window.controls().cboConnection;
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QStringLiteral("Third"));
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(shared.LastApiResult, 0);

        // A failed listing leaves the list empty and says nothing.
        SharedValues shared2;
        ListedDialUp failing;
        failing.names = {QStringLiteral("ignored")};
        failing.result = 1;
        frmKorvelle window2(shared2, boxes, check, failing, tray);
        window2.Form_Load();
        QCOMPARE(window2.controls().cboConnection->count(), 0);
        QCOMPARE(shared2.LastApiResult, 1);
        QVERIFY(boxes.boxes.isEmpty());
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
        TestHome home;
        SharedValues shared;
        RecordingMessageBoxes boxes;
        CountingCheck check;
        ListedDialUp dialUp;
        RecordingTray tray;
        frmKorvelle window(shared, boxes, check, dialUp, tray);
        QSignalSpy unloaded(&window, &frmKorvelle::unloaded);
        window.Form_Load();
        QCOMPARE(tray.calls, (QStringList{QStringLiteral("add"), QStringLiteral("hook")}));
        QVERIFY(window.isVisible()); // nothing stored yet, so the window is shown
        window.Timer().setOn(true);

        if (byMenu)
            window.controls().mnuFileExit->trigger();
        else
            window.close();

        QCOMPARE(tray.calls, (QStringList{QStringLiteral("add"), QStringLiteral("hook"), QStringLiteral("delete"),
                                          QStringLiteral("unhook")}));
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(window.isUnloaded());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.Timer().isOn());
    }
};

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
