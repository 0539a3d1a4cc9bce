// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Clock.h"
#include "DesktopWindow.h"
#include "EndOnSignals.h"
#include "Program.h"
#include "SingleInstance.h"
#include "TrayIcon.h"
#include "Wait.h"
#include "frmKorvelle.h"

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    // What this start was launched with, for a running copy to come to the
    // front with; Qt takes the start-up id out of the environment.
    const QByteArray xdgActivationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quen Korvelle"));
    QApplication::setWindowIcon(programIcon());
    // The program lives hidden; it ends when its main window unloads.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.start(std::chrono::milliseconds(10'000), launchToken(xdgActivationToken, startupId))) {
    case SingleInstance::Start::First:
        break;
    case SingleInstance::Start::Handed:
        return 0;
    case SingleInstance::Start::NoAnswer:
        return 1;
    }

    ProgramSeams seams;
    // Only tests set this: it points the program at a mail server of their
    // own on a free port, as 110 is rarely free on a test machine.
    bool portGiven = false;
    const int port = qEnvironmentVariableIntValue("KORVELLE_POP3_PORT", &portGiven);
    if (portGiven && port > 0 && port <= 65535)
        seams.mailPort = quint16(port);
    // Only tests set this too: a minute of the interval lasts this many
    // milliseconds, so that a test sees timed checks without waiting minutes.
    bool tickGiven = false;
    const int tick = qEnvironmentVariableIntValue("KORVELLE_CHECK_TICK_MS", &tickGiven);
    if (tickGiven && tick > 0)
        seams.timings.checkTick = std::chrono::milliseconds(tick);
    // And this: the delivery policy's time runs this many seconds ahead of
    // the system's, so that a test sees the repeats and limits of an earlier
    // run come due without waiting for them.
    bool aheadGiven = false;
    const int ahead = qEnvironmentVariableIntValue("KORVELLE_CLOCK_AHEAD_SECONDS", &aheadGiven);
    const SystemClock clock(aheadGiven && ahead > 0 ? ahead : 0);
    seams.clock = &clock;

    Program program(seams);
    // Another start is answered as a double-click on the icon would be.
    QObject::connect(&instance, &SingleInstance::showRequested, &program, &Program::anotherStart);
    QObject::connect(&program.mainWindow(), &frmKorvelle::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // A logout or a shutdown ends the program as its own Exit does.
    EndOnSignals endOnSignals;
    QObject::connect(&endOnSignals, &EndOnSignals::endRequested, &app, &endOnSignal);
    program.Main();
    // Started hidden, the program shows no window that would end the
    // launcher's feedback for this start.
    if (!program.mainWindow().isVisible())
        endLaunchFeedback(startupId);
    // A signal taken while Main waited (for the keyring, say) comes before the loop.
    if (program.mainWindow().isUnloaded() || waitsEnded())
        return 0;
    return app.exec();
}
