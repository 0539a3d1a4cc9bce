// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckWorld.h"
#include "LogLines.h"
#include "MailCheck.h"
#include "ModemPager.h"
#include "Notice.h"
#include "PtyModem.h"
#include "ScriptedPop3Server.h"
#include "ScriptedServerBoxes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC's packages do not ship its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// Thousands of check cycles in one process, each fault the mail server or the
// modem can play followed by a cycle that must work: the program must come out
// of every one within its time limit, with its busy flag clear, and hold no
// more memory and no more file descriptors at the end than after its first
// round. KORVELLE_SOAK_CYCLES sets the number of cycles (2,000 by default).

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Reply = ScriptedPop3Server::Reply;
using ModemReply = PtyModem::Reply;
using Commands = QList<QByteArray>;

namespace {

using namespace ScriptedServerBoxes;

const QString kSequence = QStringLiteral("ATDT5551234,,,,*777**,");
const QByteArray kPage = "AT\r" + kSequence.toLatin1() + ";\rATH\r";
const QByteArray kHeaders = "From: The Boss <boss@example.org>\r\nSubject: Disk full\r\n";
const QByteArray kTop = "+OK\r\n" + kHeaders + "\r\n.\r\n";
const Commands kGoodExchange{"USER joe", "PASS secret", "STAT", "UIDL", "CAPA", "TOP 1 0", "QUIT"};

const QString kNoAnswerBox =
    QStringLiteral("Modem failed to respond. Please check Modem Setting in your Window Control Panel.");
const QString kModemEventBox = QStringLiteral("Modem Error - 100"); // 1001 or 1002, as errno has it

// Every limit that is not meant to run out is long, so that a wait which
// should have ended at once shows as a cycle far over its budget.
constexpr milliseconds kLong = 20s;
constexpr milliseconds kShort = 150ms;
// What a cycle may take beyond the limits meant to run out in it, on a loaded
// machine under the sanitizers.
constexpr milliseconds kMargin = 3s;
constexpr qsizetype kReplyCap = 32 * 1024;

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The heap the process holds live. Under AddressSanitizer this is all that
// can be measured: its quarantine keeps freed memory resident (up to 256 MiB).
qint64 heapInUseKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentCounts = false;
#else
constexpr bool kResidentCounts = true;
#endif

qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// Which wait of the cycle is meant to run out.
enum class RunsOut { Nothing, Greeting, Reply, ReplyCeiling, Modem };

struct Soak;

struct Fault
{
    const char *name;
    std::function<void(Soak &)> arrange;
    RunsOut runsOut;
    QString box;           // the box's text begins so; empty: no box
    bool pages;            // the page goes out
    bool unplugs = false;  // the modem has gone and must be plugged back in
};

// The check against the scripted server, its pages through the real pager.
struct Soak : ScriptedCheckWorld
{
    ModemPager modemPager{timings};
    // The [Ports] device is a link, as udev makes them, pointed at the modem
    // plugged in now.
    QString link = home.path() + QStringLiteral("/ttyUSB-modem");
    ModemPort port;
    std::unique_ptr<PtyModem> modem;

    Soak()
    {
        // The real cap, 16 MiB, costs about a second a reply and leaves the
        // C library's heap larger for good (freed, not returned to the
        // system), which would hide any growth of the program's own. The
        // path to the cap is the same.
        timings.replyBytesCap = kReplyCap;
        settings.PageSequence = kSequence;
        settings.SenderFilter = QStringLiteral("2");
        writeListFile(QStringLiteral("Sender.dat"), "boss\r\n");
        server.setMessages({kHeaders});
        pager.through = &modemPager;
        ModemPorts ports;
        ports.configure(1, link);
        port = ports.port(1);
    }

    bool plugIn()
    {
        modem = std::make_unique<PtyModem>();
        QFile::remove(link);
        return modem->isValid() && QFile::link(modem->devicePath(), link);
    }

    // Back to a server and a modem that behave, and long limits.
    void reset()
    {
        server.clearScripts();
        server.clearCommands();
        server.setGreeting(Reply::text("+OK ready\r\n"));
        server.setCapabilities({});
        modem->clearRecord();
        modem->setReplies({ModemReply::ok(), ModemReply::ok()});
        boxes.boxes.clear();
        // The recorders keep nothing from one cycle to the next: the memory
        // read at the end is the program's.
        pager.clear();
        dialUp.dialled.clear();
        events.clear();
        timings.connectAndGreeting = kLong;
        timings.reply = kLong;
        timings.replyCeiling = kLong;
        timings.modemAnswer = kLong;
        // Every check finds its one message new, so every good one pages.
        check.setLastMailCount(0);
    }

    milliseconds budget(RunsOut runsOut) const
    {
        // Each answer of the modem is followed by one paused second.
        milliseconds limit = 2 * timings.pauseSecond + kMargin;
        if (runsOut == RunsOut::Greeting)
            limit += timings.connectAndGreeting;
        else if (runsOut == RunsOut::Reply)
            limit += timings.reply;
        else if (runsOut == RunsOut::ReplyCeiling)
            limit += timings.replyCeiling;
        else if (runsOut == RunsOut::Modem)
            limit += timings.modemAnswer;
        return limit;
    }

    qint64 runCycle()
    {
        QElapsedTimer clock;
        clock.start();
        check.checkMailbox(settings, port);
        return clock.elapsed();
    }

    QString boxText() const { return boxes.boxes.isEmpty() ? QString() : boxes.boxes.constFirst().text; }
};

// Every byte of a literal, NULs included.
template<qsizetype N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}

void scriptServer(Soak &s, const QByteArray &command, const Reply &reply) { s.server.script(command, reply); }

QList<Fault> faults()
{
    const auto shortReply = [](Soak &s) { s.timings.reply = kShort; };
    // A trickle never falls silent: only the ceiling ends it.
    const auto shortCeiling = [](Soak &s) { s.timings.replyCeiling = kShort; };
    return {
        {"every reply split", [](Soak &s) {
             s.server.setGreeting(Reply::split("+OK ready\r\n", {1, 9}, 2ms));
             scriptServer(s, "USER", Reply::split("+OK\r\n", {4}, 2ms));
             scriptServer(s, "PASS", Reply::split("+OK Logged in.\r\n", {3}, 2ms));
             scriptServer(s, "STAT", Reply::split("+OK 1 40\r\n", {5}, 2ms));
             // Cut inside the terminator, where a reader most easily goes wrong.
             scriptServer(s, "TOP", Reply::split(kTop, {4, int(kTop.size()) - 3}, 2ms));
         }, RunsOut::Nothing, {}, true},
        {"greeting never comes", [](Soak &s) {
             s.server.setGreeting(Reply::silence());
             s.timings.connectAndGreeting = kShort;
         }, RunsOut::Greeting, kConnectBox, false},
        {"dropped in the greeting", [](Soak &s) { s.server.setGreeting(Reply::drop("+OK rea")); },
         RunsOut::Nothing, kConnectBox, false},
        {"garbage greeting", [](Soak &s) { s.server.setGreeting(Reply::text(bytes("\x00\xff\x1b[2J?\r\n"))); },
         RunsOut::Nothing, {}, true},
        {"no answer to USER", [=](Soak &s) { scriptServer(s, "USER", Reply::silence()); shortReply(s); },
         RunsOut::Reply, kLateBox, false},
        {"no answer to PASS", [=](Soak &s) { scriptServer(s, "PASS", Reply::silence()); shortReply(s); },
         RunsOut::Reply, kLateBox, false},
        {"no answer to STAT", [=](Soak &s) { scriptServer(s, "STAT", Reply::silence()); shortReply(s); },
         RunsOut::Reply, kLateBox, false},
        {"no answer to TOP", [=](Soak &s) { scriptServer(s, "TOP", Reply::silence()); shortReply(s); },
         RunsOut::Reply, kLateBox, false},
        {"dropped in the USER reply", [](Soak &s) { scriptServer(s, "USER", Reply::drop("+O")); },
         RunsOut::Nothing, kLostBox, false},
        {"dropped in the STAT reply", [](Soak &s) { scriptServer(s, "STAT", Reply::drop("+OK 1 4")); },
         RunsOut::Nothing, kLostBox, false},
        {"dropped in the TOP reply", [](Soak &s) { scriptServer(s, "TOP", Reply::drop("+OK\r\nFrom: The Bo")); },
         RunsOut::Nothing, kLostBox, false},
        // The program does not examine USER's reply; a server that refused
        // the user refuses the password after it.
        {"-ERR to USER", [](Soak &s) {
             scriptServer(s, "USER", Reply::error("-ERR unknown user"));
             scriptServer(s, "PASS", Reply::error("-ERR no user given"));
         }, RunsOut::Nothing, kLoginBox, false},
        {"-ERR to PASS", [](Soak &s) { scriptServer(s, "PASS", Reply::error("-ERR [AUTH] failed")); },
         RunsOut::Nothing, kLoginBox, false},
        {"-ERR to STAT", [](Soak &s) { scriptServer(s, "STAT", Reply::error("-ERR mailbox locked")); },
         RunsOut::Nothing, kStatBox, false},
        // Skipped as unreadable, not read whole: nothing to page for, nothing
        // to tell but the log.
        {"-ERR to TOP", [](Soak &s) { scriptServer(s, "TOP", Reply::error("-ERR no such message")); },
         RunsOut::Nothing, {}, false},
        // Left for the next check to ask again.
        {"-ERR [SYS/TEMP] to TOP", [](Soak &s) {
             scriptServer(s, "TOP", Reply::error("-ERR [SYS/TEMP] try again later"));
         }, RunsOut::Nothing, {}, false},
        // A server without TOP is read with RETR, the body dropped.
        {"no TOP offered", [](Soak &s) { s.server.setCapabilities({"USER", "UIDL"}); },
         RunsOut::Nothing, {}, true},
        {"no TOP offered, -ERR to RETR", [](Soak &s) {
             s.server.setCapabilities({"USER", "UIDL"});
             scriptServer(s, "RETR", Reply::error("-ERR no such message"));
         }, RunsOut::Nothing, {}, false},
        // A listing given up: the same check tells new mail by the count.
        {"no answer to UIDL", [=](Soak &s) { scriptServer(s, "UIDL", Reply::silence()); shortReply(s); },
         RunsOut::Reply, {}, true},
        {"dropped in the UIDL reply", [](Soak &s) { scriptServer(s, "UIDL", Reply::drop("+OK\r\n1 ab")); },
         RunsOut::Nothing, {}, true},
        // Read as a refusal: the count tells what is new, and the message pages.
        {"garbage for UIDL", [](Soak &s) {
             scriptServer(s, "UIDL", Reply::text(bytes("+OK\r\n1 \x01\xfe\r\n1 1\r\n.\r\n")));
         }, RunsOut::Nothing, {}, true},
        {"garbage for STAT", [](Soak &s) { scriptServer(s, "STAT", Reply::text(bytes("\xfe\x00\x01\x7f ?\r\n"))); },
         RunsOut::Nothing, kStatBox, false},
        // Headers that name nobody: no page, nothing to tell.
        {"garbage for TOP", [](Soak &s) {
             scriptServer(s, "TOP", Reply::text(bytes("\x00\xff junk\r\n\x01\x02\x03\r\n.\r\n")));
         }, RunsOut::Nothing, {}, false},
        {"a line without end for STAT", [=](Soak &s) {
             // Slow enough that the time limit ends it before the cap.
             scriptServer(s, "STAT", Reply::endlessly(QByteArray(128, 'x'), 5ms));
             shortCeiling(s);
         }, RunsOut::ReplyCeiling, kLateBox, false},
        {"a trickle that never ends for TOP", [=](Soak &s) {
             scriptServer(s, "TOP", Reply::endlessly("x", 10ms));
             shortCeiling(s);
         }, RunsOut::ReplyCeiling, kLateBox, false},
        {"a trickle that ends in time for STAT", [](Soak &s) {
             scriptServer(s, "STAT", Reply::byteByByte("+OK 1 40\r\n", 1ms));
         }, RunsOut::Nothing, {}, true},
        {"a TOP reply over the size cap", [](Soak &s) {
             scriptServer(s, "TOP", Reply::endlessly(QByteArray(4 * 1024, 'y'), 0ms));
         }, RunsOut::Nothing, kTooLargeBox, false},
        {"modem silent", [](Soak &s) {
             s.modem->setReplies({ModemReply::silence()});
             s.timings.modemAnswer = kShort;
         }, RunsOut::Modem, kNoAnswerBox, false},
        // Ends the wait at once; the page is owed and goes out at the next check.
        {"paging service busy", [](Soak &s) {
             s.modem->setReplies({ModemReply::ok(), ModemReply::answer("\r\nBUSY\r\n")});
         }, RunsOut::Nothing, QStringLiteral("The paging service was busy (BUSY)"), false},
        {"modem answers \"ok\"", [](Soak &s) {
             s.modem->setReplies({ModemReply::answer("\r\nok\r\n")});
             s.timings.modemAnswer = kShort;
         }, RunsOut::Modem, kNoAnswerBox, false},
        {"modem line goes away while dialling", [](Soak &s) {
             s.modem->setReplies({ModemReply::ok(), ModemReply::hangUpAfter(20ms)});
         }, RunsOut::Nothing, kModemEventBox, false, true},
        {"modem unplugged before the check", [](Soak &s) { s.modem->hangUp(); },
         RunsOut::Nothing, QStringLiteral("Cannot open the modem port "), false, true},
    };
}

} // namespace

class tst_Soak final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void checkCycles();

private:
    // Messages of the program's own categories are counted, not printed or
    // kept: a soak would write thousands of lines, and the lines kept would
    // grow the memory it measures.
    std::optional<LogLines> m_quiet;
    std::atomic<int> m_unexpected = 0;
};

void tst_Soak::initTestCase()
{
    m_quiet.emplace("korvelle.", LogLines::Mode::Silence);
    m_quiet->onLine = [this](const LogLines::Entry &line) {
        if (line.text.contains(QLatin1String("unexpected failure")))
            ++m_unexpected;
    };
}

void tst_Soak::cleanupTestCase()
{
    m_quiet.reset();
}

void tst_Soak::checkCycles()
{
    const QList<Fault> table = faults();
    // One round plays every fault once, each followed by a good cycle.
    const int round = 2 * int(table.size());
    bool given = false;
    int cycles = qEnvironmentVariableIntValue("KORVELLE_SOAK_CYCLES", &given);
    if (!given)
        cycles = 2000;
    // The first round warms up; at least one more is measured.
    cycles = std::max(cycles, 2 * round);

    Soak s;
    QVERIFY(s.plugIn());
    const qsizetype fdsAtStart = openDescriptors();

    QElapsedTimer total;
    total.start();
    qint64 rssAfterWarmUp = 0;
    qint64 heapAfterWarmUp = 0;
    qsizetype fdsAfterWarmUp = 0;
    qint64 worstSpare = std::numeric_limits<qint64>::max(); // budget minus wall time, smallest seen
    QString worst;
    qint64 longestWall = -1;
    QString longest;
    int faultsPlayed = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == round) {
            rssAfterWarmUp = residentKiB();
            heapAfterWarmUp = heapInUseKiB();
            fdsAfterWarmUp = openDescriptors();
        }
        s.reset();
        const bool good = cycle % 2 == 1;
        const Fault &fault = table.at((cycle / 2) % table.size());
        const QString name = good ? QStringLiteral("good cycle after ") + QLatin1String(fault.name)
                                  : QLatin1String(fault.name);
        const QByteArray where = QStringLiteral("cycle %1: %2").arg(cycle).arg(name).toUtf8();
        if (!good) {
            fault.arrange(s);
            ++faultsPlayed;
        }
        const RunsOut runsOut = good ? RunsOut::Nothing : fault.runsOut;
        const qint64 budget = s.budget(runsOut).count();

        const qint64 wall = s.runCycle();

        QVERIFY2(!s.check.isBusy(), where.constData());
        QVERIFY2(wall <= budget,
                 (where + " took " + QByteArray::number(wall) + " ms, budget " + QByteArray::number(budget)).constData());
        if (budget - wall < worstSpare) {
            worstSpare = budget - wall;
            worst = QStringLiteral("%1 (%2 ms of %3 ms)").arg(name).arg(wall).arg(budget);
        }
        if (wall > longestWall) {
            longestWall = wall;
            longest = QStringLiteral("%1 (%2 ms of %3 ms)").arg(name).arg(wall).arg(budget);
        }
        if (good || !fault.unplugs)
            QVERIFY2(s.modem->sync(), where.constData());
        if (good) {
            QVERIFY2(s.boxes.boxes.isEmpty(), (where + " showed " + s.boxText().toUtf8()).constData());
            QCOMPARE(s.server.commands(), kGoodExchange);
            QCOMPARE(s.pager.pages, 1);
            QVERIFY2(s.pager.lastSent(), where.constData());
            QCOMPARE(s.modem->received(), kPage);
            QCOMPARE(s.check.lastMailCount(), 1);
            continue;
        }
        if (fault.box.isEmpty())
            QVERIFY2(s.boxes.boxes.isEmpty(), (where + " showed " + s.boxText().toUtf8()).constData());
        else
            QVERIFY2(s.boxes.boxes.size() == 1 && s.boxText().startsWith(fault.box),
                     (where + " showed " + s.boxText().toUtf8()).constData());
        if (fault.pages) {
            QVERIFY2(s.pager.lastSent(), where.constData());
            QCOMPARE(s.modem->received(), kPage);
        } else if (runsOut != RunsOut::Modem && fault.box != kModemEventBox && !fault.unplugs
                   && !fault.box.startsWith(QLatin1String("The paging service"))) {
            QVERIFY2(s.modem->received().isEmpty(), where.constData());
        }
        if (fault.unplugs)
            QVERIFY(s.plugIn());
    }
    const qint64 seconds = total.elapsed() / 1000;

    // Connections the server still holds are closed before the count.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.closedCount(), s.server.connectionCount(), 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), fdsAtStart, 10'000);
    const qint64 rssAtEnd = residentKiB();
    const qint64 heapAtEnd = heapInUseKiB();
    qInfo("soak: %d cycles, %d faults of %d kinds, %lld s", cycles, faultsPlayed, int(table.size()),
          static_cast<long long>(seconds));
    qInfo("soak: resident memory %lld KiB after the first %d cycles, %lld KiB at the end (%+lld KiB)",
          static_cast<long long>(rssAfterWarmUp), round, static_cast<long long>(rssAtEnd),
          static_cast<long long>(rssAtEnd - rssAfterWarmUp));
    qInfo("soak: heap in use %lld KiB after the first %d cycles, %lld KiB at the end (%+lld KiB)",
          static_cast<long long>(heapAfterWarmUp), round, static_cast<long long>(heapAtEnd),
          static_cast<long long>(heapAtEnd - heapAfterWarmUp));
    qInfo("soak: file descriptors %lld at the start, %lld after the first round, %lld at the end",
          static_cast<long long>(fdsAtStart), static_cast<long long>(fdsAfterWarmUp),
          static_cast<long long>(openDescriptors()));
    qInfo("soak: longest cycle: %s", qPrintable(longest));
    qInfo("soak: closest to its budget: %s", qPrintable(worst));
    QCOMPARE(m_unexpected.load(), 0);
    QVERIFY2(heapAtEnd - heapAfterWarmUp < 1024, "the heap in use grew by 1 MiB or more");
    if (kResidentCounts)
        QVERIFY2(rssAtEnd - rssAfterWarmUp < 1024, "resident memory grew by 1 MiB or more");
}

QTEST_GUILESS_MAIN(tst_Soak)
#include "tst_soak.moc"
