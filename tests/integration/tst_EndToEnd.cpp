// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckTimer.h"
#include "CheckWorld.h"
#include "MailCheck.h"
#include "ModemPager.h"
#include "NetworkManagerDialUp.h"
#include "NetworkManagerMock.h"
#include "Notice.h"
#include "ProgramWorld.h"
#include "PtyModem.h"
#include "Scrambler.h"
#include "ScreenPointer.h"
#include "ScriptedPop3Server.h"
#include "TestMessage.h"
#include "frmKorvelle.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QtTest>

#include <functional>

// Whole check cycles with the real subsystems wired together as the program
// wires them: the check against a scripted POP3 server, dial-up through
// NetworkManager on a private bus, the page through a modem on a
// pseudo-terminal.

using namespace std::chrono_literals;
using ModemReply = PtyModem::Reply;
using Commands = QList<QByteArray>;

Q_DECLARE_METATYPE(PtyModem::Reply)

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
const QString kSequence = QStringLiteral("ATDT5551234,,,,*777**,");
const QByteArray kPage = "AT\r" + kSequence.toLatin1() + ";\rATH\r";
const QString kNoAnswer = QStringLiteral(
    "Modem failed to respond. Please check Modem Setting in your Window Control Panel.");
const QString kUnableToRetrieve = QStringLiteral("Unable to retrieve Dialup Connection setting.");
const Commands kLogon{"USER joe", "PASS secret"};
constexpr int kComPort = 4;

QByteArray message(int number, const QByteArray &from = {})
{
    return TestMessage()
        .rawHeader("From", from.isEmpty() ? "someone" + QByteArray::number(number) + "@example.org" : from)
        .rawHeader("Subject", "Message " + QByteArray::number(number))
        .headers();
}

QList<QByteArray> messages(int count)
{
    QList<QByteArray> list;
    for (int i = 1; i <= count; ++i)
        list.append(message(i));
    return list;
}

// One program's world: its own settings folder, the scripted mail server,
// the modem on COM4, the real pager and NetworkManager reached over `bus`.
struct World : ScriptedCheckWorld
{
    PtyModem modem;
    NetworkManagerDialUp networkManager;
    ModemPager modemPager{timings};
    std::function<void()> onCaption;

    explicit World(const QDBusConnection &bus)
        : networkManager(timings, bus)
    {
        settings.COMPort = QString::number(kComPort);
        settings.PageSequence = kSequence;
        timings.modemAnswer = 5s;
        timings.dialActivation = 10s;
        timings.pauseSecond = 10ms;
        dialUp.through = &networkManager;
        pager.through = &modemPager;
        modem.assignPort(kComPort);
        QObject::connect(&check, &MailCheck::captionChanged, [this] {
            if (onCaption)
                onCaption();
        });
    }

    void run() { check.checkMailbox(settings, ModemPort{kComPort, modem.devicePath()}); }
    bool lastPageSent() const { return pager.lastSent(); }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : boxes.boxes)
            texts.append(box.text);
        return texts;
    }
};

// Where `call` first appears in the mock's log of method calls, -1 if not at all.
qsizetype callAt(const QString &log, const char *call)
{
    return log.indexOf(QLatin1Char(' ') + QLatin1String(call) + QLatin1Char(' '));
}

enum class DialFailure { LineBusy, LoginFailed, MissingEntry, NoNetworkManager };

} // namespace

Q_DECLARE_METATYPE(DialFailure)

class tst_EndToEnd final : public QObject
{
    Q_OBJECT

private:
    NetworkManagerMock m_nm;
    // A bus on which no NetworkManager runs.
    NetworkManagerMock m_bare;

    void verifyAfterCheck(World &world);

private Q_SLOTS:
    void initTestCase();
    void init();
    void checkEndsInOnePage_data();
    void checkEndsInOnePage();
    void modemThatDoesNotAnswer_data();
    void modemThatDoesNotAnswer();
    void modemSilentForThreeChecks();
    void modemUnpluggedAndPluggedBack();
    void dialCheckHangUpThenPage();
    void failedDialEndsTheCheck_data();
    void failedDialEndsTheCheck();
    void timerTickChecksAndPagesThroughTheProgram();
};

void tst_EndToEnd::initTestCase()
{
    PtyModem probe;
    QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
    QVERIFY2(m_nm.startBus(), qPrintable(m_nm.error()));
    QVERIFY2(m_nm.startNetworkManager(), qPrintable(m_nm.error()));
    QVERIFY2(m_bare.startBus(), qPrintable(m_bare.error()));
}

void tst_EndToEnd::init()
{
    QVERIFY2(m_nm.reset(), qPrintable(m_nm.error()));
    // The mock takes down active connections only with a device present.
    QVERIFY(!m_nm.addDevice().isEmpty());
}

// What holds after every check, whatever its outcome.
void tst_EndToEnd::verifyAfterCheck(World &world)
{
    QVERIFY(world.modem.sync());
    QCOMPARE(world.check.isBusy(), false);
    QCOMPARE(screenPointer(), PointerShape::Default);
    QVERIFY2(world.modem.isFree(), "the port was left open");
    for (const auto &box : world.boxes.boxes) {
        QCOMPARE(box.title, kTitle);
        QCOMPARE(box.buttons, BoxButtons::Ok);
    }
}

void tst_EndToEnd::checkEndsInOnePage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("senderFilter");
    QTest::addColumn<Commands>("tops");
    QTest::addColumn<QString>("caption");

    QTest::newRow("one message, no filters") << 1 << "1" << Commands{} << kTitle + " - Your Mailbox has 1 mail";
    QTest::newRow("three messages, no filters") << 3 << "1" << Commands{}
                                                << kTitle + " - Your Mailbox has 3 mails";
    // Message 2 comes from the boss; message 3 is never fetched. With a
    // header to read, CAPA asks first; this server refuses it, so TOP, one
    // at a time.
    QTest::newRow("three messages, sender in the list")
        << 3 << "2" << Commands{"CAPA", "TOP 1 0", "TOP 2 0"} << kTitle + " - Your Mailbox has 3 mails";
}

void tst_EndToEnd::checkEndsInOnePage()
{
    QFETCH(int, count);
    QFETCH(QString, senderFilter);
    QFETCH(Commands, tops);
    QFETCH(QString, caption);

    World world(m_nm.bus());
    QList<QByteArray> mailbox = messages(count);
    if (count > 1)
        mailbox[1] = message(2, "The Boss <BOSS@example.org>");
    world.server.setMessages(mailbox);
    world.settings.SenderFilter = senderFilter;
    QDir().mkpath(SettingsStore::folderPath());
    QFile list(SettingsStore::folderPath() + QStringLiteral("/Sender.dat"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    QVERIFY(list.write("nobody\r\nboss\r\n") > 0);
    list.close();
    world.modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    QList<bool> busyDuringPage;
    connect(&world.modem, &PtyModem::commandReceived, this,
            [&] { busyDuringPage.append(world.check.isBusy()); });

    world.run();

    verifyAfterCheck(world);
    QCOMPARE(world.modem.received(), kPage);
    QVERIFY(world.lastPageSent());
    QCOMPARE(world.boxTexts(), QStringList());
    QCOMPARE(world.captions, QStringList{caption});
    QCOMPARE(world.check.lastMailCount(), count);
    QCOMPARE(world.server.commands(), (kLogon + Commands{"STAT", "UIDL"} + tops + Commands{"QUIT"}));
    // "ATH" may reach the modem only once the page has returned; the two
    // commands before it came in while the check was still marked busy.
    QCOMPARE(busyDuringPage.size(), 3);
    QCOMPARE(busyDuringPage.first(2), (QList<bool>{true, true}));

    // Nothing new: the check runs, the modem hears nothing.
    world.server.clearCommands();
    world.run();

    verifyAfterCheck(world);
    QCOMPARE(world.modem.received(), kPage);
    QCOMPARE(world.server.connectionCount(), 2);
    QCOMPARE(world.server.commands(), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(world.captions, QStringList{caption});
    QCOMPARE(world.check.lastMailCount(), count);
    QCOMPARE(world.boxTexts(), QStringList());
}

void tst_EndToEnd::modemThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<ModemReply>("probeReply");
    QTest::addColumn<QByteArray>("wire");

    const QByteArray dial = "AT\r" + kSequence.toLatin1() + ";\r";
    QTest::newRow("silent") << "0" << ModemReply::silence() << QByteArray("AT\r");
    QTest::newRow("silent, unattended") << "1" << ModemReply::silence() << QByteArray("AT\r");
    // The unanswered dial is stopped by a lone CR and hung up.
    QTest::newRow("answers the probe, not the dial, unattended")
        << "1" << ModemReply::ok() << QByteArray(dial + "\rATH\r");
}

void tst_EndToEnd::modemThatDoesNotAnswer()
{
    QFETCH(QString, noMessages);
    QFETCH(ModemReply, probeReply);
    QFETCH(QByteArray, wire);

    World world(m_nm.bus());
    world.timings.modemAnswer = 300ms;
    world.settings.NoMessages = noMessages;
    world.server.setMessages(messages(2));
    world.modem.setReplies({probeReply, ModemReply::silence()});

    world.run();

    verifyAfterCheck(world);
    QCOMPARE(world.modem.received(), wire);
    QCOMPARE(world.pager.outcomes.last().result, PageOutcome::Result::NoAnswer);
    // Shown whatever NoMessages holds.
    QCOMPARE(world.boxTexts(), QStringList{kNoAnswer});
    QCOMPARE(world.boxes.boxes.first().icon, BoxIcon::Stop);
    // The mail part went through all the same.
    QCOMPARE(world.check.lastMailCount(), 2);
    QCOMPARE(world.captions, QStringList{kTitle + " - Your Mailbox has 2 mails"});
    QCOMPARE(world.server.commands(), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));

    // The next check runs, and its page goes out.
    world.timings.modemAnswer = 5s;
    world.server.setMessages(messages(3));
    world.server.clearCommands();
    world.modem.setReplies({ModemReply::ok(), ModemReply::ok()});

    world.run();

    verifyAfterCheck(world);
    QCOMPARE(world.server.commands(), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(world.check.lastMailCount(), 3);
    QCOMPARE(world.modem.received(), wire + kPage);
    QVERIFY(world.lastPageSent());
    QCOMPARE(world.boxTexts(), QStringList{kNoAnswer});
}

// A modem that stays silent for three checks with new mail and then
// answers: the fourth check pages, with nothing left over from the others.
void tst_EndToEnd::modemSilentForThreeChecks()
{
    World world(m_nm.bus());
    world.timings.modemAnswer = 300ms;
    world.modem.setReplies({ModemReply::silence(), ModemReply::silence(), ModemReply::silence(), ModemReply::ok(),
                            ModemReply::ok()});

    for (int count = 1; count <= 4; ++count) {
        world.server.setMessages(messages(count));
        world.run();
        verifyAfterCheck(world);
        QCOMPARE(world.check.lastMailCount(), count);
    }

    QCOMPARE(world.pager.outcomes.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(world.pager.outcomes.at(i).result, PageOutcome::Result::NoAnswer);
    QVERIFY(world.lastPageSent());
    QCOMPARE(world.modem.received(), "AT\rAT\rAT\r" + kPage);
    QCOMPARE(world.boxTexts(), (QStringList{kNoAnswer, kNoAnswer, kNoAnswer}));
}

// A USB modem pulled out between two checks and put back: the [Ports] path
// is a link (as udev makes them) that dangles while it is out and then names
// the new device. The check in between fails its page alone; the one after
// pages without a restart.
void tst_EndToEnd::modemUnpluggedAndPluggedBack()
{
    World world(m_nm.bus());
    const QString link = world.home.path() + QStringLiteral("/ttyUSB-modem");
    QVERIFY(QFile::link(world.modem.devicePath(), link));
    ModemPorts ports;
    ports.configure(kComPort, link);
    const ModemPort port = ports.port(kComPort);
    world.modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    world.server.setMessages(messages(1));

    world.check.checkMailbox(world.settings, port);
    verifyAfterCheck(world);
    QVERIFY(world.lastPageSent());
    QCOMPARE(world.modem.received(), kPage);

    world.modem.hangUp();
    world.server.setMessages(messages(2));
    world.check.checkMailbox(world.settings, port);

    QCOMPARE(world.pager.outcomes.size(), 2);
    QCOMPARE(world.pager.outcomes.last().result, PageOutcome::Result::Unavailable);
    QCOMPARE(world.boxes.boxes.size(), 1);
    QVERIFY2(world.boxTexts().constFirst().contains(link), qPrintable(world.boxTexts().constFirst()));
    QVERIFY(!world.check.isBusy());
    QCOMPARE(world.check.lastMailCount(), 2);

    PtyModem pluggedBack;
    QVERIFY2(pluggedBack.isValid(), qPrintable(pluggedBack.errorString()));
    pluggedBack.setReplies({ModemReply::ok(), ModemReply::ok()});
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(pluggedBack.devicePath(), link));
    world.server.setMessages(messages(3));
    world.server.clearCommands();

    world.check.checkMailbox(world.settings, port);

    QVERIFY(pluggedBack.sync());
    QVERIFY(world.lastPageSent());
    QCOMPARE(pluggedBack.received(), kPage);
    QVERIFY2(pluggedBack.isFree(), "the port was left open");
    QVERIFY(!world.check.isBusy());
    QCOMPARE(world.server.commands(), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(world.boxes.boxes.size(), 1);
}

void tst_EndToEnd::dialCheckHangUpThenPage()
{
    World world(m_nm.bus());
    const QString profile = m_nm.addConnection(QStringLiteral("Mobile"));
    m_nm.addConnection(QStringLiteral("Office"), QStringLiteral("pppoe"));
    world.settings.Connection = QStringLiteral("Mobile");
    world.server.setMessages(messages(2));
    world.modem.setReplies({ModemReply::ok(), ModemReply::ok()});

    // While the mailbox is being read: the connection is up and not yet taken down.
    QStringList activeDuringCheck;
    QString profileDuringCheck;
    QString logDuringCheck;
    Commands commandsDuringCheck;
    world.onCaption = [&] {
        activeDuringCheck = m_nm.activeConnections();
        profileDuringCheck = m_nm.profileOf(activeDuringCheck.value(0));
        logDuringCheck = m_nm.callLog();
        commandsDuringCheck = world.server.commands();
    };
    // When the modem hears the first command: the mailbox is done with and
    // the connection is down.
    QString logAtPage;
    Commands commandsAtPage;
    QStringList activeAtPage{QStringLiteral("(not paged)")};
    connect(&world.modem, &PtyModem::commandReceived, this, [&] {
        if (!logAtPage.isEmpty())
            return;
        logAtPage = m_nm.callLog();
        commandsAtPage = world.server.commands();
        activeAtPage = m_nm.activeConnections();
    });

    world.run();

    verifyAfterCheck(world);
    QCOMPARE(activeDuringCheck.size(), 1);
    QCOMPARE(profileDuringCheck, profile);
    QVERIFY2(callAt(logDuringCheck, "ActivateConnection") >= 0, qPrintable(logDuringCheck));
    QCOMPARE(callAt(logDuringCheck, "DeactivateConnection"), -1);
    QCOMPARE(commandsDuringCheck, (kLogon + Commands{"STAT", "UIDL"}));

    QVERIFY2(callAt(logAtPage, "DeactivateConnection") > callAt(logAtPage, "ActivateConnection"),
             qPrintable(logAtPage));
    QCOMPARE(commandsAtPage, (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(activeAtPage, QStringList());

    QCOMPARE(world.modem.received(), kPage);
    QVERIFY(world.lastPageSent());
    QCOMPARE(world.networkManager.lastApiResult(), 0);
    QCOMPARE(world.check.lastMailCount(), 2);
    QCOMPARE(world.boxTexts(), QStringList());
    QCOMPARE(m_nm.activeConnections(), QStringList());
    QCOMPARE(world.server.connectionCount(), 1);
    QTRY_COMPARE(world.server.closedCount(), 1);
}

void tst_EndToEnd::failedDialEndsTheCheck_data()
{
    QTest::addColumn<DialFailure>("failure");
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<QString>("text");

    QTest::newRow("line busy") << DialFailure::LineBusy << "0" << "Error 676: Line Busy";
    QTest::newRow("line busy, unattended") << DialFailure::LineBusy << "1" << "Error 676: Line Busy";
    QTest::newRow("login refused") << DialFailure::LoginFailed << "0" << "Error 691: Authentication Failure";
    QTest::newRow("no such entry") << DialFailure::MissingEntry << "0" << kUnableToRetrieve;
    QTest::newRow("no such entry, unattended") << DialFailure::MissingEntry << "1" << kUnableToRetrieve;
    QTest::newRow("no NetworkManager") << DialFailure::NoNetworkManager << "0" << kUnableToRetrieve;
}

void tst_EndToEnd::failedDialEndsTheCheck()
{
    QFETCH(DialFailure, failure);
    QFETCH(QString, noMessages);
    QFETCH(QString, text);

    const bool networkManager = failure != DialFailure::NoNetworkManager;
    World world(networkManager ? m_nm.bus() : m_bare.bus());
    m_nm.addConnection(QStringLiteral("Mobile"));
    if (failure == DialFailure::LineBusy)
        m_nm.scriptFailure(23, 3, NetworkManagerMock::Signals::AfterAnswer);
    if (failure == DialFailure::LoginFailed)
        m_nm.scriptFailure(-1, 10, NetworkManagerMock::Signals::BeforeAnswer);
    world.settings.Connection =
        failure == DialFailure::MissingEntry ? QStringLiteral("Nowhere") : QStringLiteral("Mobile");
    world.settings.NoMessages = noMessages;
    world.check.setLastMailCount(2);
    world.server.setMessages(messages(3));
    world.modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    QList<bool> busyAtBox;
    world.boxes.onShow = [&](const RecordingMessageBoxes::Box &) { busyAtBox.append(world.check.isBusy()); };

    world.run();

    verifyAfterCheck(world);
    if (noMessages == QLatin1String("0")) {
        QCOMPARE(world.boxTexts(), QStringList{text});
        QCOMPARE(world.boxes.boxes.first().icon, BoxIcon::Exclamation);
        QCOMPARE(busyAtBox, QList<bool>{false});
    } else {
        QCOMPARE(world.boxTexts(), QStringList());
    }
    QCOMPARE(world.server.connectionsBeforeProbe(), 0);
    QCOMPARE(world.server.commands(), Commands());
    QCOMPARE(world.modem.received(), QByteArray());
    QCOMPARE(world.check.lastMailCount(), 2);
    QCOMPARE(world.captions, QStringList());

    const QString log = m_nm.callLog();
    const bool dialled = failure == DialFailure::LineBusy || failure == DialFailure::LoginFailed;
    if (dialled) {
        // The failed dial left an active connection behind; the hang-up took it down.
        QVERIFY2(callAt(log, "DeactivateConnection") > callAt(log, "ActivateConnection"), qPrintable(log));
    } else {
        QCOMPARE(callAt(log, "ActivateConnection"), -1);
    }
    QCOMPARE(m_nm.activeConnections(), QStringList());
}

// The path the running program takes: settings read from the file, the
// check timer's tick, the check against the mail server, the caption, the
// page through the modem that the file's [Ports] names.
void tst_EndToEnd::timerTickChecksAndPagesThroughTheProgram()
{
    ScriptedPop3Server server;
    server.setMessages(messages(2));
    PtyModem modem;
    modem.setReplies({ModemReply::ok(), ModemReply::ok()});
    QList<PointerShape> pointerAtCommand;
    connect(&modem, &PtyModem::commandReceived, this, [&] { pointerAtCommand.append(screenPointer()); });
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.PageSequence = kSequence;
    stored.Interval = QStringLiteral("1");
    ProgramWorld w;
    w.timings.checkTick = 50ms;
    w.timings.pauseSecond = 10ms;
    Program &program =
        w.start({.stored = stored, .modem = &modem, .mailPort = server.port(), .recordDialUp = false});
    QVERIFY(!program.mainWindow().isVisible());
    QVERIFY(program.timer().isOn());
    QCOMPARE(program.mainWindow().windowTitle(), kTitle);

    QTRY_VERIFY_WITH_TIMEOUT(modem.received().endsWith("ATH\r"), 20'000);
    program.timer().setOn(false);
    QTRY_VERIFY(!program.mailCheck().isBusy());
    QVERIFY(modem.sync());

    QCOMPARE(modem.received(), kPage);
    QCOMPARE(program.mainWindow().windowTitle(), kTitle + " - Your Mailbox has 2 mails");
    QCOMPARE(program.mailCheck().lastMailCount(), 2);
    QCOMPARE(server.commands().mid(0, 5), (kLogon + Commands{"STAT", "UIDL", "QUIT"}));
    QCOMPARE(pointerAtCommand.first(2), (QList<PointerShape>{PointerShape::ArrowHourglass, PointerShape::ArrowHourglass}));
    QCOMPARE(screenPointer(), PointerShape::Default);
    QVERIFY2(modem.isFree(), "the port was left open");
    QCOMPARE(w.boxes.boxes.size(), 0);
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_EndToEnd.moc"
