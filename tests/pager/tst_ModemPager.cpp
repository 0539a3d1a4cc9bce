#include "ModemEvents.h"
#include "ModemPager.h"
#include "PortName.h"
#include "PtyModem.h"
#include "RecordingMessageBoxes.h"
#include "ScreenPointer.h"
#include "SettingsStore.h"
#include "SharedValues.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QSettings>
#include <QtTest>

#include <ctime>
#include <set>

using namespace std::chrono_literals;
using Reply = PtyModem::Reply;

Q_DECLARE_METATYPE(PtyModem::Reply)

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
const QString kNoAnswer = QStringLiteral(
    "Modem failed to respond. Please check Modem Setting in your Window Control Panel.");
const QString kSequence = QStringLiteral("ATDT5551234,,,,*777**,");

// The lines the pager logs as written to the port, in order.
QStringList g_sentLines;
QtMessageHandler g_previousHandler = nullptr;

void recordSentLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "korvelle.pager") == 0 && message.startsWith(QLatin1String("sent ")))
        g_sentLines.append(message.mid(5));
    g_previousHandler(type, context, message);
}

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One page's world: a fresh settings folder, shared values with short time
// limits, recorded boxes and a modem on COM3.
struct World
{
    TestHome home;
    SharedValues shared;
    RecordingMessageBoxes boxes;
    PtyModem modem;
    ModemPager pager{shared, boxes};
    // What the pager held while each command line came in.
    QList<bool> busyDuringCommands;
    QList<PointerShape> pointerDuringCommands;
    QList<qint64> commandTimes;
    QElapsedTimer clock;

    explicit World(const QString &noMessages = QStringLiteral("0"))
    {
        shared.ProgramSetting.COMPort = QStringLiteral("3");
        shared.ProgramSetting.PageSequence = kSequence;
        shared.ProgramSetting.NoMessages = noMessages;
        shared.timings.modemAnswer = 800ms;
        shared.timings.pauseSecond = 100ms;
        modem.assignPort(3);
        clock.start();
        QObject::connect(&modem, &PtyModem::commandReceived, &modem, [this] {
            busyDuringCommands.append(shared.CheckBusy);
            pointerDuringCommands.append(screenPointer());
            commandTimes.append(clock.elapsed());
        });
        g_sentLines.clear();
    }

    // Sends the page and waits until the modem has read all it was sent.
    bool page()
    {
        pager.SendPage();
        seenDuringPage = busyDuringCommands.size();
        return modem.sync();
    }
    qsizetype seenDuringPage = 0;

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
    void portNumber_data();
    void portNumber();
    void portDevice_data();
    void portDevice();
    void openFailure_data();
    void openFailure();
    void lineGoesAway_data();
    void lineGoesAway();
    void eventCodes();

private:
    void verifyAfterPage(World &world);
};

void tst_ModemPager::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordSentLines);
    QLoggingCategory::setFilterRules(QStringLiteral("korvelle.pager.debug=true"));
    PtyModem probe;
    QVERIFY2(probe.isValid(), qPrintable(probe.errorString()));
}

// What holds after every page, whatever its outcome.
void tst_ModemPager::verifyAfterPage(World &world)
{
    QCOMPARE(world.shared.CheckBusy, false);
    QCOMPARE(screenPointer(), PointerShape::Default);
    QVERIFY2(world.modem.isFree(), "the pager left the port open");
    // The last command may reach the modem only after the page has returned.
    for (qsizetype i = 0; i < world.seenDuringPage; ++i) {
        QVERIFY(world.busyDuringCommands.at(i));
        QCOMPARE(world.pointerDuringCommands.at(i), PointerShape::ArrowHourglass);
    }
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
    QTest::addColumn<Reply>("dialReply");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("modemFailed");
    QTest::addColumn<QStringList>("boxes");

    const QByteArray dial = kSequence.toLatin1() + ";\r";
    const QByteArray whole = "AT\r" + dial + "ATH\r";
    const Reply bareOk = Reply::ok().withoutEcho();

    QTest::newRow("echo and OK") << "0" << kSequence << Reply::ok() << Reply::ok() << whole << 0 << QStringList();
    QTest::newRow("OK without echo") << "0" << kSequence << bareOk << bareOk << whole << 0 << QStringList();
    QTest::newRow("OK after a delay") << "0" << kSequence << Reply::ok(300ms) << Reply::ok(300ms) << whole << 0
                                      << QStringList();
    QTest::newRow("OK split across two reads") << "0" << kSequence << Reply::answer("\r\nO").then(100ms, "K\r\n")
                                               << Reply::ok() << whole << 0 << QStringList();
    // An OK that comes after the probe's answer, during the pause, is no
    // answer to the dial command that follows.
    QTest::newRow("stray OK before the dial") << "0" << kSequence << Reply::ok().then(30ms, "\r\nOK\r\n")
                                              << Reply::silence() << QByteArray("AT\r" + dial) << 1
                                              << QStringList{kNoAnswer};
    QTest::newRow("OK inside the echo") << "0" << QStringLiteral("ATDT555OK12") << Reply::ok() << Reply::echoOnly()
                                        << QByteArray("AT\rATDT555OK12;\rATH\r") << 0 << QStringList();
    QTest::newRow("lower-case ok") << "0" << kSequence << Reply::answer("\r\nok\r\n") << Reply::ok()
                                   << QByteArray("AT\r") << 1 << QStringList{kNoAnswer};
    QTest::newRow("lower-case ok, unattended") << "1" << kSequence << Reply::answer("\r\nok\r\n") << Reply::ok()
                                               << QByteArray("AT\r") << 1 << QStringList{kNoAnswer};
    QTest::newRow("silence") << "0" << kSequence << Reply::silence() << Reply::ok() << QByteArray("AT\r") << 1
                             << QStringList{kNoAnswer};
    QTest::newRow("garbage") << "0" << kSequence << Reply::answer(QByteArray("\r\nO\0K\xff\x01 ERROR O K\r\n", 19))
                             << Reply::ok() << QByteArray("AT\r") << 1 << QStringList{kNoAnswer};
    QTest::newRow("dial acknowledged too late") << "0" << kSequence << Reply::ok() << Reply::ok(2500ms)
                                                << QByteArray("AT\r" + dial) << 1 << QStringList{kNoAnswer};
    QTest::newRow("dial acknowledged too late, unattended")
        << "1" << kSequence << Reply::ok() << Reply::ok(2500ms) << QByteArray("AT\r" + dial) << 1
        << QStringList{kNoAnswer};
}

void tst_ModemPager::exchange()
{
    QFETCH(QString, noMessages);
    QFETCH(QString, sequence);
    QFETCH(Reply, probeReply);
    QFETCH(Reply, dialReply);
    QFETCH(QByteArray, wire);
    QFETCH(int, modemFailed);
    QFETCH(QStringList, boxes);

    World world(noMessages);
    world.shared.ProgramSetting.PageSequence = sequence;
    world.shared.ModemFailed = 1 - modemFailed; // the page sets it either way
    world.modem.setReplies({probeReply, dialReply});

    QVERIFY(world.page());
    QCOMPARE(world.modem.received(), wire);
    QCOMPARE(world.shared.ModemFailed, modemFailed);
    QCOMPARE(world.boxTexts(), boxes);
    verifyAfterPage(world);
    QCOMPARE(world.busyDuringCommands.size(), wire.count('\r'));
    QVERIFY(world.seenDuringPage >= 1);
    // Each command after the first waits for the answer and then one second.
    const qint64 second = world.shared.timings.pauseSecond.count();
    for (qsizetype i = 1; i < world.commandTimes.size(); ++i)
        QVERIFY2(world.commandTimes.at(i) - world.commandTimes.at(i - 1) >= second - 5,
                 qPrintable(QStringLiteral("command %1 came %2 ms after the one before")
                                .arg(i)
                                .arg(world.commandTimes.at(i) - world.commandTimes.at(i - 1))));
}

void tst_ModemPager::portNumber_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<int>("port");
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("2.6 rounds up") << "2.6" << 3;
    QTest::newRow("3.4 rounds down") << "3.4" << 3;
    QTest::newRow("3.5 rounds to even") << "3.5" << 4;
    QTest::newRow("2.5 rounds to even") << "2.5" << 2;
    QTest::newRow("leading blanks and trailing text") << "  3rd" << 3;
}

void tst_ModemPager::portNumber()
{
    QFETCH(QString, comPort);
    QFETCH(int, port);
    World world;
    world.modem.assignPort(port);
    world.shared.timings.pauseSecond = 1ms;
    world.shared.ProgramSetting.COMPort = comPort;
    world.modem.setReplies({Reply::ok(), Reply::ok()});

    QVERIFY(world.page());
    QCOMPARE(world.shared.ModemFailed, 0);
    QVERIFY(world.modem.received().endsWith("ATH\r"));
    verifyAfterPage(world);
}

void tst_ModemPager::portDevice_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("configured"); // COM2 in [Ports]; null: none
    QTest::addColumn<QString>("device");

    QTest::newRow("COM1") << qint64(1) << QString() << "/dev/ttyS0";
    QTest::newRow("COM9") << qint64(9) << QString() << "/dev/ttyS8";
    QTest::newRow("COM2 given as a path") << qint64(2) << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("COM2 given as a name") << qint64(2) << "ttyACM0" << "/dev/ttyACM0";
    QTest::newRow("COM2 given empty") << qint64(2) << "" << "/dev/ttyS1";
    QTest::newRow("COM3 beside a COM2") << qint64(3) << "/dev/ttyUSB0" << "/dev/ttyS2";
    QTest::newRow("port 0") << qint64(0) << QString() << QString();
    QTest::newRow("negative") << qint64(-1) << QString() << QString();
}

void tst_ModemPager::portDevice()
{
    QFETCH(qint64, number);
    QFETCH(QString, configured);
    QFETCH(QString, device);

    TestHome home;
    QDir().mkpath(SettingsStore::folderPath());
    if (!configured.isNull()) {
        QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/COM2"), configured);
    }
    QCOMPARE(modemDevice(number), device);
}

void tst_ModemPager::openFailure_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<QString>("device"); // what COM4 names: "missing", "file", or "busy" (the modem, held open)
    QTest::addColumn<QString>("noMessages");
    QTest::addColumn<QString>("named");  // the box names this

    for (const QString &noMessages : {QStringLiteral("0"), QStringLiteral("1")}) {
        const char *unattended = noMessages == QLatin1String("1") ? ", unattended" : "";
        QTest::addRow("port 0%s", unattended) << "0" << "" << noMessages << "COM0";
        QTest::addRow("no number%s", unattended) << "x" << "" << noMessages << "COM0";
        QTest::addRow("negative%s", unattended) << "-2" << "" << noMessages << "COM-2";
        QTest::addRow("missing device%s", unattended) << "4" << "missing" << noMessages << "missing";
        QTest::addRow("not a serial device%s", unattended) << "4" << "file" << noMessages << "file";
        QTest::addRow("device busy%s", unattended) << "4" << "busy" << noMessages << "busy";
    }
}

void tst_ModemPager::openFailure()
{
    QFETCH(QString, comPort);
    QFETCH(QString, device);
    QFETCH(QString, noMessages);
    QFETCH(QString, named);

    World world(noMessages);
    world.modem.setReplies({Reply::ok(), Reply::ok()});
    world.shared.ProgramSetting.COMPort = comPort;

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
    if (!path.isEmpty()) {
        QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/COM4"), path);
        named = path;
    }
    world.shared.ModemFailed = 0;

    QVERIFY(world.page());
    QCOMPARE(world.shared.ModemFailed, 1);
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
    world.shared.timings.modemAnswer = 30s;
    // A whole second of pause after the wait, with the port open if the
    // pager had not closed it on the event.
    world.shared.timings.pauseSecond = 1s;
    const Reply hangUp = Reply::hangUpAfter(100ms);
    world.modem.setReplies(whileDialling ? QList<Reply>{Reply::ok(), hangUp} : QList<Reply>{hangUp});

    double cpuAtHangUp = 0;
    QElapsedTimer sinceHangUp;
    qsizetype linesAtHangUp = -1;
    connect(&world.modem, &PtyModem::hungUp, this, [&] {
        cpuAtHangUp = processCpuSeconds();
        sinceHangUp.start();
        linesAtHangUp = g_sentLines.size();
    });

    world.pager.SendPage();
    const double cpu = processCpuSeconds() - cpuAtHangUp;
    QVERIFY(sinceHangUp.isValid());
    const qint64 wall = sinceHangUp.elapsed();

    QCOMPARE(world.shared.ModemFailed, 1);
    // Which of the two Qt reports depends on a stale errno.
    const QString event = QStringLiteral("Modem Error - %1\r\nPlease check Modem setup in Control Panel.");
    const QStringList readError{event.arg(modemEventCode(QSerialPort::ReadError))};
    const QStringList resourceError{event.arg(modemEventCode(QSerialPort::ResourceError))};
    if (noMessages == QLatin1String("0"))
        QVERIFY2(world.boxTexts() == readError || world.boxTexts() == resourceError,
                 qPrintable(world.boxTexts().join(QLatin1String(" | "))));
    else
        QCOMPARE(world.boxTexts(), QStringList());
    QStringList sent{QStringLiteral("AT\\r")};
    if (whileDialling)
        sent.append(kSequence + QStringLiteral(";\\r"));
    QCOMPARE(g_sentLines, sent);
    QCOMPARE(linesAtHangUp, sent.size());
    QVERIFY2(wall < 10'000, "the wait did not end on the port's event");
    QVERIFY2(wall >= 900, "the pause after the wait was cut short");
    // A port left open on a vanished pty keeps a core busy; closed, the
    // process sleeps through the pause.
    QVERIFY2(cpu < 0.2 * double(wall) / 1000.0,
             qPrintable(QStringLiteral("%1 s of CPU in %2 ms after the line went away").arg(cpu).arg(wall)));
    QCOMPARE(world.shared.CheckBusy, false);
    QCOMPARE(screenPointer(), PointerShape::Default);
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

QTEST_MAIN(tst_ModemPager)
#include "tst_ModemPager.moc"
