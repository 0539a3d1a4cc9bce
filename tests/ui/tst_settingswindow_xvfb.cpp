// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ProgramProcess.h"
#include "TestWorld.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/prctl.h>

// The real program's settings window under a real EWMH window manager
// (openbox) on an X display of the test's own: a normal window that the
// window manager lists (what Alt+Tab offers) but the taskbar leaves out, and
// that another start, launched with a start-up id, brings to the front over
// another program's window.
//
// The functions run in order on one running copy.

namespace {

constexpr int kToolLimit = 10'000;
constexpr int kLimit = 20'000;

// The window ids in an xprop line of windows ("... # 0x400007, 0x600003").
QList<quint32> windowIds(const QString &xpropLine)
{
    QList<quint32> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch &match : hex.globalMatch(xpropLine))
        ids.append(match.captured().toUInt(nullptr, 16));
    return ids;
}

} // namespace

class tst_SettingsWindowXvfb : public QObject
{
    Q_OBJECT

private:
    QProcessEnvironment displayEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        return environment;
    }

    // Runs an X tool on the test's display and returns its standard output.
    QString tool(const QString &program, const QStringList &arguments, bool *ok = nullptr)
    {
        return runOnDisplay(m_display, program, arguments, kToolLimit, ok);
    }

    QString property(quint32 window, const char *name)
    {
        return tool(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
    }
    QString rootProperty(const char *name)
    {
        return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)});
    }
    quint32 activeWindow() { return windowIds(rootProperty("_NET_ACTIVE_WINDOW")).value(0); }

    // The settings window while it is on the screen, else 0.
    quint32 settingsWindow()
    {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("^Quen Korvelle 3\\.0")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .value(0)
            .toUInt();
    }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = displayEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        return environment;
    }

    // Another start, launched as a launcher does with startup notification;
    // it hands the request over and ends.
    void startAgain(const QByteArray &startupId)
    {
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));
        ProgramProcess second(QStringLiteral(PROGRAM_FILE), environment);
        QVERIFY2(second.process().waitForFinished(kLimit), qPrintable(second.output()));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(m_program->waitFor(QStringLiteral("with the activation token ") + QString::fromLatin1(startupId),
                                    kLimit),
                 qPrintable(m_program->output()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_runtime = m_dir.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(m_runtime));
        QVERIFY(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        dieWithTest(m_xvfb);
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("800x600x24")});
        QVERIFY2(m_xvfb.waitForStarted(kToolLimit), "Xvfb (Debian xvfb)");
        while (!m_xvfb.canReadLine())
            QVERIFY2(m_xvfb.waitForReadyRead(kLimit), qPrintable(m_xvfb.readAllStandardError()));
        m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine()).trimmed();

        // openbox with its packaged configuration, its own files in the test's folder.
        QProcessEnvironment wm = displayEnvironment();
        wm.insert(QStringLiteral("HOME"), m_dir.path());
        wm.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        m_openbox.setProcessEnvironment(wm);
        m_openbox.setStandardOutputFile(QProcess::nullDevice());
        m_openbox.setStandardErrorFile(QProcess::nullDevice());
        dieWithTest(m_openbox);
        m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(m_openbox.waitForStarted(kToolLimit), "openbox (Debian openbox)");
        QTRY_VERIFY_WITH_TIMEOUT(rootProperty("_NET_SUPPORTING_WM_CHECK").contains(QLatin1String("window id")), kLimit);

        storeValues(storedForm(completeSettings())); // complete: the program starts hidden
        m_program = std::make_unique<ProgramProcess>(QStringLiteral(PROGRAM_FILE), programEnvironment());
        QVERIFY2(m_program->waitFor(QStringLiteral("Watching the mailbox"), kLimit), qPrintable(m_program->output()));
        QCOMPARE(settingsWindow(), 0u);
    }

    void cleanupTestCase()
    {
        m_program.reset();
        stop(m_other);
        stop(m_openbox);
        stop(m_xvfb);
    }

    // Shown by another start: listed by the window manager, as Alt+Tab
    // needs, kept off the taskbar, and carrying the start-up id.
    void reachableButOffTheTaskbar()
    {
        startAgain("korvelle-first_TIME1000");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(settingsWindow() != 0, kLimit);
        const quint32 window = settingsWindow();
        QTRY_VERIFY_WITH_TIMEOUT(windowIds(rootProperty("_NET_CLIENT_LIST")).contains(window), kLimit);
        const QString type = property(window, "_NET_WM_WINDOW_TYPE");
        QVERIFY2(type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")), qPrintable(type));
        QVERIFY2(!type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_UTILITY")), qPrintable(type));
        QTRY_VERIFY2_WITH_TIMEOUT(property(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")),
                                  qPrintable(property(window, "_NET_WM_STATE")), kLimit);
        QCOMPARE(property(window, "_NET_STARTUP_ID").trimmed(),
                 QStringLiteral("_NET_STARTUP_ID(UTF8_STRING) = \"korvelle-first_TIME1000\""));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, kLimit);
    }

    // Covered by another program's window, the settings window comes back
    // to the front with the next start's id.
    void anotherStartBringsItBackToTheFront()
    {
        const quint32 window = settingsWindow();
        QVERIFY(window != 0);
        m_other.setProcessEnvironment(displayEnvironment());
        dieWithTest(m_other);
        m_other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("covering"),
                                                   QStringLiteral("A window in front")});
        QVERIFY2(m_other.waitForStarted(kToolLimit), "xmessage (Debian x11-utils)");
        QTRY_VERIFY_WITH_TIMEOUT(activeWindow() != 0 && activeWindow() != window, kLimit);

        startAgain("korvelle-second_TIME2000");
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, kLimit);
        QCOMPARE(property(window, "_NET_STARTUP_ID").trimmed(),
                 QStringLiteral("_NET_STARTUP_ID(UTF8_STRING) = \"korvelle-second_TIME2000\""));
        QVERIFY(property(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")));
        QVERIFY(m_program->output().contains(QStringLiteral("Bringing the settings window to the front")));
    }

    // The window manager forgets a hidden window's states; shown again, the
    // window is still off the taskbar.
    void shownAgainItStaysOffTheTaskbar()
    {
        quint32 window = settingsWindow();
        QVERIFY(window != 0);
        // Cancel, the second button from the right at the bottom.
        const QString geometry = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                  QStringLiteral("--shell"), QString::number(window)});
        static const QRegularExpression size(QStringLiteral("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)"));
        const QRegularExpressionMatch match = size.match(geometry);
        QVERIFY2(match.hasMatch(), qPrintable(geometry));
        bool clicked = false;
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
              QString::number(match.captured(1).toInt() - 136), QString::number(match.captured(2).toInt() - 21),
              QStringLiteral("click"), QStringLiteral("1")},
             &clicked);
        QVERIFY(clicked);
        QTRY_COMPARE_WITH_TIMEOUT(settingsWindow(), 0u, kLimit);

        startAgain("korvelle-third_TIME3000");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT((window = settingsWindow()) != 0, kLimit);
        QTRY_VERIFY_WITH_TIMEOUT(windowIds(rootProperty("_NET_CLIENT_LIST")).contains(window), kLimit);
        QVERIFY2(property(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")),
                 qPrintable(property(window, "_NET_WM_STATE")));
    }

private:
    QTemporaryDir m_dir;
    TestHome m_home;
    QString m_runtime;
    QProcess m_xvfb;
    QProcess m_openbox;
    QProcess m_other;
    std::unique_ptr<ProgramProcess> m_program;
    QString m_display;
};

QTEST_GUILESS_MAIN(tst_SettingsWindowXvfb)
#include "tst_settingswindow_xvfb.moc"
