// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// What an idle check costs on the wire: the bytes the mail server sends while
// the program checks a large mailbox in which nothing is new.
//
//   bench_idle_check [--messages N] [--idle-checks K] [--floor-runs F]
//
// A private Dovecot serves a Maildir of N small messages (100,000 by default),
// written straight into its folder. Every connection goes through a relay on
// loopback in this process, which counts the bytes it reads from each side;
// what it read from Dovecot is what crossed the wire to the client: POP3's
// bytes over TCP, without TCP/IP headers, on a plain connection (Security
// None), so that TLS adds nothing.
//
// Then, against the same server: one MailCheck::CheckMailbox that sees the
// mailbox for the first time (sender filter on, one entry that only the last
// message matches, so it reads every header and pages once), K further checks
// with nothing new (idle), and F runs of each of three bare clients that send
// fixed commands and read the replies: USER, PASS, STAT, QUIT (the floor of
// any check); the same with "UIDL N" before QUIT (the last message's id
// alone); and with "UIDL" (the whole listing). Prints the bytes of each, and
// medians where there are several. Exits 1 when a check did not do what it
// should (page once, then find nothing new) or the relay's count disagrees with
// what a bare client read itself.

#include "DovecotServer.h"
#include "MailCheck.h"
#include "Notice.h"
#include "RecordingSeams.h"
#include "SettingsStore.h"
#include "TestMessage.h"
#include "TestWorld.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bytes that crossed one relayed connection, each way.
struct Traffic
{
    qint64 fromServer = 0;
    qint64 fromClient = 0;
};

// Passes connections on loopback to the server one after the other, as the
// checks and the bare clients make them, and counts what each side sent.
// Runs in a thread of its own: a check waits in the main thread.
class CountingRelay final
{
public:
    explicit CountingRelay(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0
            || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~CountingRelay()
    {
        if (m_thread.joinable()) {
            (void)!::write(m_wake[1], "x", 1);
            m_thread.join();
        }
        for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    CountingRelay(const CountingRelay &) = delete;
    CountingRelay &operator=(const CountingRelay &) = delete;

    // 0 when it could not listen.
    quint16 port() const { return m_port; }

    // The traffic of the connection with this index (from 0), once both sides
    // have closed it; none if that has not happened within 60 seconds.
    std::optional<Traffic> connection(size_t index)
    {
        std::unique_lock lock(m_mutex);
        if (!m_ended.wait_for(lock, std::chrono::seconds(60), [&] { return m_done.size() > index; }))
            return std::nullopt;
        return m_done[index];
    }

private:
    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void run()
    {
        for (;;) {
            std::array<pollfd, 2> waiting{{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}}};
            if (::poll(waiting.data(), waiting.size(), -1) < 0 || waiting[1].revents != 0)
                return;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(m_serverPort);
            Traffic traffic;
            if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                pump(client, server, traffic);
            ::close(client);
            if (server >= 0)
                ::close(server);
            {
                std::lock_guard lock(m_mutex);
                m_done.push_back(traffic);
            }
            m_ended.notify_all();
        }
    }

    // Copies each side's bytes to the other until both have closed (or one
    // failed); an end of one side is passed on as a half close.
    void pump(int client, int server, Traffic &traffic)
    {
        std::vector<char> buffer(64 * 1024);
        bool clientOpen = true;
        bool serverOpen = true;
        while (clientOpen || serverOpen) {
            std::array<pollfd, 2> ends{{{clientOpen ? client : -1, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}}};
            if (::poll(ends.data(), ends.size(), -1) < 0)
                return;
            for (int side = 0; side < 2; ++side) {
                if (ends[side].revents == 0)
                    continue;
                const int from = side == 0 ? client : server;
                const int to = side == 0 ? server : client;
                const ssize_t got = ::read(from, buffer.data(), buffer.size());
                if (got <= 0) {
                    (side == 0 ? clientOpen : serverOpen) = false;
                    ::shutdown(to, SHUT_WR);
                    if (got < 0)
                        return;
                    continue;
                }
                (side == 0 ? traffic.fromClient : traffic.fromServer) += got;
                for (ssize_t sent = 0; sent < got;) {
                    const ssize_t put = ::write(to, buffer.data() + sent, size_t(got - sent));
                    if (put <= 0)
                        return;
                    sent += put;
                }
            }
        }
    }

    quint16 m_serverPort;
    quint16 m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<Traffic> m_done;
};

// A POP3 client with nothing in it: each command is sent and its reply read
// to its end, nothing parsed but STAT's count. Returns the bytes it read, or
// -1 when the server did not answer as expected.
qint64 bareSession(quint16 port, const QByteArray &user, const QByteArray &password, const QList<QByteArray> &extra)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    QByteArray pending; // read and not yet taken as a line
    qint64 received = 0;
    bool failed = false;
    const auto line = [&]() -> QByteArray {
        char chunk[8192];
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) < 0) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0) {
                failed = true;
                return {};
            }
            received += got;
            pending.append(chunk, got);
        }
        const QByteArray taken = pending.left(end);
        pending.remove(0, end + 2);
        return taken;
    };
    const auto command = [&](const QByteArray &text, bool multiLine) {
        const QByteArray sent = text + "\r\n";
        if (::write(fd, sent.constData(), size_t(sent.size())) != sent.size())
            failed = true;
        const QByteArray status = line();
        if (!status.startsWith("+OK"))
            failed = true;
        while (multiLine && !failed && line() != ".")
            ;
        return status;
    };
    if (!line().startsWith("+OK"))
        failed = true;
    command("USER " + user, false);
    command("PASS " + password, false);
    const QByteArray stat = command("STAT", false);
    const QByteArray count = stat.split(' ').value(1);
    for (const QByteArray &text : extra) {
        QByteArray c = text;
        c.replace("$count", count);
        command(c, !c.contains(' '));
    }
    command("QUIT", false);
    // Whatever the server sends after its last reply counts too.
    for (char chunk[8192];;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        received += got;
    }
    ::close(fd);
    return failed || !pending.isEmpty() ? -1 : received;
}

QByteArray ordinaryMessage(qsizetype n)
{
    return TestMessage()
        .line("Date: Mon, 2 Jun 2025 08:00:00 +0000")
        .from(QStringLiteral("Customer %1 <customer%1@shop.example>").arg(n))
        .subject(QStringLiteral("Order %1 has shipped").arg(n))
        .line("Message-ID: <order" + QByteArray::number(n) + "@shop.example>")
        .body("Your order is on its way.\r\n")
        .bytes();
}

QByteArray pagingMessage()
{
    return TestMessage()
        .line("Date: Mon, 2 Jun 2025 09:00:00 +0000")
        .from(QStringLiteral("Night Operator <oncall@pager-duty.example.org>"))
        .subject(QStringLiteral("Disk full on db1"))
        .line("Message-ID: <alert1@pager-duty.example.org>")
        .body("/var is at 100 %.\r\n")
        .bytes();
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int fail(const char *what, const QString &why = QString())
{
    std::fprintf(stderr, "bench_idle_check: %s%s%s\n", what, why.isEmpty() ? "" : ": ", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Bytes the mail server sends per idle check."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("messages"), QStringLiteral("Messages in the mailbox (100000)."),
                      QStringLiteral("N"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("idle-checks"), QStringLiteral("Checks with nothing new (9)."),
                      QStringLiteral("K"), QStringLiteral("9")});
    parser.addOption({QStringLiteral("floor-runs"), QStringLiteral("Runs of each bare client (5)."),
                      QStringLiteral("F"), QStringLiteral("5")});
    parser.process(app);
    const qsizetype messages = parser.value(QStringLiteral("messages")).toLongLong();
    const int idleChecks = parser.value(QStringLiteral("idle-checks")).toInt();
    const int floorRuns = parser.value(QStringLiteral("floor-runs")).toInt();
    if (messages < 1 || idleChecks < 1 || floorRuns < 1)
        return fail("--messages, --idle-checks and --floor-runs take numbers of at least 1");

    // The program's settings folder, its sender list and its record of the
    // messages seen live here and go with the run.
    QTemporaryDir home;
    if (!home.isValid())
        return fail("cannot make a temporary folder");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QDir().mkpath(SettingsStore::folderPath());
    {
        QFile list(SettingsStore::folderPath() + QStringLiteral("/Sender.dat"));
        if (!list.open(QIODevice::WriteOnly) || list.write("oncall@pager-duty.example.org\r\n") <= 0)
            return fail("cannot write the sender list");
    }

    DovecotServer server(DovecotServer::Options{.recordCommands = false, .processesWaiting = true});
    QElapsedTimer clock;
    clock.start();
    if (!server.fillMailbox(messages, [&](qsizetype i) {
            return i + 1 == messages ? pagingMessage() : ordinaryMessage(i + 1);
        }))
        return fail("cannot fill the mailbox", server.error());
    const double fillSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (!server.start())
        return fail("cannot start Dovecot", server.error());
    CountingRelay relay(server.port());
    if (relay.port() == 0)
        return fail("the relay cannot listen on loopback");
    size_t connections = 0;

    ProgramSettingRecord settings = completeSettings(); // Security None
    settings.EmailHost = server.host();
    settings.EmailUserID = server.user();
    settings.EmailPassword = server.password();
    settings.SenderFilter = QStringLiteral("2");
    settings.NoMessages = QStringLiteral("1");
    const Timings timings;
    QStringList events;
    RecordingMessageBoxes boxes;
    BoxReporter reporter(boxes);
    RecordingDialUp dialUp(events);
    RecordingPager pager(events);
    MailCheck check(reporter, dialUp, pager, timings);
    check.setPort(relay.port());

    struct Measured
    {
        qint64 bytes = 0;
        qint64 sent = 0;
        double seconds = 0;
    };
    const auto runCheck = [&]() -> std::optional<Measured> {
        clock.restart();
        const CheckResult result = check.checkMailbox(settings, ModemPort{1, QStringLiteral("/dev/ttyS0")});
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const std::optional<Traffic> traffic = relay.connection(connections++);
        if (result.reach != CheckResult::Reach::MailboxRead || !traffic)
            return std::nullopt;
        return Measured{traffic->fromServer, traffic->fromClient, seconds};
    };

    const std::optional<Measured> first = runCheck();
    if (!first || pager.pages != 1 || check.lastMailCount() != messages)
        return fail("the first check did not read the mailbox and page once");
    std::vector<Measured> idle;
    for (int i = 0; i < idleChecks; ++i) {
        const std::optional<Measured> m = runCheck();
        if (!m || pager.pages != 1 || check.lastMailCount() != messages)
            return fail("an idle check failed or paged");
        idle.push_back(*m);
    }

    struct Floor
    {
        const char *name;
        QList<QByteArray> extra;
        std::vector<qint64> bytes;
    };
    std::array<Floor, 3> floors{{
        {"USER PASS STAT QUIT", {}, {}},
        {"USER PASS STAT UIDL-last QUIT", {"UIDL $count"}, {}},
        {"USER PASS STAT UIDL QUIT", {"UIDL"}, {}},
    }};
    for (int run = 0; run < floorRuns; ++run) {
        for (Floor &floor : floors) {
            const qint64 own = bareSession(relay.port(), server.user().toUtf8(), server.password().toUtf8(),
                                           floor.extra);
            const std::optional<Traffic> traffic = relay.connection(connections++);
            if (own < 0 || !traffic)
                return fail("a bare client's session failed", QString::fromLatin1(floor.name));
            if (own != traffic->fromServer)
                return fail("the relay counted other bytes than the bare client read",
                            QStringLiteral("%1: %2 against %3").arg(floor.name).arg(traffic->fromServer).arg(own));
            floor.bytes.push_back(own);
        }
    }

    std::vector<qint64> idleBytes;
    std::vector<qint64> idleSent;
    std::vector<double> idleSeconds;
    for (const Measured &m : idle) {
        idleBytes.push_back(m.bytes);
        idleSent.push_back(m.sent);
        idleSeconds.push_back(m.seconds);
    }
    std::printf("mailbox: %lld messages (Maildir written in %.1f s); plain POP3 on loopback, counted by a relay\n",
                static_cast<long long>(messages), fillSeconds);
    std::printf("%-34s %14s %12s %10s\n", "", "received B", "sent B", "wall s");
    std::printf("%-34s %14lld %12lld %10.3f\n", "first check", static_cast<long long>(first->bytes),
                static_cast<long long>(first->sent), first->seconds);
    std::printf("%-34s %14lld %12lld %10.3f\n", ("idle check, median of " + std::to_string(idleChecks)).c_str(),
                static_cast<long long>(median(idleBytes)), static_cast<long long>(median(idleSent)),
                median(idleSeconds));
    std::printf("%-34s %14lld to %lld\n", "idle checks, least to most",
                static_cast<long long>(*std::min_element(idleBytes.begin(), idleBytes.end())),
                static_cast<long long>(*std::max_element(idleBytes.begin(), idleBytes.end())));
    for (const Floor &floor : floors)
        std::printf("%-34s %14lld\n", ("floor " + std::string(floor.name)).c_str(),
                    static_cast<long long>(median(floor.bytes)));
    return 0;
}
