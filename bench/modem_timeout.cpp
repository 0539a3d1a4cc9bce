// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// How much CPU the program burns while it waits the full 30 seconds for a
// modem that never answers. The wait should sleep: the goal is under 1% of
// one core. Prints one line per run.
//
//   bench_modem_timeout [runs]

#include "CpuTime.h"
#include "ModemPager.h"
#include "PtyModem.h"
#include "Timings.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1;

    for (int run = 1; run <= runs; ++run) {
        PtyModem modem;
        if (!modem.isValid()) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(modem.errorString()));
            return 1;
        }
        modem.setReplies({PtyModem::Reply::silence()});

        const Timings timings; // the program's own time limits: 30 s for the modem, 1 s pauses
        ModemPager pager(timings);

        QElapsedTimer wall;
        const double cpuBefore = processCpuSeconds();
        wall.start();
        const PageOutcome outcome = pager.sendPage(QStringLiteral("ATDT5551234"), ModemPort{1, modem.devicePath()});
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = double(wall.elapsed()) / 1000.0;

        if (outcome.result != PageOutcome::Result::NoAnswer || modem.received() != "AT\r") {
            std::fprintf(stderr, "run %d: the page did not time out as expected\n", run);
            return 1;
        }
        std::printf("run %d: %.2f s waited, %.1f ms CPU, %.3f%% of one core\n", run, seconds, cpu * 1000.0,
                    100.0 * cpu / seconds);
        std::fflush(stdout);
    }
    return 0;
}
