// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NetworkManagerMock.h"
#include "ProgramProcess.h"
#include "ScriptedPop3Server.h"
#include "TestWorld.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/prctl.h>

// The real program on an X display of the test's own, its icon in a real
// XEmbed tray (tint2), clicked with real pointer events (xdotool). The tray
// starts after the program, as it may at login. The program's mail server is
// a scripted one in this process, on a free port the program is told through
// KORVELLE_POP3_PORT; it keeps a check waiting by answering STAT late.
//
// The functions up to the StatusNotifier one run in order on one program:
// the icon appears, a single click, a double-click during a check, a
// double-click after it. The StatusNotifier one starts a program of its own.

using namespace std::chrono_literals;

namespace {

constexpr int kToolLimit = 10'000;
constexpr int kLimit = 20'000;
// The first check comes with the timer's first one-minute tick.
constexpr int kFirstCheckLimit = 120'000;
// Qt's double-click interval where the desktop sets none.
constexpr int kDoubleClickInterval = 400;
// Longer than a double-click and a key press take; the check cannot end
// before the busy box is closed anyway, as the box runs inside its wait.
constexpr std::chrono::milliseconds kStatDelay = 15s;

} // namespace

class tst_TrayXvfb : public QObject
{
    Q_OBJECT

private:
    // Runs an X tool on the test's display and returns its standard output.
    // `ok` says whether it ended in time with status 0.
    QString tool(const QString &program, const QStringList &arguments, bool *ok = nullptr)
    {
        return runOnDisplay(m_display, program, arguments, kToolLimit, ok);
    }

    QStringList windows(const QStringList &searchArguments)
    {
        return tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + searchArguments)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The program's windows with the given title that are on the screen.
    QStringList shownWindows(bool dialogs)
    {
        QStringList found;
        for (const QString &id : windows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                          QStringLiteral("^Quen Korvelle 3\\.0( - .*)?$")})) {
            const bool dialog = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id,
                                                               QStringLiteral("_NET_WM_WINDOW_TYPE")})
                                    .contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG"));
            if (dialog == dialogs)
                found.append(id);
        }
        return found;
    }
    QStringList busyBoxes() { return shownWindows(true); }
    QStringList settingsWindows() { return shownWindows(false); }

    // The program's window that the tray holds: one of its own whose parent
    // is not the root window.
    QString iconWindow()
    {
        for (const QString &id : windows({QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                          QStringLiteral("^quen-korvelle$")})) {
            static const QRegularExpression parentLine(QStringLiteral("Parent window id: (\\S+)(.*)"));
            const QRegularExpressionMatch parent = parentLine.match(
                tool(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), id}));
            if (parent.hasMatch() && !parent.captured(2).contains(QLatin1String("the root window")))
                return id;
        }
        return {};
    }

    bool click(int times)
    {
        const QString icon = iconWindow();
        if (icon.isEmpty())
            return false;
        QStringList arguments{QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                              QStringLiteral("8"), QStringLiteral("click")};
        if (times > 1)
            arguments << QStringLiteral("--repeat") << QString::number(times) << QStringLiteral("--delay")
                      << QStringLiteral("100");
        arguments << QStringLiteral("1");
        bool ok = false;
        tool(QStringLiteral("xdotool"), arguments, &ok);
        return ok;
    }

    QString programOutput() { return m_program->output(); }
    // Waits for the program to write `text`; false when it ends or time is up.
    bool programWrites(const QString &text, int limit = kLimit) { return m_program->waitFor(text, limit); }

    // What the program needs on this display; the caller adds its buses.
    QProcessEnvironment programEnvironment(const QString &runtimeFolder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        environment.insert(QStringLiteral("KORVELLE_POP3_PORT"), QString::number(m_server.port()));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvelle.tray.debug=true"));
        return environment;
    }

    static QString registeredItem(const QDBusConnection &bus)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = bus.call(get, QDBus::Block, kToolLimit);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList().value(0);
    }

    QString privateFolder(const QString &name)
    {
        const QString folder = m_dir.filePath(name);
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qWarning("cannot make %s", qPrintable(folder));
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());

        // Xvfb picks a free display and names it.
        dieWithTest(m_xvfb);
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("800x600x24")});
        QVERIFY2(m_xvfb.waitForStarted(kToolLimit), "Xvfb (Debian xvfb)");
        while (!m_xvfb.canReadLine())
            QVERIFY2(m_xvfb.waitForReadyRead(kLimit), qPrintable(m_xvfb.readAllStandardError()));
        m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine()).trimmed();
        // tint2 shows its tray only once the desktop count is known.
        bool set = false;
        tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS"),
                                       QStringLiteral("32c"), QStringLiteral("-set"),
                                       QStringLiteral("_NET_NUMBER_OF_DESKTOPS"), QStringLiteral("1")},
             &set);
        QVERIFY2(set, "xprop (Debian x11-utils)");

        m_server.setMessages({"From: a@example.org\r\nSubject: one\r\n", "From: b@example.org\r\nSubject: two\r\n"});
        m_server.script("STAT", ScriptedPop3Server::Reply::text("+OK 2 200\r\n").after(kStatDelay));

        ProgramSettingRecord settings = completeSettings();
        settings.Interval = QStringLiteral("1");
        settings.NoMessages = QStringLiteral("1");
        settings.SenderFilter = QStringLiteral("2"); // no list: counted, never paged
        storeValues(storedForm(settings));

        QProcessEnvironment environment = programEnvironment(privateFolder(QStringLiteral("run")));
        // No StatusNotifier watcher: the icon goes to the XEmbed tray.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        m_program = std::make_unique<ProgramProcess>(QStringLiteral(PROGRAM_FILE), environment);
        QVERIFY2(programWrites(QStringLiteral("Watching the mailbox")), qPrintable(programOutput()));
    }

    void cleanupTestCase()
    {
        m_program.reset();
        stop(m_tint2);
        stop(m_xvfb);
    }

    void iconAppearsWhenTheTrayStartsLater()
    {
        QVERIFY(programOutput().contains(QStringLiteral("No notification area is running")));
        QVERIFY(iconWindow().isEmpty());

        QFile config(m_dir.filePath(QStringLiteral("tint2rc")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("panel_items = S\n"
                     "panel_size = 100% 30\n"
                     "panel_position = bottom center horizontal\n"
                     "systray_padding = 4 4 4\n"
                     "systray_icon_size = 22\n");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_tint2.setProcessEnvironment(environment);
        m_tint2.setStandardOutputFile(QProcess::nullDevice());
        m_tint2.setStandardErrorFile(QProcess::nullDevice());
        dieWithTest(m_tint2);
        m_tint2.start(QStringLiteral("tint2"), {QStringLiteral("-c"), config.fileName()});
        QVERIFY2(m_tint2.waitForStarted(kToolLimit), "tint2 (Debian tint2)");

        QTRY_VERIFY_WITH_TIMEOUT(!iconWindow().isEmpty(), kLimit);
        const QString geometry = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), iconWindow()});
        QVERIFY2(geometry.contains(QLatin1String("Width: 22")), qPrintable(geometry));
        QVERIFY2(geometry.contains(QLatin1String("IsViewable")), qPrintable(geometry));
    }

    void singleClickDoesNothing()
    {
        QVERIFY(click(1));
        QVERIFY2(programWrites(QStringLiteral("korvelle.tray: Ignored Trigger")), qPrintable(programOutput()));
        // Had it been the first half of a double-click, the second would
        // have come by now.
        QTest::qWait(kDoubleClickInterval + 600);
        QVERIFY(!programOutput().contains(QStringLiteral("Acting on")));
        QVERIFY(settingsWindows().isEmpty());
        QVERIFY(busyBoxes().isEmpty());
    }

    void doubleClickDuringACheckShowsTheBusyBox()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(m_server.commands().contains("STAT"), qPrintable(programOutput()), kFirstCheckLimit);
        QVERIFY(click(2));
        QTRY_VERIFY2_WITH_TIMEOUT(busyBoxes().size() == 1, qPrintable(programOutput()), kLimit);
        QVERIFY(programWrites(QStringLiteral("Acting on DoubleClick")));
        QVERIFY(settingsWindows().isEmpty());

        const QString box = busyBoxes().value(0);
        bool pressed = false;
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), box, QStringLiteral("key"), QStringLiteral("Return")},
             &pressed);
        QVERIFY(pressed);
        QTRY_VERIFY_WITH_TIMEOUT(busyBoxes().isEmpty(), kLimit);

        // The check goes on to its end.
        QVERIFY2(programWrites(QStringLiteral("Mail check of 127.0.0.1: 2 messages (0 before)"),
                               int(kStatDelay.count()) + kLimit),
                 qPrintable(programOutput()));
        QCOMPARE(m_server.commands().count("QUIT"), 1);
        QVERIFY(settingsWindows().isEmpty());
    }

    void doubleClickAfterTheCheckShowsTheSettingsWindow()
    {
        QVERIFY(click(2));
        QTRY_VERIFY2_WITH_TIMEOUT(settingsWindows().size() == 1, qPrintable(programOutput()), kLimit);
        QVERIFY(busyBoxes().isEmpty());
        // Its caption tells the count of the check that was interrupted.
        const QString title = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), settingsWindows().value(0)});
        QCOMPARE(title.trimmed(), QStringLiteral("Quen Korvelle 3.0 - Your Mailbox has 2 mails"));
        QVERIFY(programWrites(QStringLiteral("Showing the settings window")));
    }

    // Where a StatusNotifier host runs, Qt makes the icon a StatusNotifier
    // item; the program must read the desktop as Qt does, or it would wait
    // for a DoubleClick that never comes. The watcher is the real one; the
    // host is this test, which activates the item as a host does when the
    // user clicks, twice in quick succession as some hosts do for a
    // double-click.
    void activationsFromAStatusNotifierHostActOnce()
    {
        NetworkManagerMock session; // only its bus is used
        QVERIFY2(session.startBus(), qPrintable(session.error()));
        QProcess watcher;
        dieWithTest(watcher);
        QProcessEnvironment watcherEnvironment = QProcessEnvironment::systemEnvironment();
        watcherEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.busAddress());
        watcher.setProcessEnvironment(watcherEnvironment);
        watcher.setProcessChannelMode(QProcess::ForwardedChannels);
        watcher.start(QStringLiteral("status-notifier-watcher"), {});
        QVERIFY2(watcher.waitForStarted(kToolLimit), "status-notifier-watcher (Debian haskell-status-notifier-item-utils)");
        const auto stopWatcher = qScopeGuard([&] { stop(watcher); });
        const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
        const QDBusConnection bus = session.bus();
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(watcherService).value(), kLimit);
        QDBusMessage registration =
            QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
                                           QStringLiteral("RegisterStatusNotifierHost"));
        registration << bus.baseService();
        QCOMPARE(bus.call(registration, QDBus::Block, kToolLimit).type(), QDBusMessage::ReplyMessage);

        QProcessEnvironment environment = programEnvironment(privateFolder(QStringLiteral("run-sni")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.busAddress());
        ProgramProcess program(QStringLiteral(PROGRAM_FILE), environment);
        QVERIFY2(program.waitFor(QStringLiteral("Watching the mailbox"), kLimit), qPrintable(program.output()));
        QVERIFY2(program.output().contains(QStringLiteral("Tray kind: StatusNotifier")), qPrintable(program.output()));

        // The item Qt registered with the watcher: "service" or "service/path".
        QString item;
        QTRY_VERIFY_WITH_TIMEOUT(!(item = registeredItem(bus)).isEmpty(), kLimit);
        const qsizetype slash = item.indexOf(QLatin1Char('/'));
        const QString service = slash < 0 ? item : item.left(slash);
        const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
        for (int i = 0; i < 2; ++i) {
            QDBusMessage activate = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                                                                   QStringLiteral("Activate"));
            activate << 0 << 0;
            QCOMPARE(bus.call(activate, QDBus::Block, kToolLimit).type(), QDBusMessage::ReplyMessage);
        }

        QVERIFY2(program.waitFor(QStringLiteral("Showing the settings window"), kLimit), qPrintable(program.output()));
        QVERIFY2(program.waitFor(QStringLiteral("Ignored a second activation"), kLimit), qPrintable(program.output()));
        QCOMPARE(program.output().count(QStringLiteral("Acting on Trigger")), 1);
        QCOMPARE(program.output().count(QStringLiteral("Showing the settings window")), 1);
    }

private:
    QTemporaryDir m_dir;
    TestHome m_home;
    ScriptedPop3Server m_server;
    QProcess m_xvfb;
    QProcess m_tint2;
    std::unique_ptr<ProgramProcess> m_program;
    QString m_display;
};

QTEST_GUILESS_MAIN(tst_TrayXvfb)
#include "tst_tray_xvfb.moc"
