// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "ProgramProcess.h"
#include "PtyGsmModem.h"
#include "ScriptedPop3Server.h"
#include "TestWorld.h"

#include <QTemporaryDir>

#include <memory>

#include <signal.h>

// The real program, started and ended again over one world: a temporary
// home with the settings stored as a test gives them, a runtime folder, a
// scripted mail server and a GSM modem on a pseudo-terminal, named in
// [Ports] for the stored COMPort (where one is stored). One run at a time.
//
//     RealProgramWorld w(PROGRAM_FILE, settings);
//     w.run();            // ... it pages ...
//     w.end(SIGKILL);     // a crash, a power cut
//     w.run(10 * 60);     // started again, ten minutes later
struct RealProgramWorld
{
    RealProgramWorld(QString file, const ProgramSettingRecord &stored) : programFile(std::move(file))
    {
        storeValues(storedForm(stored));
        if (!stored.COMPort.isEmpty())
            storeValues({{QStringLiteral("Ports/COM") + stored.COMPort, modem.devicePath()}});
    }
    ~RealProgramWorld() { program.reset(); }
    RealProgramWorld(const RealProgramWorld &) = delete;
    RealProgramWorld &operator=(const RealProgramWorld &) = delete;

    // Starts the program, checking every tick, its delivery policy's clock
    // `aheadSeconds` ahead of the system's.
    ProgramProcess &run(qint64 aheadSeconds = 0)
    {
        program.reset();
        program = std::make_unique<ProgramProcess>(
            programFile, testProgramEnvironment(server.port(), runtime.path(), 200, aheadSeconds));
        return *program;
    }

    // Sends `signalNumber` to the run and waits for it to end; true when it
    // ended as that signal ends it (SIGKILL outright, SIGTERM through its
    // event loop with status 0). What it wrote is kept in lastOutput.
    bool end(int signalNumber)
    {
        if (!program)
            return false;
        QProcess &process = program->process();
        const bool sent = ::kill(pid_t(process.processId()), signalNumber) == 0;
        const bool ended = process.waitForFinished(10'000);
        lastOutput = program->output();
        const bool asSignalEnds = signalNumber == SIGKILL
            ? process.exitStatus() == QProcess::CrashExit
            : process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        program.reset();
        return sent && ended && asSignalEnds;
    }

    TestHome home;
    QTemporaryDir runtime;
    ScriptedPop3Server server;
    PtyGsmModem modem;
    QString programFile;
    std::unique_ptr<ProgramProcess> program;
    QString lastOutput;
};
