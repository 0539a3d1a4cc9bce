// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <sys/prctl.h>

// A child that ends with the test process at the latest, whatever ends it.
inline void dieWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks a child to end, and ends it when it does not within five seconds.
inline void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5'000)) {
        process.kill();
        process.waitForFinished(5'000);
    }
}

// Runs a tool on the X display `display` and returns its standard output;
// `ok` says whether it ended within `limitMs` with status 0.
inline QString runOnDisplay(const QString &display, const QString &program, const QStringList &arguments,
                            int limitMs, bool *ok = nullptr)
{
    if (ok)
        *ok = false;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(limitMs)) {
        qWarning("%s did not end in time", qPrintable(program));
        stop(process);
        return {};
    }
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What the real program runs with under a test: the offscreen platform, its
// single-instance socket in `runtimeFolder`, the mail server on `pop3Port`,
// a minute of the interval `tickMs` long, and the delivery policy's clock
// `aheadSeconds` ahead of the system's (as though the program had been
// stopped that long since its last run).
inline QProcessEnvironment testProgramEnvironment(quint16 pop3Port, const QString &runtimeFolder, int tickMs = 200,
                                                  qint64 aheadSeconds = 0)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.insert(QStringLiteral("KORVELLE_POP3_PORT"), QString::number(pop3Port));
    environment.insert(QStringLiteral("KORVELLE_CHECK_TICK_MS"), QString::number(tickMs));
    environment.insert(QStringLiteral("KORVELLE_CLOCK_AHEAD_SECONDS"), QString::number(aheadSeconds));
    return environment;
}

// The real program run as a child of the test, with what it writes to
// standard output and standard error kept together. It ends with the test
// process at the latest.
class ProgramProcess final
{
public:
    ProgramProcess(const QString &programFile, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        dieWithTest(m_process);
        m_process.start(programFile, {});
    }
    ~ProgramProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT); // in case a test stopped it
        m_process.terminate();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished(10'000);
    }
    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    // Waits until the program has written `text`; false when it ends first
    // or `limitMs` passes.
    bool waitFor(const QString &text, int limitMs)
    {
        const QDeadlineTimer deadline(limitMs);
        while (!output().contains(text)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return true;
    }

    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_output;
};
