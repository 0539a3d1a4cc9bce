// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Serves a benchmark mailbox from a private Dovecot until its standard input
// closes.
//
// The mailbox holds N new messages; only the last one's sender is in the
// sender lists written beside it (each list has its one matching entry last,
// after entries that match no sender), so a check with sender filter "2"
// examines every message and pages for the last.
//
//   bench_mailbox --messages N --entries E[,E...] --folder DIR
//
// writes DIR/server.json (host, port, user, password, messages) and, for each
// E, DIR/entries-E/Quen Korvelle/Sender.dat, so that XDG_CONFIG_HOME=DIR/entries-E
// gives the program that list. Prints "ready" once the server greets.

#include "DovecotServer.h"
#include "TestMessage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <iostream>
#include <limits>

namespace {

QByteArray ordinaryMessage(int n)
{
    return TestMessage()
        .line("Return-Path: <customer" + QByteArray::number(n) + "@shop.example>")
        .line("Received: from mx.shop.example by mail.example.org; Mon, 2 Jun 2025 08:00:00 +0000")
        .line("Date: Mon, 2 Jun 2025 08:00:00 +0000")
        .from(QStringLiteral("Customer %1 <customer%1@shop-%2.example>").arg(n, 5, 10, QLatin1Char('0')).arg(n % 97))
        .header("To", QStringLiteral("Support <support@example.org>"))
        .subject(QStringLiteral("Order %1 has shipped").arg(n))
        .line("Message-ID: <order" + QByteArray::number(n) + "@shop.example>")
        .line("MIME-Version: 1.0")
        .line("Content-Type: text/plain; charset=UTF-8")
        .body("Your order is on its way.\r\n")
        .bytes();
}

QByteArray pagingMessage()
{
    return TestMessage()
        .line("Date: Mon, 2 Jun 2025 09:00:00 +0000")
        .from(QStringLiteral("Night Operator <oncall@pager-duty.example.org>"))
        .header("To", QStringLiteral("Support <support@example.org>"))
        .subject(QStringLiteral("Disk full on db1"))
        .line("Message-ID: <alert1@pager-duty.example.org>")
        .body("/var is at 100 %.\r\n")
        .bytes();
}

// E entries: E - 1 that match no sender of the mailbox, then the one that
// matches the last message.
QByteArray senderList(int entries)
{
    QByteArray text;
    for (int i = 1; i < entries; ++i)
        text += "member" + QByteArray::number(i).rightJustified(5, '0') + "@lists-" + QByteArray::number(i % 13)
            + ".example.net\n";
    text += "oncall@pager-duty.example.org\n";
    return text;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a benchmark mailbox from a private Dovecot."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("messages"), QStringLiteral("Number of new messages."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("entries"), QStringLiteral("Sizes of the sender lists."), QStringLiteral("E,...")});
    parser.addOption({QStringLiteral("folder"), QStringLiteral("Where to write the lists."), QStringLiteral("DIR")});
    parser.process(app);

    const int messages = parser.value(QStringLiteral("messages")).toInt();
    const QString folder = parser.value(QStringLiteral("folder"));
    if (messages < 1 || folder.isEmpty()) {
        std::fprintf(stderr, "bench_mailbox: --messages N (N >= 1) and --folder DIR are needed\n");
        return 2;
    }

    for (const QString &e : parser.value(QStringLiteral("entries")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int entries = e.toInt();
        if (entries < 1 || !writeFile(folder + QStringLiteral("/entries-%1/Quen Korvelle/Sender.dat").arg(entries),
                                      senderList(entries))) {
            std::fprintf(stderr, "bench_mailbox: cannot write the list of %s entries\n", qPrintable(e));
            return 2;
        }
    }

    DovecotServer server(DovecotServer::Options{.recordCommands = false, .processesWaiting = true});
    for (int n = 1; n < messages; ++n) {
        if (!server.addMessage(ordinaryMessage(n))) {
            std::fprintf(stderr, "bench_mailbox: %s\n", qPrintable(server.error()));
            return 1;
        }
    }
    if (!server.addMessage(pagingMessage()) || !server.start()) {
        std::fprintf(stderr, "bench_mailbox: %s\n", qPrintable(server.error()));
        return 1;
    }

    const QJsonObject description{
        {QStringLiteral("host"), server.host()},
        {QStringLiteral("port"), server.port()},
        {QStringLiteral("user"), server.user()},
        {QStringLiteral("password"), server.password()},
        {QStringLiteral("messages"), messages},
    };
    if (!writeFile(folder + QStringLiteral("/server.json"), QJsonDocument(description).toJson())) {
        std::fprintf(stderr, "bench_mailbox: cannot write server.json\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // The runner closes our standard input when it is done.
    std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    server.stop();
    return 0;
}
