// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckTimer.h"
#include "MailCheck.h"
#include "NetworkManagerMock.h"
#include "ProgramWorld.h"
#include "ScriptedPop3Server.h"
#include "TrayIcon.h"
#include "frmKorvelle.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <utility>

#include <signal.h>
#include <sys/prctl.h>

// The icon offscreen, where no tray exists: the activations a tray would
// report are emitted on the QSystemTrayIcon itself.

using namespace std::chrono_literals;
using Reply = ScriptedPop3Server::Reply;

// Plays tray activations on the QSystemTrayIcon inside a TrayIcon and checks what the TrayIcon,
// and a whole Program behind it, make of them. A script such as "T D" goes through play(), the
// hooked TrayIcon turns it into doubleClicked, and the Program answers by showing its window or,
// during a mail check, a busy box. Most cases run for both tray kinds, since the same double-click
// reaches the program differently on each. Choosing the kind is tested apart, against a private
// session bus with a real watcher.
Q_DECLARE_METATYPE(TrayKind)

namespace {

const QString kCaption = QStringLiteral("Quen Korvelle 3.0");
const QString kBusy = QStringLiteral("System busy - Checking Mailbox.\r\nPlease try again later.");
constexpr int kInterval = 200; // ms; the double-click interval the tests set

// Plays what the tray reports: "T" Trigger, "D" DoubleClick, "C" Context,
// "M" MiddleClick, "~" a pause longer than the double-click interval.
void play(TrayIcon &tray, const QString &script)
{
    // Steps are parted by spaces. Whatever is not "~", "T", "D" or "C" is sent as MiddleClick, so
    // a mistyped step is not reported.
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("~")) {
            // Waits 200 + 100 = 300 ms with the event loop running, so the next step falls outside
            // the interval and pending events are handled meanwhile.
            QTest::qWait(kInterval + 100);
            continue;
        }
        const QSystemTrayIcon::ActivationReason reason = step == QLatin1String("T")   ? QSystemTrayIcon::Trigger
                                                         : step == QLatin1String("D") ? QSystemTrayIcon::DoubleClick
                                                         : step == QLatin1String("C") ? QSystemTrayIcon::Context
                                                                                      : QSystemTrayIcon::MiddleClick;
        // Steps without a "~" between them follow at once, well within the interval. The icon must
        // exist here, as tray.icon() is used unchecked.
        Q_EMIT tray.icon()->activated(reason);
    }
}

// Both kinds of tray, with the names of their rows.
constexpr std::pair<TrayKind, const char *> kTrayKinds[] = {{TrayKind::XEmbed, "XEmbed"},
                                                            {TrayKind::StatusNotifier, "StatusNotifier"}};

// A table of one row for each kind of tray.
void eachTrayKind()
{
    QTest::addColumn<TrayKind>("kind");
    for (const auto &[kind, name] : kTrayKinds)
        QTest::addRow("%s", name) << kind;
}

// The double-click a user makes on this kind of tray, as the tray reports it.
QString doubleClickOn(TrayKind kind)
{
    // XEmbed needs the Trigger and the DoubleClick that follows it; for StatusNotifier one Trigger
    // already counts as the double-click.
    return kind == TrayKind::XEmbed ? QStringLiteral("T D") : QStringLiteral("T");
}

// Whether an image has any pixel that is not fully transparent.
bool drawn(const QImage &image)
{
    // Stops at the first visible pixel; an empty image has none and gives false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

class tst_Tray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set once before the tests and for the whole application; the pause in play() is measured
    // against this value.
    void initTestCase() { QApplication::setDoubleClickInterval(kInterval); }

    void iconIsDrawnAtTraySizes()
    {
        const QIcon icon = programIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 22, 32}) {
            const QImage image = icon.pixmap(size).toImage();
            // QIcon may hand back a smaller pixmap than asked for, so the exact size is checked
            // before the pixels.
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY2(drawn(image), qPrintable(QString::number(size)));
        }
        TrayIcon tray(TrayKind::XEmbed);
        QCOMPARE(tray.icon()->toolTip(), kCaption);
        QVERIFY(!tray.icon()->contextMenu());
        QCOMPARE(tray.icon()->icon().pixmap(22).toImage(), icon.pixmap(22).toImage());
    }

    void activationsBecomeDoubleClicks_data()
    {
        // The column names must match those the test fetches, and each row ends with the number of
        // doubleClicked signals expected.
        QTest::addColumn<TrayKind>("kind");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("doubleClicks");
        const TrayKind x = TrayKind::XEmbed;
        QTest::newRow("XEmbed: single click") << x << "T" << 0;
        QTest::newRow("XEmbed: double-click") << x << "T D" << 1;
        QTest::newRow("XEmbed: two double-clicks") << x << "T D ~ T D" << 2;
        QTest::newRow("XEmbed: two single clicks apart") << x << "T ~ T" << 0;
        QTest::newRow("XEmbed: right and middle button") << x << "C M" << 0;
        const TrayKind s = TrayKind::StatusNotifier;
        QTest::newRow("StatusNotifier: activation") << s << "T" << 1;
        QTest::newRow("StatusNotifier: two within the interval") << s << "T T" << 1;
        // The interval swallows every repeat, not every second one: letting the third through
        // would give 2 here.
        QTest::newRow("StatusNotifier: three within the interval") << s << "T T T" << 1;
        QTest::newRow("StatusNotifier: two far apart") << s << "T ~ T" << 2;
        // The host sends none; should one come, the activation beside it has acted.
        QTest::newRow("StatusNotifier: DoubleClick") << s << "D" << 0;
        // Only the "T" counts. If the "D" counted as well, the result would be 2.
        QTest::newRow("StatusNotifier: activation and DoubleClick") << s << "T D" << 1;
        QTest::newRow("StatusNotifier: context menu and middle button") << s << "C M" << 0;
    }

    void activationsBecomeDoubleClicks()
    {
        QFETCH(TrayKind, kind);
        QFETCH(QString, script);
        QFETCH(int, doubleClicks);
        TrayIcon tray(kind);
        // The spy is in place before the icon is added and hooked, so no signal can go by
        // uncounted.
        QSignalSpy spy(&tray, &NotificationArea::doubleClicked);
        tray.ShellTrayAdd();
        tray.HookWindow();
        play(tray, script);
        QCOMPARE(spy.count(), doubleClicks);
    }

    void onlyAHookedIconAnswers()
    {
        TrayIcon tray(TrayKind::XEmbed);
        QSignalSpy spy(&tray, &NotificationArea::doubleClicked);
        // Not hooked yet, so even a full double-click gives nothing. The spy is never cleared: the
        // counts below are running totals.
        play(tray, QStringLiteral("T D"));
        QCOMPARE(spy.count(), 0);
        tray.HookWindow();
        tray.HookWindow(); // hooked once, however often asked
        play(tray, QStringLiteral("T D"));
        // A second connection from the repeated HookWindow() would make this 2.
        QCOMPARE(spy.count(), 1);
        tray.UnhookWindow();
        play(tray, QStringLiteral("T D"));
        // Still the 1 from before: one UnhookWindow() is enough, though HookWindow() was called
        // twice.
        QCOMPARE(spy.count(), 1);
    }

    // Qt speaks StatusNotifier only where a watcher runs and a host has
    // registered with it; the program's reading of the bus must agree.
    void trayKindFollowsTheSessionBus()
    {
        NetworkManagerMock privateBus; // only its bus is used
        QVERIFY2(privateBus.startBus(), qPrintable(privateBus.error()));
        const QDBusConnection bus = privateBus.bus();
        // A bus without a watcher gives XEmbed, the kind used whenever StatusNotifier is not fully
        // there.
        QCOMPARE(trayKindOn(bus), TrayKind::XEmbed);

        QProcess watcher;
        // Runs in the child before the watcher is executed: the kernel then ends the watcher if
        // the test dies without reaching its cleanup.
        watcher.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Puts the watcher on the private bus; with the inherited address it would join the user's
        // own session.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBus.busAddress());
        watcher.setProcessEnvironment(environment);
        watcher.setProcessChannelMode(QProcess::ForwardedChannels);
        watcher.start(QStringLiteral("status-notifier-watcher"), {});
        QVERIFY2(watcher.waitForStarted(10'000), "status-notifier-watcher (Debian haskell-status-notifier-item-utils)");
        // A failed QVERIFY or QCOMPARE returns from the function at once, so stopping the watcher
        // is tied to leaving the scope.
        const auto stopWatcher = qScopeGuard([&] {
            watcher.terminate();
            if (!watcher.waitForFinished(5'000))
                watcher.kill();
        });
        // A started process has not yet taken its name on the bus, so the name is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(
            bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value(), 10'000);
        QCOMPARE(trayKindOn(bus), TrayKind::XEmbed); // a watcher, but no host

        // A host is whoever registers as one; here a connection of the test's own.
        const QString hostName = QStringLiteral("host-of-tst-tray");
        {
            // Lives in a block of its own because disconnectFromBus() closes the connection only
            // once no QDBusConnection object refers to it any more.
            QDBusConnection host = QDBusConnection::connectToBus(privateBus.busAddress(), hostName);
            QVERIFY(host.isConnected());
            QDBusMessage registration = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisterStatusNotifierHost"));
            registration << host.baseService();
            QCOMPARE(host.call(registration, QDBus::Block, 10'000).type(), QDBusMessage::ReplyMessage);
            QCOMPARE(trayKindOn(bus), TrayKind::StatusNotifier);
        }

        // The host goes away; the watcher forgets it.
        QDBusConnection::disconnectFromBus(hostName);
        // The watcher hears of the lost host through the bus, some time after the disconnect,
        // hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(trayKindOn(bus), TrayKind::XEmbed, 10'000);
    }

    // Offscreen there is no XEmbed tray, and here no StatusNotifier watcher:
    // the program's own icon waits for a tray, and Qt is not asked for one.
    void programsOwnIconWaitsWhereNoTrayCanShowIt()
    {
        ProgramWorld w({.recordDialUp = false, .main = false});
        Program &program = *w.program;
        auto *tray = qobject_cast<TrayIcon *>(&program.notificationArea());
        QVERIFY(tray);
        program.Form_Load();
        QVERIFY(!tray->icon());
        program.mainWindow().close();
        QVERIFY(program.mainWindow().isUnloaded());
        QVERIFY(!tray->icon());
    }

    void programHasItsIconFromLoadToUnload_data() { eachTrayKind(); }

    void programHasItsIconFromLoadToUnload()
    {
        QFETCH(TrayKind, kind);
        TrayIcon tray(kind);
        ProgramWorld w({.tray = &tray, .recordDialUp = false, .main = false});
        Program &program = *w.program;
        QVERIFY(!tray.icon()->isVisible());
        program.Form_Load(); // nothing stored: the window shows
        QVERIFY(tray.icon()->isVisible());
        QCOMPARE(tray.icon()->toolTip(), kCaption);
        program.mainWindow().close();
        QVERIFY(program.mainWindow().isUnloaded());
        QVERIFY(!tray.icon()->isVisible());
        // Unhooked: the icon no longer reaches the program.
        QSignalSpy asked(&tray, &NotificationArea::doubleClicked);
        play(tray, doubleClickOn(kind));
        QCOMPARE(asked.count(), 0);
    }

    void doubleClickWhileIdleShowsTheWindow_data() { eachTrayKind(); }

    void doubleClickWhileIdleShowsTheWindow()
    {
        QFETCH(TrayKind, kind);
        TrayIcon tray(kind);
        ProgramWorld w({.stored = completeSettings(), .tray = &tray, .recordDialUp = false});
        Program &program = *w.program;
        QVERIFY(!program.mainWindow().isVisible());
        QVERIFY(program.timer().isOn());

        play(tray, doubleClickOn(kind));

        QVERIFY(program.mainWindow().isVisible());
        QVERIFY(!program.timer().isOn());
        QVERIFY(w.boxes.boxes.isEmpty());
    }

    void doubleClickDuringACheckShowsTheBusyBox_data()
    {
        QTest::addColumn<TrayKind>("kind");
        QTest::addColumn<QString>("noMessages");
        for (const auto &[kind, name] : kTrayKinds) {
            QTest::addRow("%s", name) << kind << "0";
            QTest::addRow("%s, unattended", name) << kind << "1";
        }
    }

    void doubleClickDuringACheckShowsTheBusyBox()
    {
        QFETCH(TrayKind, kind);
        QFETCH(QString, noMessages);
        ScriptedPop3Server server;
        server.setMessages({"From: a@example.org\r\nSubject: one\r\n", "From: b@example.org\r\nSubject: two\r\n"});
        server.script("STAT", Reply::text("+OK 2 200\r\n").after(300ms));
        ProgramSettingRecord stored = completeSettings();
        stored.NoMessages = noMessages;
        stored.SenderFilter = QStringLiteral("2"); // no list: counted, not paged
        TrayIcon tray(kind);
        ProgramWorld w({.stored = stored, .mailPort = server.port(), .tray = &tray, .recordDialUp = false});
        Program &program = *w.program;
        QVERIFY(program.timer().isOn());

        // The double-click comes in while the check waits for the server.
        bool busyAtBox = false;
        bool windowAtBox = true;
        bool timerAtBox = false;
        w.boxes.onShow = [&](const RecordingMessageBoxes::Box &) {
            busyAtBox = program.mailCheck().isBusy();
            windowAtBox = program.mainWindow().isVisible();
            timerAtBox = program.timer().isOn();
        };
        connect(&program.mailCheck(), &MailCheck::busyChanged, &tray, [&](bool busy) {
            if (busy)
                QMetaObject::invokeMethod(&tray, [&] { play(tray, doubleClickOn(kind)); }, Qt::QueuedConnection);
        });
        QSignalSpy captions(&program.mailCheck(), &MailCheck::captionChanged);

        program.CheckMailbox();

        QCOMPARE(w.boxes.boxes.size(), 1);
        const RecordingMessageBoxes::Box box = w.boxes.boxes.first();
        QCOMPARE(box.text, kBusy);
        QCOMPARE(box.title, kCaption);
        QCOMPARE(box.icon, BoxIcon::Information);
        QVERIFY(busyAtBox);
        QVERIFY(!windowAtBox);
        QVERIFY(timerAtBox);
        // The check went on to its end (new messages: CAPA asks what the
        // server offers before their headers are read).
        QCOMPARE(server.commands(), (QList<QByteArray>{"USER joe", "PASS secret", "STAT", "UIDL", "CAPA", "QUIT"}));
        QCOMPARE(program.mailCheck().lastMailCount(), 2);
        QCOMPARE(captions.count(), 1);
        QVERIFY(!program.mailCheck().isBusy());
        QVERIFY(!program.mainWindow().isVisible());
        QVERIFY(program.timer().isOn());
        QCOMPARE(tray.icon()->toolTip(), kCaption);
    }
};

// Provides the QApplication that the tray icon and the windows need.
QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"
