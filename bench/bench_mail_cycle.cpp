// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Runs one mail-check cycle against a benchmark mailbox served by
// bench_mailbox: sender filter "2" with the list in
// $XDG_CONFIG_HOME/Quen Korvelle/Sender.dat, subject filter "1".
//
//   bench_mail_cycle server.json [--one-at-a-time]
//
// With --one-at-a-time the Pipelining setting is off: one TOP at a time even
// where the server offers PIPELINING.
//
// Each run is a first check (the server's unique ids of an earlier run are
// forgotten). Checks that the cycle paged once and counted every message, then prints the
// cycle's own wall and CPU time as one JSON line. Exits 1 when the outcome is
// wrong.

#include "CpuTime.h"
#include "MailCheck.h"
#include "Notice.h"
#include "RecordingSeams.h"
#include "SeenLedger.h"
#include "TestWorld.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool oneAtATime = argc == 3 && QByteArray(argv[2]) == "--one-at-a-time";
    if (argc != 2 && !oneAtATime) {
        std::fprintf(stderr, "usage: bench_mail_cycle server.json [--one-at-a-time]\n");
        return 2;
    }
    QFile description(QString::fromLocal8Bit(argv[1]));
    if (!description.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_mail_cycle: cannot read %s\n", argv[1]);
        return 2;
    }
    const QJsonObject server = QJsonDocument::fromJson(description.readAll()).object();
    const int messages = server.value(QStringLiteral("messages")).toInt();

    ProgramSettingRecord settings = completeSettings();
    settings.EmailHost = server.value(QStringLiteral("host")).toString();
    settings.EmailUserID = server.value(QStringLiteral("user")).toString();
    settings.EmailPassword = server.value(QStringLiteral("password")).toString();
    settings.SenderFilter = QStringLiteral("2");
    settings.NoMessages = QStringLiteral("1");
    settings.Pipelining = oneAtATime ? QStringLiteral("0") : QStringLiteral("1");
    const Timings timings;

    QStringList events;
    RecordingMessageBoxes boxes;
    BoxReporter reporter(boxes);
    RecordingDialUp dialUp(events);
    RecordingPager pager(events);
    // Every run times a first check: the messages an earlier run examined
    // in this settings folder are forgotten.
    QFile::remove(SeenLedger::defaultPath());
    MailCheck check(reporter, dialUp, pager, timings);
    check.setPort(quint16(server.value(QStringLiteral("port")).toInt()));

    QElapsedTimer wall;
    const double cpuStart = processCpuSeconds();
    wall.start();
    check.checkMailbox(settings, ModemPort{1, QStringLiteral("/dev/ttyS0")});
    const qint64 wallNs = wall.nsecsElapsed();
    const double cpu = processCpuSeconds() - cpuStart;

    if (pager.pages != 1 || check.lastMailCount() != messages || check.isBusy()) {
        std::fprintf(stderr, "bench_mail_cycle: wrong outcome: %d pages, count %d of %d messages\n", pager.pages,
                     int(check.lastMailCount()), messages);
        return 1;
    }
    std::printf("{\"cycle_wall_s\": %.6f, \"cycle_cpu_s\": %.6f}\n", double(wallNs) / 1e9, cpu);
    return 0;
}
