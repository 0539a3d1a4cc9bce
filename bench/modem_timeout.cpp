// How much CPU the program burns while it waits the full 30 seconds for a
// modem that never answers. The wait should sleep: the goal is under 1% of
// one core. Prints one line per run.
//
//   bench_modem_timeout [runs]

#include "ModemPager.h"
#include "PtyModem.h"
#include "RecordingMessageBoxes.h"
#include "SharedValues.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1;

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    for (int run = 1; run <= runs; ++run) {
        PtyModem modem;
        if (!modem.isValid()) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(modem.errorString()));
            return 1;
        }
        modem.assignPort(1);
        modem.setReplies({PtyModem::Reply::silence()});

        SharedValues shared; // the program's own time limits: 30 s for the modem, 1 s pauses
        shared.ProgramSetting.COMPort = QStringLiteral("1");
        shared.ProgramSetting.PageSequence = QStringLiteral("ATDT5551234");
        shared.ProgramSetting.NoMessages = QStringLiteral("1");
        RecordingMessageBoxes boxes;
        ModemPager pager(shared, boxes);

        QElapsedTimer wall;
        const double cpuBefore = processCpuSeconds();
        wall.start();
        pager.SendPage();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = double(wall.elapsed()) / 1000.0;

        if (shared.ModemFailed != 1 || modem.received() != "AT\r") {
            std::fprintf(stderr, "run %d: the page did not time out as expected\n", run);
            return 1;
        }
        std::printf("run %d: %.2f s waited, %.1f ms CPU, %.3f%% of one core\n", run, seconds, cpu * 1000.0,
                    100.0 * cpu / seconds);
        std::fflush(stdout);
    }
    return 0;
}
