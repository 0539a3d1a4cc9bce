// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The real program ended between a page and what follows it, by the session
// (SIGTERM) or outright (SIGKILL), and started again: the page still awaits
// its answer (its repeat or escalation comes, an answer still counts) and
// the pages of the last hour still count against the hourly limit.

#include "DeliveryState.h"
#include "GammuPdus.h"
#include "ModemManagerMock.h"
#include "RealProgramWorld.h"
#include "TestMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <signal.h>

namespace {

constexpr int kComPort = 4;
constexpr qint64 kMinute = 60;
const QString kPhone = QStringLiteral("+447700900123");
const QString kSecondPhone = QStringLiteral("+447700900999");
const QString kPageText = QStringLiteral("Mail from alert@example.org: Down");
// A check that found nothing new: the one before it has ended.
const QString kQuietCheck = QStringLiteral("0 unseen; no page");

// Every page a text to the phone, checked at every tick.
ProgramSettingRecord textingSettings()
{
    ProgramSettingRecord stored = completeSettings();
    stored.COMPort = QString::number(kComPort);
    stored.PageChannel = QStringLiteral("SMS");
    stored.PageSequence.clear();
    stored.SmsNumber = kPhone;
    stored.Interval = QStringLiteral("1");
    stored.NoMessages = QStringLiteral("1");
    return stored;
}

QByteArray mail(const QString &subject)
{
    return TestMessage().from(QStringLiteral("alert@example.org")).subject(subject).headers();
}

struct SentText
{
    QString number;
    QString text;
};

// What Gammu reads from a one-part PDU the modem was given.
SentText sentText(const QByteArray &pdu)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(DECODE_SMS_PDU), QString::fromLatin1(pdu)});
    if (!process.waitForFinished(15'000) || process.exitCode() != 0)
        return {{}, QStringLiteral("(not decoded: %1)").arg(QString::fromLocal8Bit(process.readAllStandardError()))};
    const QJsonObject first = QJsonDocument::fromJson(process.readAllStandardOutput().split('\n').value(0)).object();
    return {first.value(QLatin1String("number")).toString(), first.value(QLatin1String("text")).toString()};
}

// The phone's answer, sent now.
QByteArray answerPdu(const QString &text)
{
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return gammuDeliverPdus(QStringLiteral(ENCODE_SMS_DELIVER), {{QStringLiteral("number"), kPhone},
                                                                 {QStringLiteral("text"), text},
                                                                 {QStringLiteral("time"), now}})
        .value(0);
}

// The run has written `text` at least `times` times.
bool wrote(RealProgramWorld &w, const QString &text, int times = 1)
{
    return w.program && w.program->output().count(text) >= times;
}

enum class Answer { None, AfterRestart, WhileStopped };

} // namespace

class tst_DeliveryAcrossRestart final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // ModemManager on a system bus of the test's own, which the program
        // runs inherit; the modem on the COM port needs none.
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_mm.busAddress().toLocal8Bit());
    }
    void init() { QVERIFY(m_mm.reset()); }

    void pageAwaitingAnAnswerGoesOn_data();
    void pageAwaitingAnAnswerGoesOn();
    void hourlyLimitHoldsAcrossRestart_data();
    void hourlyLimitHoldsAcrossRestart();
    void answerThroughModemManagerCounts_data();
    void answerThroughModemManagerCounts();

private:
    ModemManagerMock m_mm;
};

void tst_DeliveryAcrossRestart::pageAwaitingAnAnswerGoesOn_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<QString>("escalateTo");
    QTest::addColumn<qint64>("aheadSeconds");   // how long the program was stopped
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("nextTextTo");    // where the text after the restart goes; empty: none
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        const char *const ended = signalNumber == SIGTERM ? "SIGTERM" : "SIGKILL";
        QTest::addRow("%s, stopped past the wait: the repeat comes", ended)
            << signalNumber << 1 << QString() << 10 * kMinute << Answer::None << kPhone;
        QTest::addRow("%s, stopped past the wait, no repeats: the escalation comes", ended)
            << signalNumber << 0 << kSecondPhone << 10 * kMinute << Answer::None << kSecondPhone;
        QTest::addRow("%s, answered after the restart: acknowledged", ended)
            << signalNumber << 1 << kSecondPhone << qint64(0) << Answer::AfterRestart << QString();
        QTest::addRow("%s, answered while stopped: acknowledged", ended)
            << signalNumber << 1 << kSecondPhone << qint64(0) << Answer::WhileStopped << QString();
    }
}

void tst_DeliveryAcrossRestart::pageAwaitingAnAnswerGoesOn()
{
    QFETCH(int, signalNumber);
    QFETCH(int, repeats);
    QFETCH(QString, escalateTo);
    QFETCH(qint64, aheadSeconds);
    QFETCH(Answer, answer);
    QFETCH(QString, nextTextTo);

    ProgramSettingRecord stored = textingSettings();
    stored.AckRepeat = QStringLiteral("1");
    stored.AckMinutes = QStringLiteral("10");
    stored.Repeats = QString::number(repeats);
    stored.EscalateTo = escalateTo;
    RealProgramWorld w(QStringLiteral(PROGRAM_FILE), stored);
    QVERIFY2(w.modem.isValid(), qPrintable(w.modem.errorString()));
    w.server.setMessages({mail(QStringLiteral("Down"))});
    w.server.setUniqueIds({"m1"});

    w.run();
    QTRY_COMPARE_WITH_TIMEOUT(w.modem.messages().size(), 1, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(wrote(w, kQuietCheck), 20'000);
    const QList<AwaitingAnswer> awaiting = DeliveryStateFile().read().awaiting;
    QCOMPARE(awaiting.size(), 1);
    const QString code = awaiting.constFirst().code;
    QVERIFY2(sentText(w.modem.messages().constFirst()).text.contains(code), qPrintable(code));
    QVERIFY2(w.end(signalNumber), qPrintable(w.lastOutput));

    if (answer == Answer::WhileStopped)
        w.modem.storeMessage(answerPdu(code));
    w.run(aheadSeconds);
    if (answer == Answer::AfterRestart) {
        QTRY_VERIFY_WITH_TIMEOUT(wrote(w, kQuietCheck), 20'000);
        w.modem.storeMessage(answerPdu(code));
    }

    if (!nextTextTo.isEmpty()) {
        QTRY_VERIFY2_WITH_TIMEOUT(w.modem.messages().size() == 2, qPrintable(w.program->output()), 20'000);
        const SentText next = sentText(w.modem.messages().at(1));
        QCOMPARE(next.number, nextTextTo);
        QVERIFY2(next.text.contains(kPageText), qPrintable(next.text));
        if (nextTextTo == kPhone) // a repeat asks for the same answer
            QVERIFY2(next.text.contains(code), qPrintable(next.text));
        return;
    }
    // The answer is read, deleted and counts: nothing awaits one any more.
    QTRY_VERIFY2_WITH_TIMEOUT(wrote(w, QStringLiteral("answered the page")), qPrintable(w.program->output()), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(w.modem.storedIndexes().isEmpty(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(DeliveryStateFile().read().awaiting.isEmpty(), 20'000);
    // Stopped again past the wait and the repeats: nothing more is sent for it.
    QVERIFY2(w.end(SIGTERM), qPrintable(w.lastOutput));
    w.run(60 * kMinute);
    QTRY_VERIFY_WITH_TIMEOUT(wrote(w, kQuietCheck, 3), 20'000);
    QCOMPARE(w.modem.messages().size(), 1);
}

void tst_DeliveryAcrossRestart::hourlyLimitHoldsAcrossRestart_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<qint64>("aheadSeconds"); // how long the program was stopped
    QTest::addColumn<bool>("paged");          // the next mail pages at once
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        const char *const ended = signalNumber == SIGTERM ? "SIGTERM" : "SIGKILL";
        QTest::addRow("%s, back within the hour: the next mail waits", ended)
            << signalNumber << 2 * kMinute << false;
        QTest::addRow("%s, back after the hour: the next mail pages", ended)
            << signalNumber << 62 * kMinute << true;
    }
}

// One page an hour, and a flood window shorter than the time the program
// was stopped: only the hour's count can hold the next mail.
void tst_DeliveryAcrossRestart::hourlyLimitHoldsAcrossRestart()
{
    QFETCH(int, signalNumber);
    QFETCH(qint64, aheadSeconds);
    QFETCH(bool, paged);

    ProgramSettingRecord stored = textingSettings();
    stored.FloodControl = QStringLiteral("1");
    stored.FloodMinutes = QStringLiteral("1");
    stored.PagesPerHour = QStringLiteral("1");
    RealProgramWorld w(QStringLiteral(PROGRAM_FILE), stored);
    QVERIFY2(w.modem.isValid(), qPrintable(w.modem.errorString()));
    w.server.setMessages({mail(QStringLiteral("Down"))});
    w.server.setUniqueIds({"m1"});

    w.run();
    QTRY_COMPARE_WITH_TIMEOUT(w.modem.messages().size(), 1, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(wrote(w, kQuietCheck), 20'000);
    QCOMPARE(DeliveryStateFile().read().lastHour.size(), 1);
    QVERIFY2(w.end(signalNumber), qPrintable(w.lastOutput));

    w.server.setMessages({mail(QStringLiteral("Down")), mail(QStringLiteral("Disk full"))});
    w.server.setUniqueIds({"m1", "m2"});
    w.run(aheadSeconds);
    // The check that judged the new mail has ended once one finds nothing new.
    QTRY_VERIFY_WITH_TIMEOUT(wrote(w, QStringLiteral("2 messages, ") + kQuietCheck), 20'000);
    if (paged) {
        QTRY_COMPARE_WITH_TIMEOUT(w.modem.messages().size(), 2, 20'000);
        const SentText next = sentText(w.modem.messages().at(1));
        QVERIFY2(next.text.contains(QLatin1String("Disk full")), qPrintable(next.text));
        return;
    }
    QCOMPARE(w.modem.messages().size(), 1);
    QCOMPARE(DeliveryStateFile().read().waiting.messages, 1);
}

void tst_DeliveryAcrossRestart::answerThroughModemManagerCounts_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<Answer>("answer");
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        const char *const ended = signalNumber == SIGTERM ? "SIGTERM" : "SIGKILL";
        QTest::addRow("%s, answered after the restart", ended) << signalNumber << Answer::AfterRestart;
        QTest::addRow("%s, answered while stopped: the text waits in ModemManager", ended)
            << signalNumber << Answer::WhileStopped;
    }
}

// The page went through ModemManager; its answer is read from there after the restart.
void tst_DeliveryAcrossRestart::answerThroughModemManagerCounts()
{
    QFETCH(int, signalNumber);
    QFETCH(Answer, answer);
    const QString imei = QStringLiteral("861234560000017");
    const QString modem = m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), imei}});
    QVERIFY(!modem.isEmpty());
    const auto creates = [this] { return m_mm.history().filter(QStringLiteral("Create ")).size(); };

    ProgramSettingRecord stored = textingSettings();
    stored.COMPort.clear();
    stored.SmsModem = imei;
    stored.AckRepeat = QStringLiteral("1");
    RealProgramWorld w(QStringLiteral(PROGRAM_FILE), stored);
    w.server.setMessages({mail(QStringLiteral("Down"))});
    w.server.setUniqueIds({"m1"});

    w.run();
    QTRY_COMPARE_WITH_TIMEOUT(creates(), 1, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(wrote(w, kQuietCheck), 20'000);
    const QList<AwaitingAnswer> awaiting = DeliveryStateFile().read().awaiting;
    QCOMPARE(awaiting.size(), 1);
    const QString code = awaiting.constFirst().code;
    QVERIFY2(w.end(signalNumber), qPrintable(w.lastOutput));

    const auto answerNow = [&] {
        return m_mm.addIncomingText(modem, kPhone, code,
                                    QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    };
    QString answerPath;
    if (answer == Answer::WhileStopped)
        answerPath = answerNow();
    w.run();
    if (answer == Answer::AfterRestart) {
        QTRY_VERIFY_WITH_TIMEOUT(wrote(w, kQuietCheck), 20'000);
        answerPath = answerNow();
    }
    QVERIFY(!answerPath.isEmpty());
    QTRY_VERIFY2_WITH_TIMEOUT(wrote(w, QStringLiteral("answered the page")), qPrintable(w.program->output()), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(m_mm.history().contains(QStringLiteral("Delete %1 %2").arg(modem, answerPath)), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(DeliveryStateFile().read().awaiting.isEmpty(), 20'000);
    QCOMPARE(creates(), 1);
}

QTEST_GUILESS_MAIN(tst_DeliveryAcrossRestart)
#include "tst_DeliveryAcrossRestart.moc"
