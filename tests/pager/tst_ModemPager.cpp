// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CpuTime.h"
#include "ModemEvents.h"
#include "LogLines.h"
#include "ModemPager.h"
#include "ModemResultCode.h"
#include "Notice.h"
#include "PagingSequence.h"
#include "PtyModem.h"
#include "RecordingMessageBoxes.h"
#include "Settings.h"
#include "TestHome.h"
#include "Timings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSerialPort>
#include <QtTest>

#include <functional>
#include <set>

using namespace std::chrono_literals;
using Reply = PtyModem::Reply;
using Result = PageOutcome::Result;

Q_DECLARE_METATYPE(PtyModem::Reply)
Q_DECLARE_METATYPE(PageOutcome::Result)
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
const QString kNoAnswer = QStringLiteral(
    "Modem failed to respond. Please check Modem Setting in your Window Control Panel.");
const QString kSequence = QStringLiteral("ATDT5551234,,,,*777**,");
const QString kBusy = QStringLiteral("The paging service was busy (BUSY), so the page did not go out.");
const QString kNoCarrier = QStringLiteral(
    "The paging service did not answer (NO CARRIER), so the page did not go out.\r\n"
    "If this keeps happening, please check the telephone number in the paging sequence.");
const QString kNoDialTone = QStringLiteral("The modem heard no dial tone (NO DIALTONE), so the page did not go out.\r\n"
                                           "Please check that the telephone line is plugged into the modem.");
const QString kNoAnswerResult = QStringLiteral(
    "The paging service did not answer (NO ANSWER), so the page did not go out.\r\n"
    "If this keeps happening, please check the telephone number in the paging sequence.");
const QString kError = QStringLiteral("The modem refused the paging sequence (ERROR), so the page did not go out.\r\n"
                                      "Please check the paging sequence on the Modem tab.");

// One page's world: a fresh settings folder, short time limits, recorded
// boxes and a modem on COM3.
struct World
{
    TestHome home;
    Timings timings;
    RecordingMessageBoxes boxes;
    PtyModem modem;
    ModemPager pager{timings};
    QString sequence = kSequence;
    ModemPort port{3, modem.devicePath()};
    bool messagesAllowed;
    PageOutcome outcome;
    QList<qint64> commandTimes;
    qsizetype commandsDuringPage = 0;
    QElapsedTimer clock;
    LogLines log{"korvelle.pager"};

    explicit World(const QString &noMessages = QStringLiteral("0"))
    {
        ProgramSettingRecord record;
        record.NoMessages = noMessages;
        messagesAllowed = record.messagesAllowed();
        timings.modemAnswer = 800ms;
        timings.pauseSecond = 100ms;
        clock.start();
        QObject::connect(&modem, &PtyModem::commandReceived, &modem,
                         [this] { commandTimes.append(clock.elapsed()); });
    }

    // The lines the pager logged as written to the port, in order.
    QStringList sentLines() const
    {
        QStringList sent;
        for (const QString &line : log.at({}, "korvelle.pager")) {
            if (line.startsWith(QLatin1String("sent ")))
                sent.append(line.mid(5));
        }
        return sent;
    }

    // Sends the page, shows its outcome as the program would, and waits
    // until the modem has read all it was sent.
    bool page()
    {
        outcome = pager.sendPage(sequence, port);
        commandsDuringPage = commandTimes.size();
        if (const auto notice = pageNotice(outcome))
            BoxReporter(boxes).report(*notice, messagesAllowed);
        return modem.sync();
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : boxes.boxes)
            texts.append(box.text);
        return texts;
    }
};

} // namespace

class tst_ModemPager final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exchange_data();
    void exchange();
    void dialResult_data();
    void dialResult();
    void resultBox_data();
    void resultBox();
    void summary_data();
    void summary();
    void sequenceRefused_data();
    void sequenceRefused();
    void openFailure_data();
    void openFailure();
    void lineGoesAway_data();
    void lineGoesAway();
    void modemUnpluggedAndPluggedBack();
    void eventCodes();
    void eventCodeNumbers_data();
    void eventCodeNumbers();

private:
    void verifyAfterPage(World &world);
};

void tst_ModemPager::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("korvelle.pager.debug=true"));
    PtyModem probe;
    QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
}

// What holds after every page, whatever its outcome.
void tst_ModemPager::verifyAfterPage(World &world)
{
    QVERIFY2(world.modem.isFree(), "the pager left the port open");
    for (const auto &box : world.boxes.boxes) {
        QCOMPARE(box.title, kTitle);
        QCOMPARE(box.icon, BoxIcon::Stop);
        QCOMPARE(box.buttons, BoxButtons::Ok);
    }
}

void tst_ModemPager::exchange_data()
{
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<Reply>("probeReply");
    // Sent by the modem unasked as soon as the pager has read the probe's OK.
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<Reply>("dialReply");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<Result>("result");
    QTest::addColumn<QStringList>("boxes");

    const QByteArray dial = kSequence.toLatin1() + ";\r";
    const QByteArray whole = "AT\r" + dial + "ATH\r";
    // A dial that went unanswered is stopped by a character and hung up.
    const QByteArray abort = "\rATH\r";
    const Reply bareOk = Reply::ok().withoutEcho();
    const QByteArray none;

    QTest::newRow("echo and OK") << "0" << kSequence << Reply::ok() << none << Reply::ok() << whole << Result::Sent
                                 << QStringList();
    QTest::newRow("OK without echo") << "0" << kSequence << bareOk << none << bareOk << whole << Result::Sent
                                     << QStringList();
    QTest::newRow("OK after a delay") << "0" << kSequence << Reply::ok(300ms) << none << Reply::ok(300ms) << whole
                                      << Result::Sent << QStringList();
    QTest::newRow("OK split across two reads") << "0" << kSequence << Reply::answer("\r\nO").then(100ms, "K\r\n")
                                               << none << Reply::ok() << whole << Result::Sent << QStringList();
    // An OK that comes after the probe's answer, during the pause, is no
    // answer to the dial command that follows.
    QTest::newRow("stray OK before the dial") << "0" << kSequence << Reply::ok() << QByteArray("\r\nOK\r\n")
                                              << Reply::silence() << QByteArray("AT\r" + dial + abort)
                                              << Result::NoAnswer << QStringList{kNoAnswer};
    QTest::newRow("OK inside the echo") << "0" << QStringLiteral("ATDT555OK12") << Reply::ok() << none
                                        << Reply::echoOnly() << QByteArray("AT\rATDT555OK12;\rATH\r") << Result::Sent
                                        << QStringList();
    QTest::newRow("lower-case ok") << "0" << kSequence << Reply::answer("\r\nok\r\n") << none << Reply::ok()
                                   << QByteArray("AT\r") << Result::NoAnswer << QStringList{kNoAnswer};
    QTest::newRow("lower-case ok, unattended") << "1" << kSequence << Reply::answer("\r\nok\r\n") << none
                                               << Reply::ok() << QByteArray("AT\r") << Result::NoAnswer
                                               << QStringList{kNoAnswer};
    QTest::newRow("silence") << "0" << kSequence << Reply::silence() << none << Reply::ok() << QByteArray("AT\r")
                             << Result::NoAnswer << QStringList{kNoAnswer};
    QTest::newRow("garbage") << "0" << kSequence << Reply::answer(QByteArray("\r\nO\0K\xff\x01 ERROR O K\r\n", 19))
                             << none << Reply::ok() << QByteArray("AT\r") << Result::NoAnswer
                             << QStringList{kNoAnswer};
    QTest::newRow("dial acknowledged too late") << "0" << kSequence << Reply::ok() << none << Reply::ok(2500ms)
                                                << QByteArray("AT\r" + dial + abort) << Result::NoAnswer
                                                << QStringList{kNoAnswer};
    QTest::newRow("dial acknowledged too late, unattended")
        << "1" << kSequence << Reply::ok() << none << Reply::ok(2500ms) << QByteArray("AT\r" + dial + abort)
        << Result::NoAnswer << QStringList{kNoAnswer};
}

void tst_ModemPager::exchange()
{
    QFETCH(QString, noMessages);
    QFETCH(QString, sequence);
    QFETCH(Reply, probeReply);
    QFETCH(QByteArray, stray);
    QFETCH(Reply, dialReply);
    QFETCH(QByteArray, wire);
    QFETCH(Result, result);
    QFETCH(QStringList, boxes);

    World world(noMessages);
    world.sequence = sequence;
    world.modem.setReplies({probeReply, dialReply});

    // A page that failed before must leave nothing behind for the next one.
    QCOMPARE(world.pager.sendPage(sequence, ModemPort{0, {}}).result, Result::Unavailable);

    // Written while the pager's read of the probe's answer is still being
    // logged: after that read, before the pause, so nothing but the discard
    // before the dial command can keep it from being taken as the answer.
    if (!stray.isEmpty()) {
        world.log.onLine = [&world, stray, sent = false](const LogLines::Entry &line) mutable {
            if (!sent && line.category == "korvelle.pager" && line.text.startsWith(QLatin1String("received "))
                && line.text.mid(9).contains(QLatin1String("OK"))) {
                sent = true;
                world.modem.sendUnsolicited(stray);
            }
        };
    }

    QVERIFY(world.page());
    QCOMPARE(world.modem.received(), wire);
    QCOMPARE(world.outcome.result, result);
    QCOMPARE(world.outcome.sent(), result == Result::Sent);
    QCOMPARE(world.boxTexts(), boxes);
    verifyAfterPage(world);
    QCOMPARE(world.commandTimes.size(), wire.count('\r'));
    QVERIFY(world.commandsDuringPage >= 1);
    // Each command after the first waits for the answer and then one second.
    const qint64 second = world.timings.pauseSecond.count();
    for (qsizetype i = 1; i < world.commandTimes.size(); ++i)
        QVERIFY2(world.commandTimes.at(i) - world.commandTimes.at(i - 1) >= second - 5,
                 qPrintable(QStringLiteral("command %1 came %2 ms after the one before")
                                .arg(i)
                                .arg(world.commandTimes.at(i) - world.commandTimes.at(i - 1))));

    if (!stray.isEmpty()) {
        // The modem's own record: the probe's answer, then the stray OK, and
        // only then the dial command.
        using Traffic = PtyModem::Traffic;
        const QList<Traffic> transcript = world.modem.transcript();
        const qsizetype probeAt = transcript.indexOf(Traffic{false, "AT\r"});
        const qsizetype answerAt = transcript.indexOf(Traffic{true, probeReply.parts.first().bytes}, probeAt + 1);
        const qsizetype strayAt = transcript.indexOf(Traffic{true, stray}, answerAt + 1);
        const qsizetype dialAt = transcript.indexOf(Traffic{false, sequence.toLatin1() + ";\r"});
        QVERIFY(probeAt >= 0 && answerAt > probeAt);
        QVERIFY2(strayAt > answerAt, "the stray OK never went out");
        QVERIFY2(dialAt > strayAt, "the dial command came before the stray OK");
    }
}

void tst_ModemPager::dialResult_data()
{
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<Reply>("probeReply");
    QTest::addColumn<Reply>("dialReply");
    // The dial's wait lasts at least this long (the real answer's time), and
    // ends well before the limit unless `timesOut`.
    QTest::addColumn<int>("earliest");
    QTest::addColumn<bool>("timesOut");
    QTest::addColumn<Result>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("boxes");

    const Reply ok = Reply::ok();
    const Reply numericOk = Reply::answer("0\r"); // ATV0, with the echo before it
    const auto verbose = [](const QByteArray &name) { return Reply::answer("\r\n" + name + "\r\n"); };
    const auto numeric = [](const QByteArray &digit) { return Reply::answer(digit + "\r"); };
    const QString seq = kSequence;
    const QStringList none;

    QTest::newRow("BUSY") << "0" << seq << ok << verbose("BUSY") << 0 << false << Result::ModemResult << 7
                          << "BUSY" << QStringList{kBusy};
    QTest::newRow("BUSY, unattended") << "1" << seq << ok << verbose("BUSY") << 0 << false << Result::ModemResult
                                      << 7 << "BUSY" << none;
    QTest::newRow("NO CARRIER") << "0" << seq << ok << verbose("NO CARRIER") << 0 << false << Result::ModemResult
                                << 3 << "NO CARRIER" << QStringList{kNoCarrier};
    QTest::newRow("NO DIALTONE") << "0" << seq << ok << verbose("NO DIALTONE") << 0 << false << Result::ModemResult
                                 << 6 << "NO DIALTONE" << QStringList{kNoDialTone};
    QTest::newRow("NO ANSWER") << "0" << seq << ok << verbose("NO ANSWER") << 0 << false << Result::ModemResult
                               << 8 << "NO ANSWER" << QStringList{kNoAnswerResult};
    QTest::newRow("ERROR") << "0" << seq << ok << verbose("ERROR") << 0 << false << Result::ModemResult << 4
                           << "ERROR" << QStringList{kError};
    QTest::newRow("ERROR, unattended") << "1" << seq << ok << verbose("ERROR") << 0 << false
                                       << Result::ModemResult << 4 << "ERROR" << none;
    QTest::newRow("BUSY after a while") << "0" << seq << ok << Reply::answer("\r\nBUSY\r\n", 300ms) << 300
                                        << false << Result::ModemResult << 7 << "BUSY" << QStringList{kBusy};
    QTest::newRow("BUSY split across two reads") << "0" << seq << ok << Reply::answer("\r\nBU").then(150ms, "SY\r\n")
                                                 << 150 << false << Result::ModemResult << 7 << "BUSY"
                                                 << QStringList{kBusy};

    QTest::newRow("ATV0: OK") << "0" << seq << numericOk << numericOk << 0 << false << Result::Sent << 0 << "sent"
                              << none;
    QTest::newRow("ATV0: 7 is BUSY") << "0" << seq << numericOk << numeric("7") << 0 << false
                                     << Result::ModemResult << 7 << "BUSY" << QStringList{kBusy};
    QTest::newRow("ATV0: 3 is NO CARRIER") << "0" << seq << numericOk << numeric("3") << 0 << false
                                           << Result::ModemResult << 3 << "NO CARRIER" << QStringList{kNoCarrier};
    QTest::newRow("ATV0: 6 is NO DIALTONE") << "0" << seq << numericOk << numeric("6") << 0 << false
                                            << Result::ModemResult << 6 << "NO DIALTONE"
                                            << QStringList{kNoDialTone};
    QTest::newRow("ATV0: 8 is NO ANSWER") << "0" << seq << numericOk << numeric("8") << 0 << false
                                          << Result::ModemResult << 8 << "NO ANSWER"
                                          << QStringList{kNoAnswerResult};
    QTest::newRow("ATV0: 4 is ERROR") << "0" << seq << numericOk << numeric("4").withoutEcho() << 0 << false
                                      << Result::ModemResult << 4 << "ERROR" << QStringList{kError};
    // The echo's digits (7s among them) are no result; the OK after them is.
    QTest::newRow("ATV0: digits in the echo") << "0" << seq << numericOk << Reply::echoOnly().then(300ms, "0\r")
                                              << 300 << false << Result::Sent << 0 << "sent" << none;
    QTest::newRow("ATV0: a digit is a result only with its CR")
        << "0" << seq << numericOk << Reply::answer("7") << 0 << true << Result::NoAnswer << 0
        << "no answer from the modem" << QStringList{kNoAnswer};
    // An unsolicited RING (2) is no answer to the dial.
    QTest::newRow("ATV0: RING, then BUSY") << "0" << seq << numericOk << numeric("2").then(300ms, "7\r") << 300
                                           << false << Result::ModemResult << 7 << "BUSY" << QStringList{kBusy};

    QTest::newRow("echo holding BUSY") << "0" << QStringLiteral("ATDT555BUSY") << ok << Reply::ok(300ms) << 300
                                       << false << Result::Sent << 0 << "sent" << none;
    QTest::newRow("lower-case busy is no result") << "0" << seq << ok << verbose("busy").then(300ms, "\r\nOK\r\n")
                                                  << 300 << false << Result::Sent << 0 << "sent" << none;
    // To a lone AT only OK is an answer: a NO CARRIER then is left over from
    // an earlier call.
    QTest::newRow("NO CARRIER before the probe's OK")
        << "0" << seq << verbose("NO CARRIER").then(300ms, "\r\nOK\r\n") << ok << 0 << false << Result::Sent << 0
        << "sent" << none;
}

// The modem's answer to the dial ends the wait as soon as it is whole; a dial
// that failed or went unanswered is stopped by a lone CR and hung up.
void tst_ModemPager::dialResult()
{
    QFETCH(QString, noMessages);
    QFETCH(QString, sequence);
    QFETCH(Reply, probeReply);
    QFETCH(Reply, dialReply);
    QFETCH(int, earliest);
    QFETCH(bool, timesOut);
    QFETCH(Result, result);
    QFETCH(int, code);
    QFETCH(QString, summary);
    QFETCH(QStringList, boxes);

    World world(noMessages);
    world.sequence = sequence;
    world.timings.modemAnswer = 2000ms;
    world.timings.pauseSecond = 50ms;
    world.modem.setReplies({probeReply, dialReply});

    QVERIFY(world.page());
    QCOMPARE(world.outcome.result, result);
    QCOMPARE(world.outcome.code, code);
    QCOMPARE(world.outcome.summary(), summary);
    if (result == Result::ModemResult)
        QCOMPARE(modemResultName(code), summary);
    QCOMPARE(world.boxTexts(), boxes);
    verifyAfterPage(world);

    const QByteArray dial = sequence.toLatin1() + ";\r";
    const QByteArray wire = "AT\r" + dial + (world.outcome.sent() ? "ATH\r" : "\rATH\r");
    QCOMPARE(world.modem.received(), wire);
    QCOMPARE(world.commandTimes.size(), wire.count('\r'));

    // From the dial command to the next one: the wait, then a pause.
    const qint64 second = world.timings.pauseSecond.count();
    const qint64 limit = world.timings.modemAnswer.count();
    const qint64 waited = world.commandTimes.at(2) - world.commandTimes.at(1) - second;
    const QByteArray when = QByteArray::number(waited) + " ms";
    QVERIFY2(waited >= earliest - 5, when.constData());
    if (timesOut)
        QVERIFY2(waited >= limit - 5, when.constData());
    else
        QVERIFY2(waited < limit / 2, when.constData());
    // The abort and its hang-up wait for no answer: a pause apart.
    if (!world.outcome.sent()) {
        const qint64 gap = world.commandTimes.at(3) - world.commandTimes.at(2);
        QVERIFY2(gap >= second - 5 && gap < limit / 2, qPrintable(QString::number(gap)));
    }
}

void tst_ModemPager::resultBox_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("owed");
    QTest::addColumn<QString>("text");

    const QString again = QStringLiteral("\r\nThe page will be tried again at the next check.");
    QTest::newRow("BUSY") << 7 << false << kBusy;
    QTest::newRow("BUSY, owed") << 7 << true << kBusy + again;
    QTest::newRow("NO DIALTONE, owed") << 6 << true << kNoDialTone + again;
    QTest::newRow("ERROR, owed") << 4 << true << kError + again;
    QTest::newRow("a code without a name")
        << 5 << false
        << QStringLiteral("The modem answered the paging sequence with result code 5, so the page did not go out.");
}

// Whether the page is owed is the caller's to say; the box tells the user.
void tst_ModemPager::resultBox()
{
    QFETCH(int, code);
    QFETCH(bool, owed);
    QFETCH(QString, text);

    std::optional<Notice> notice = pageNotice({Result::ModemResult, code, {}});
    QVERIFY(notice);
    QCOMPARE(notice->kind, Notice::Kind::ModemResult);
    QVERIFY(!notice->pageOwed);
    notice->pageOwed = owed;
    const NoticeBox box = boxFor(*notice);
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, BoxIcon::Stop);
    QVERIFY(!box.alwaysShown);
}

void tst_ModemPager::summary_data()
{
    QTest::addColumn<Result>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("summary");

    QTest::newRow("port event") << Result::PortEvent << 1002 << QString() << "modem port event 1002";
    QTest::newRow("unavailable") << Result::Unavailable << 1007 << "Invalid port number: COM0 names no serial port."
                                 << "Invalid port number: COM0 names no serial port.";
    QTest::newRow("a code without a name") << Result::ModemResult << 5 << QString() << "modem result 5";
}

void tst_ModemPager::summary()
{
    QFETCH(Result, result);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QString, summary);
    QCOMPARE((PageOutcome{result, code, description}.summary()), summary);
}

void tst_ModemPager::sequenceRefused_data()
{
    QTest::addColumn<QString>("sequence");

    QTest::newRow("a CR and another command") << QStringLiteral("ATDT5551234\rATZ");
    QTest::newRow("a LF at the end") << QStringLiteral("ATDT5551234\n");
    QTest::newRow("an accented letter") << QStringLiteral("ATDT555*Ré*");
}

// A sequence the modem could not take as one command never reaches it.
void tst_ModemPager::sequenceRefused()
{
    QFETCH(QString, sequence);

    World world;
    world.sequence = sequence;
    world.modem.setReplies({Reply::ok(), Reply::ok(), Reply::ok(), Reply::ok()});

    QVERIFY(world.page());
    QCOMPARE(world.outcome.result, Result::Unavailable);
    const QString problem = QStringLiteral("The paging sequence cannot be sent to the modem: ")
        + pagingSequenceProblem(sequence) + QLatin1Char('.');
    QVERIFY(!pagingSequenceProblem(sequence).isEmpty());
    QCOMPARE(world.outcome.description, problem);
    QCOMPARE(world.outcome.summary(), problem);
    QCOMPARE(world.boxTexts(), QStringList{problem});
    QCOMPARE(world.modem.received(), QByteArray());
    QVERIFY(world.sentLines().isEmpty());
    verifyAfterPage(world);
}

void tst_ModemPager::openFailure_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("device"); // "", "missing", "file", or "busy" (the modem, held open)
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<QString>("named");  // the description names this

    for (const QString &noMessages : {QStringLiteral("0"), QStringLiteral("1")}) {
        const char *unattended = noMessages == QLatin1String("1") ? ", unattended" : "";
        QTest::addRow("port 0%s", unattended) << qint64(0) << "" << noMessages << "COM0";
        QTest::addRow("negative%s", unattended) << qint64(-2) << "" << noMessages << "COM-2";
        QTest::addRow("missing device%s", unattended) << qint64(4) << "missing" << noMessages << "missing";
        QTest::addRow("not a serial device%s", unattended) << qint64(4) << "file" << noMessages << "file";
        QTest::addRow("device busy%s", unattended) << qint64(4) << "busy" << noMessages << "busy";
    }
}

void tst_ModemPager::openFailure()
{
    QFETCH(qint64, number);
    QFETCH(QString, device);
    QFETCH(QString, noMessages);
    QFETCH(QString, named);

    World world(noMessages);
    world.modem.setReplies({Reply::ok(), Reply::ok()});

    QString path;
    QSerialPort holder;
    if (device == QLatin1String("missing")) {
        path = world.home.path() + QStringLiteral("/ttyGone");
    } else if (device == QLatin1String("file")) {
        path = world.home.path() + QStringLiteral("/not-a-tty");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (device == QLatin1String("busy")) {
        path = world.modem.devicePath();
        holder.setPortName(path);
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    }
    world.port = ModemPort{number, path};
    if (!path.isEmpty())
        named = path;

    QVERIFY(world.page());
    QCOMPARE(world.outcome.result, Result::Unavailable);
    QVERIFY2(world.outcome.description.contains(named), qPrintable(world.outcome.description));
    QCOMPARE(world.modem.received(), QByteArray());
    if (noMessages == QLatin1String("0")) {
        QCOMPARE(world.boxes.boxes.size(), 1);
        QVERIFY2(world.boxes.boxes.first().text.contains(named), qPrintable(world.boxes.boxes.first().text));
    } else {
        QCOMPARE(world.boxes.boxes.size(), 0);
    }
    holder.close();
    verifyAfterPage(world);
}

void tst_ModemPager::lineGoesAway_data()
{
    QTest::addColumn<bool>("whileDialling");
    QTest::addColumn<QString>("noMessages");

    QTest::newRow("during the probe") << false << "0";
    QTest::newRow("during the probe, unattended") << false << "1";
    QTest::newRow("while dialling") << true << "0";
    QTest::newRow("while dialling, unattended") << true << "1";
}

void tst_ModemPager::lineGoesAway()
{
    QFETCH(bool, whileDialling);
    QFETCH(QString, noMessages);

    World world(noMessages);
    // The real time limit: only the port's event can end the wait this soon.
    world.timings.modemAnswer = 30s;
    // A whole second of pause after the wait, with the port open if the
    // pager had not closed it on the event.
    world.timings.pauseSecond = 1s;
    const Reply hangUp = Reply::hangUpAfter(100ms);
    world.modem.setReplies(whileDialling ? QList<Reply>{Reply::ok(), hangUp} : QList<Reply>{hangUp});

    double cpuAtHangUp = 0;
    QElapsedTimer sinceHangUp;
    qsizetype linesAtHangUp = -1;
    connect(&world.modem, &PtyModem::hungUp, this, [&] {
        cpuAtHangUp = processCpuSeconds();
        sinceHangUp.start();
        linesAtHangUp = world.sentLines().size();
    });

    const PageOutcome outcome = world.pager.sendPage(world.sequence, world.port);
    const double cpu = processCpuSeconds() - cpuAtHangUp;
    QVERIFY(sinceHangUp.isValid());
    const qint64 wall = sinceHangUp.elapsed();

    QCOMPARE(outcome.result, Result::PortEvent);
    // Which of the two Qt reports depends on a stale errno.
    const int readError = modemEventCode(QSerialPort::ReadError);
    const int resourceError = modemEventCode(QSerialPort::ResourceError);
    QVERIFY2(outcome.code == readError || outcome.code == resourceError, qPrintable(QString::number(outcome.code)));
    BoxReporter(world.boxes).report(*pageNotice(outcome), world.messagesAllowed);
    const QString event = QStringLiteral("Modem Error - %1\r\nPlease check Modem setup in Control Panel.");
    if (noMessages == QLatin1String("0"))
        QVERIFY2(world.boxTexts() == QStringList{event.arg(readError)}
                     || world.boxTexts() == QStringList{event.arg(resourceError)},
                 qPrintable(world.boxTexts().join(QLatin1String(" | "))));
    else
        QCOMPARE(world.boxTexts(), QStringList());
    QStringList sent{QStringLiteral("AT\\r")};
    if (whileDialling)
        sent.append(kSequence + QStringLiteral(";\\r"));
    QCOMPARE(world.sentLines(), sent);
    QCOMPARE(linesAtHangUp, sent.size());
    QVERIFY2(wall < 10'000, "the wait did not end on the port's event");
    QVERIFY2(wall >= 900, "the pause after the wait was cut short");
    // A port left open on a vanished pty keeps a core busy; closed, the
    // process sleeps through the pause.
    QVERIFY2(cpu < 0.2 * double(wall) / 1000.0,
             qPrintable(QStringLiteral("%1 s of CPU in %2 ms after the line went away").arg(cpu).arg(wall)));
}

// A USB modem pulled out between two pages and put back: its device node
// goes, a new one comes, and the [Ports] path (a link, as udev makes them)
// names the new one. The page in between fails on its own; the one after
// works without a restart.
void tst_ModemPager::modemUnpluggedAndPluggedBack()
{
    World world;
    const QString link = world.home.path() + QStringLiteral("/ttyUSB-modem");
    QVERIFY(QFile::link(world.modem.devicePath(), link));
    ModemPorts ports;
    ports.configure(3, link);
    world.port = ports.port(3);
    QCOMPARE(world.port.device, link);
    const QByteArray whole = "AT\r" + kSequence.toLatin1() + ";\rATH\r";

    world.modem.setReplies({Reply::ok(), Reply::ok()});
    QVERIFY(world.page());
    QCOMPARE(world.outcome.result, Result::Sent);
    QCOMPARE(world.modem.received(), whole);

    const QString unplugged = world.modem.devicePath();
    world.modem.hangUp();
    QVERIFY2(!QFileInfo::exists(unplugged), qPrintable(unplugged));
    QVERIFY(world.page());
    QCOMPARE(world.outcome.result, Result::Unavailable);
    QVERIFY2(world.outcome.description.contains(link), qPrintable(world.outcome.description));
    QCOMPARE(world.boxes.boxes.size(), 1);
    QVERIFY2(world.boxTexts().constFirst().contains(link), qPrintable(world.boxTexts().constFirst()));
    QCOMPARE(world.modem.received(), whole);

    PtyModem pluggedBack;
    QVERIFY2(pluggedBack.isValid(), qPrintable(pluggedBack.errorString()));
    pluggedBack.setReplies({Reply::ok(), Reply::ok()});
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(pluggedBack.devicePath(), link));

    const PageOutcome outcome = world.pager.sendPage(world.sequence, world.port);
    QVERIFY(pluggedBack.sync());
    QCOMPARE(outcome.result, Result::Sent);
    QCOMPARE(pluggedBack.received(), whole);
    QVERIFY2(pluggedBack.isFree(), "the pager left the port open");
    QCOMPARE(world.boxes.boxes.size(), 1);
}

void tst_ModemPager::eventCodes()
{
    QCOMPARE(modemEventCode(QSerialPort::NoError), 0);
    std::set<int> codes;
    for (const auto error : {QSerialPort::DeviceNotFoundError, QSerialPort::PermissionError, QSerialPort::OpenError,
                             QSerialPort::WriteError, QSerialPort::ReadError, QSerialPort::ResourceError,
                             QSerialPort::UnsupportedOperationError, QSerialPort::UnknownError,
                             QSerialPort::TimeoutError, QSerialPort::NotOpenError}) {
        const int code = modemEventCode(error);
        QVERIFY2(code >= 1001, qPrintable(QString::number(error)));
        QVERIFY2(codes.insert(code).second, qPrintable(QStringLiteral("code %1 given twice").arg(code)));
    }
}

// The numbers the README gives users; they quote them when asking for help.
void tst_ModemPager::eventCodeNumbers_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<int>("code");

    QTest::newRow("ResourceError") << QSerialPort::ResourceError << 1001;
    QTest::newRow("ReadError") << QSerialPort::ReadError << 1002;
    QTest::newRow("WriteError") << QSerialPort::WriteError << 1003;
    QTest::newRow("UnsupportedOperationError") << QSerialPort::UnsupportedOperationError << 1004;
    QTest::newRow("TimeoutError") << QSerialPort::TimeoutError << 1005;
    QTest::newRow("PermissionError") << QSerialPort::PermissionError << 1006;
    QTest::newRow("DeviceNotFoundError") << QSerialPort::DeviceNotFoundError << 1007;
    QTest::newRow("OpenError") << QSerialPort::OpenError << 1008;
    QTest::newRow("NotOpenError") << QSerialPort::NotOpenError << 1009;
    QTest::newRow("UnknownError") << QSerialPort::UnknownError << 1010;
    QTest::newRow("NoError") << QSerialPort::NoError << 0;
}

void tst_ModemPager::eventCodeNumbers()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(int, code);
    QCOMPARE(modemEventCode(error), code);
}

QTEST_MAIN(tst_ModemPager)
#include "tst_ModemPager.moc"
