// Runs one mail-check cycle against a benchmark mailbox served by
// bench_mailbox: sender filter "2" with the list in
// $XDG_CONFIG_HOME/Quen Korvelle/Sender.dat, subject filter "1".
//
//   bench_mail_cycle server.json
//
// Checks that the cycle paged once and counted every message, then prints the
// cycle's own wall and CPU time as one JSON line. Exits 1 when the outcome is
// wrong.

#include "MailCheck.h"
#include "RecordingMessageBoxes.h"
#include "RecordingSeams.h"
#include "SharedValues.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_mail_cycle server.json\n");
        return 2;
    }
    QFile description(QString::fromLocal8Bit(argv[1]));
    if (!description.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_mail_cycle: cannot read %s\n", argv[1]);
        return 2;
    }
    const QJsonObject server = QJsonDocument::fromJson(description.readAll()).object();
    const int messages = server.value(QStringLiteral("messages")).toInt();

    SharedValues shared;
    auto &setting = shared.ProgramSetting;
    setting.EmailHost = server.value(QStringLiteral("host")).toString();
    setting.EmailUserID = server.value(QStringLiteral("user")).toString();
    setting.EmailPassword = server.value(QStringLiteral("password")).toString();
    setting.SenderFilter = QStringLiteral("2");
    setting.SubjectFilter = QStringLiteral("1");
    setting.COMPort = QStringLiteral("1");
    setting.PageSequence = QStringLiteral("ATDT5550100,,,,1234#");
    setting.Interval = QStringLiteral("5");
    setting.NoMessages = QStringLiteral("1");

    QStringList events;
    RecordingMessageBoxes boxes;
    RecordingWindow window(events);
    RecordingDialUp dialUp(events);
    RecordingPager pager(shared, events);
    MailCheck check(shared, boxes, window, dialUp, pager);
    check.setPort(quint16(server.value(QStringLiteral("port")).toInt()));

    QElapsedTimer wall;
    const double cpuStart = cpuSeconds();
    wall.start();
    check.CheckMailbox();
    const qint64 wallNs = wall.nsecsElapsed();
    const double cpu = cpuSeconds() - cpuStart;

    if (pager.pages != 1 || shared.LastMailCount != messages || shared.CheckBusy) {
        std::fprintf(stderr, "bench_mail_cycle: wrong outcome: %d pages, count %d of %d messages\n", pager.pages,
                     int(shared.LastMailCount), messages);
        return 1;
    }
    std::printf("{\"cycle_wall_s\": %.6f, \"cycle_cpu_s\": %.6f}\n", double(wallNs) / 1e9, cpu);
    return 0;
}
