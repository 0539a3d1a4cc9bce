// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DeliveryPolicy.h"
#include "LogLines.h"
#include "LogText.h"
#include "PhoneNumberMatch.h"
#include "SettingsStore.h"
#include "TestClock.h"
#include "TestHome.h"

#include <QFile>
#include <QtTest>

#include <memory>
#include <tuple>

#include <time.h>

Q_DECLARE_METATYPE(PageChannel)

// The delivery policy driven as the check cycle will drive it, on a clock
// the test moves: what is paged, when, to whom, and what survives a restart.
class tst_DeliveryPolicy final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everythingOffPagesEachCheckOnce_data();
    void everythingOffPagesEachCheckOnce();
    void answeredBeforeTheFirstRepeat();
    void neverAnswered_data();
    void neverAnswered();
    void repliesThatDoNotAnswer_data();
    void repliesThatDoNotAnswer();
    void whatAcknowledges_data();
    void whatAcknowledges();
    void codesFreshForAMonth();
    void oldStateWithSmallCodes();
    void countryCodes();
    void restartBetweenPageAndAnswer();
    void quietHoursKeepAllButVip_data();
    void quietHoursKeepAllButVip();
    void quietEndingInTheSkippedHourEnds();
    void floodOfTwentyMessages();
    void clockStepsKeepWaits_data();
    void clockStepsKeepWaits();

    void heldBeforeQuietHoursPagesWhenFreed_data();
    void heldBeforeQuietHoursPagesWhenFreed();
    void stateNotWrittenIsSaid();
    void pagesNobodyCanAnswerAreNotRepeated_data();
    void pagesNobodyCanAnswerAreNotRepeated();
    void deadLineEscalates_data();
    void deadLineEscalates();
    void damagedStateAsksToLook();
    void stateWithinThePolicysLimits_data();
    void stateWithinThePolicysLimits();
    void stateReadsBackAsWritten();
    void settingsFromTheRecord();
};

namespace {

// 4 January 2027 is a Monday.
QDateTime monday(int hour, int minute = 0)
{
    return QDateTime(QDate(2027, 1, 4), QTime(hour, minute));
}

const QString kNumber = QStringLiteral("+44 7700 900123");
const QString kSecond = QStringLiteral("+44 1632 960000");

PolicySettings textsAnswered(qint64 repeats = 3)
{
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, PageChannel::Sms, kNumber};
    settings.acknowledgement = true;
    settings.ackMinutes = 10;
    settings.repeats = repeats;
    return settings;
}

MatchedMail mail(const QString &text, bool vip = false)
{
    return {QStringLiteral("sender"), QStringLiteral("subject"), text, vip, monday(0)};
}

QString mailText(int n)
{
    return QStringLiteral("Mail from m%1: s").arg(n);
}

} // namespace

void tst_DeliveryPolicy::everythingOffPagesEachCheckOnce_data()
{
    QTest::addColumn<PageChannel>("channel");
    QTest::newRow("numeric") << PageChannel::Numeric;
    QTest::newRow("SMS") << PageChannel::Sms;
    QTest::newRow("TAP") << PageChannel::Tap;
}

// A settings file from before the policy: every check with matching mail
// pages once, at once, naming the first message; nothing waits, nothing is written.
void tst_DeliveryPolicy::everythingOffPagesEachCheckOnce()
{
    QFETCH(PageChannel, channel);
    TestHome home;
    ProgramSettingRecord record = ProgramSettingRecord::defaults();
    record.PageChannel = pageChannelText(channel);
    record.SmsNumber = kNumber;
    record.PagerId = QStringLiteral("1234");
    record.PageSequence = QStringLiteral("ATDT5551234,,,*777**,");
    TestClock clock(monday(23));
    DeliveryPolicy policy(policySettingsOf(record), clock);
    const QString first = channel == PageChannel::Numeric ? QString() : mailText(1);
    for (int check = 0; check < 3; ++check) {
        const MatchOutcome outcome = policy.mailMatched({mail(first), mail(mailText(2)), mail(mailText(3))});
        QCOMPARE(outcome.orders.size(), 1);
        const PageOrder &order = outcome.orders.first();
        QCOMPARE(order.kind, PageOrder::Kind::First);
        QCOMPARE(order.recipient.who, Recipient::Who::Primary);
        QCOMPARE(order.recipient.channel, channel);
        QCOMPARE(order.text, first);
        QCOMPARE(order.replyCode, QString());
        QCOMPARE(outcome.kept + outcome.joined + outcome.silenced, qint64(0));
        policy.pageSent(order.id);
        clock.advanceSeconds(30);
    }
    clock.advanceMinutes(24 * 60);
    QVERIFY(policy.due().isEmpty());
    QVERIFY(!policy.nextDue().isValid());
    QVERIFY(!QFile::exists(DeliveryStateFile::defaultPath()));
}

void tst_DeliveryPolicy::answeredBeforeTheFirstRepeat()
{
    TestHome home;
    TestClock clock(monday(9));
    DeliveryPolicy policy(textsAnswered(), clock);
    const QList<PageOrder> orders = policy.mailMatched({mail(mailText(1))}).orders;
    QCOMPARE(orders.size(), 1);
    const QString code = orders.first().replyCode;
    QVERIFY2(code.size() == 4 && code.toInt() >= 1000, qPrintable(code));
    QCOMPARE(orders.first().text, QStringLiteral("Reply %1 to stop repeats: ").arg(code) + mailText(1));
    policy.pageSent(orders.first().id);
    QCOMPARE(policy.nextDue(), monday(9, 10));

    clock.advanceMinutes(4);
    // The network gives the number in its national form.
    const ReplyOutcome reply = policy.replyReceived(QStringLiteral("07700900123"), code, clock.now());
    QCOMPARE(reply.result, ReplyOutcome::Result::Acknowledged);
    QCOMPARE(reply.pageId, orders.first().pageId);
    QCOMPARE(reply.at, monday(9, 4));
    QCOMPARE(reply.pageText, mailText(1));
    QCOMPARE(reply.repeatsMade, qint64(0));

    clock.advanceMinutes(120);
    QVERIFY(!policy.nextDue().isValid());
    QVERIFY(policy.due().isEmpty());
    // The same reply again answers nothing any more.
    QCOMPARE(policy.replyReceived(kNumber, code, clock.now()).result,
             ReplyOutcome::Result::WrongNumber);
}

void tst_DeliveryPolicy::neverAnswered_data()
{
    QTest::addColumn<QString>("second"); // empty: nobody to escalate to
    QTest::newRow("repeats, then the second recipient") << kSecond;
    QTest::newRow("repeats, then nothing more") << QString();
}

void tst_DeliveryPolicy::neverAnswered()
{
    QFETCH(QString, second);
    TestHome home;
    TestClock clock(monday(9));
    PolicySettings settings = textsAnswered(2);
    settings.second.address = second;
    DeliveryPolicy policy(settings, clock);
    const PageOrder first = policy.mailMatched({mail(mailText(1))}).orders.value(0);
    policy.pageSent(first.id);

    for (int repeat = 1; repeat <= 2; ++repeat) {
        clock.advanceSeconds(9 * 60 + 59);
        QVERIFY(policy.due().isEmpty());
        clock.advanceSeconds(1);
        const QList<PageOrder> orders = policy.due();
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders.first().kind, PageOrder::Kind::Repeat);
        QCOMPARE(orders.first().pageId, first.id);
        QCOMPARE(orders.first().text, first.text);
        QCOMPARE(orders.first().replyCode, first.replyCode);
        // The wait runs from when the repeat went out, not from when it was ordered.
        QVERIFY(!policy.nextDue().isValid());
        clock.advanceMinutes(1);
        policy.pageSent(orders.first().id);
        QCOMPARE(policy.nextDue(), clock.now().addSecs(600));
    }
    clock.advanceMinutes(10);
    const QList<PageOrder> last = policy.due();
    if (second.isEmpty()) {
        QVERIFY(last.isEmpty());
        QVERIFY(policy.state().awaiting.isEmpty());
        QVERIFY(!policy.nextDue().isValid());
        return;
    }
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.first().kind, PageOrder::Kind::Escalation);
    QCOMPARE(last.first().recipient, (Recipient{Recipient::Who::Second, PageChannel::Sms, kSecond}));
    QCOMPARE(last.first().text, QStringLiteral("No answer to: ") + mailText(1));
    policy.pageSent(last.first().id);
    // A late answer still counts; after one more wait, nothing more comes.
    clock.advanceMinutes(10);
    QVERIFY(policy.due().isEmpty());
    QVERIFY(!policy.nextDue().isValid());
}

void tst_DeliveryPolicy::repliesThatDoNotAnswer_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ReplyOutcome::Result>("result");
    QTest::addColumn<qint64>("age"); // minutes its time stamp is older than now

    using R = ReplyOutcome::Result;
    // "%1" stands for the code of the page answered.
    QTest::newRow("another number") << QStringLiteral("+44 7700 900999") << QStringLiteral("%1") << R::WrongNumber << qint64(0);
    QTest::newRow("another country, the same national number")
        << QStringLiteral("+33 7700 900123") << QStringLiteral("%1") << R::WrongNumber << qint64(0);
    QTest::newRow("national form, only the last digits alike")
        << QStringLiteral("0900 123") << QStringLiteral("%1") << R::WrongNumber << qint64(0);
    QTest::newRow("a network's name") << QStringLiteral("Operator") << QStringLiteral("%1") << R::WrongNumber << qint64(0);
    QTest::newRow("a code no page has") << kNumber << QStringLiteral("3") << R::WrongCode << qint64(0);
    QTest::newRow("a code that only contains it") << kNumber << QStringLiteral("1%1") << R::WrongCode << qint64(0);
    QTest::newRow("no code at all") << kNumber << QStringLiteral("ok") << R::WrongCode << qint64(0);
    QTest::newRow("right: international form with 00") << QStringLiteral("00447700900123")
                                                        << QStringLiteral("ok %1") << R::Acknowledged << qint64(0);
    QTest::newRow("right: national, formatted") << QStringLiteral("(0)7700-900-123") << QStringLiteral("#%1")
                                                << R::Acknowledged << qint64(0);
    QTest::newRow("right, a few minutes before the page by the network's clock")
        << kNumber << QStringLiteral("%1") << R::Acknowledged << qint64(5);
    QTest::newRow("the code, but written an hour before the page: an old answer")
        << kNumber << QStringLiteral("%1") << R::TooOld << qint64(60);
    QTest::newRow("no time stamp known") << kNumber << QStringLiteral("%1") << R::Acknowledged << qint64(-1);
}

// Two pages await answers; a text answers one only from the number paged
// and with its code, and what does not answer changes nothing.
void tst_DeliveryPolicy::repliesThatDoNotAnswer()
{
    QFETCH(QString, from);
    QFETCH(QString, text);
    QFETCH(ReplyOutcome::Result, result);
    QFETCH(qint64, age);
    TestHome home;
    TestClock clock(monday(9));
    DeliveryPolicy policy(textsAnswered(), clock);
    const PageOrder one = policy.mailMatched({mail(mailText(1))}).orders.value(0);
    const PageOrder two = policy.mailMatched({mail(mailText(2))}).orders.value(0);
    QVERIFY(one.replyCode != two.replyCode);
    policy.pageSent(one.id);
    policy.pageSent(two.id);

    LogLines log("korvelle.delivery.policy");
    const QDateTime at = age < 0 ? QDateTime() : clock.now().addSecs(-age * 60);
    const ReplyOutcome reply = policy.replyReceived(from, text.arg(two.replyCode), at);
    QCOMPARE(reply.result, result);
    // Who wrote, as every log line of the program names a number: never whole.
    QCOMPARE(log.count(from), 0);
    QCOMPARE(log.count(maskedNumber(from)), 1);
    if (result == ReplyOutcome::Result::Acknowledged) {
        QCOMPARE(reply.pageId, two.id);
        QCOMPARE(policy.state().awaiting.size(), 1);
        QCOMPARE(policy.state().awaiting.first().pageId, one.id);
        return;
    }
    QCOMPARE(policy.state().awaiting.size(), 2);
    clock.advanceMinutes(10);
    QCOMPARE(policy.due().size(), 2); // both repeated
}

void tst_DeliveryPolicy::whatAcknowledges_data()
{
    QTest::addColumn<QString>("paged");      // the number the page went to, as typed
    QTest::addColumn<QString>("simNetwork"); // of the SIM the answer came to
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("fromName");      // the network gave a name, not a number
    QTest::addColumn<QString>("text");       // "%1" the page's code, "%2" it in Arabic-Indic digits
    QTest::addColumn<ReplyOutcome::Result>("result");

    using R = ReplyOutcome::Result;
    const QString uk = QStringLiteral("23415");
    const QString national = QStringLiteral("07700 900123");
    const QString code = QStringLiteral("%1");

    // Texts, from the number paged.
    for (const auto &[name, text] : {std::pair{"the code alone", "%1"}, {"ok and the code", "ok %1"},
                                     {"the code behind #", "#%1"}, {"the code and a full stop", "%1."},
                                     {"the code in brackets", "(%1)"}, {"the code on a line of its own", "Sure\n%1\nJ"},
                                     {"the code four times", "%1 %1 %1 %1"}, {"the code and two numbers", "%1 at 10 or 11"},
                                     {"the code in Arabic-Indic digits", "%2 \u062A\u0645\u0627\u0645"}})
        QTest::newRow(name) << kNumber << uk << kNumber << false << QString::fromUtf8(text) << R::Acknowledged;
    for (const auto &[name, text] : {std::pair{"a number in a sentence", "Call you in 4 min"},
                                     {"the code and letters touching it", "x%1"}, {"the code with a letter after it", "%1x"},
                                     {"the code inside a longer number", "1%1"}, {"no code at all", "ok"}})
        QTest::newRow(name) << kNumber << uk << kNumber << false << QString::fromUtf8(text) << R::WrongCode;
    QString everything;
    for (int n = 1; n <= 99; ++n)
        everything += QString::number(n) + QLatin1Char(' ');
    QTest::newRow("1 2 3 ... 99") << kNumber << uk << kNumber << false << everything << R::TooManyCodes;
    QTest::newRow("1 2 3 ... 99 and the code") << kNumber << uk << kNumber << false << everything + code
                                               << R::TooManyCodes;
    QTest::newRow("the code and three numbers") << kNumber << uk << kNumber << false
                                                << QStringLiteral("%1 at 10, 11 or 12") << R::TooManyCodes;
    QTest::newRow("a list from another number") << kNumber << uk << QStringLiteral("+447700900999") << false
                                                << everything + code << R::WrongNumber;

    // Senders, with the code.
    QTest::newRow("a name, with the code") << kNumber << uk << QStringLiteral("Vodafone") << true << code << R::FromName;
    QTest::newRow("a name spelt as the number") << kNumber << uk << QStringLiteral("+447700900123") << true << code
                                                << R::FromName;
    QTest::newRow("letters, not flagged") << kNumber << uk << QStringLiteral("Operator") << false << code
                                          << R::WrongNumber;
    QTest::newRow("international, in national form") << kNumber << QString() << QStringLiteral("07700900123") << false
                                                     << code << R::Acknowledged;
    QTest::newRow("international, the answer in national form of another SIM")
        << kNumber << QStringLiteral("26201") << QStringLiteral("07700900123") << false << code << R::Acknowledged;
    for (const char *other : {"+1 7700 900123", "+49 7700 900123", "+999 7700 900123", "+44 7700 9001230"})
        QTest::newRow(qPrintable(QStringLiteral("international, from %1").arg(QLatin1String(other))))
            << kNumber << uk << QString::fromLatin1(other) << false << code << R::WrongNumber;
    QTest::newRow("national, from its country") << national << uk << QStringLiteral("+447700900123") << false << code
                                                << R::Acknowledged;
    QTest::newRow("national, in national form") << national << uk << QStringLiteral("07700900123") << false << code
                                                << R::Acknowledged;
    QTest::newRow("national, in national form without the 0")
        << national << QString() << QStringLiteral("7700900123") << false << code << R::Acknowledged;
    for (const char *other : {"+17700900123", "+497700900123", "+9997700900123", "+3307700900123"})
        QTest::newRow(qPrintable(QStringLiteral("national, from %1").arg(QLatin1String(other))))
            << national << uk << QString::fromLatin1(other) << false << code << R::WrongNumber;
    QTest::newRow("national, on a German SIM, from Britain")
        << national << QStringLiteral("26201") << QStringLiteral("+447700900123") << false << code << R::WrongNumber;
    QTest::newRow("national, on a German SIM, from Germany")
        << national << QStringLiteral("26201") << QStringLiteral("+497700900123") << false << code << R::Acknowledged;
    QTest::newRow("national, the SIM's country not known")
        << national << QString() << QStringLiteral("+447700900123") << false << code << R::CountryUnknown;
    QTest::newRow("national, a SIM of no known country")
        << national << QStringLiteral("90128") << QStringLiteral("+447700900123") << false << code << R::CountryUnknown;
    QTest::newRow("national in North America, no trunk 0")
        << QStringLiteral("(202) 555-0100") << QStringLiteral("310260") << QStringLiteral("+12025550100") << false
        << code << R::Acknowledged;
    QTest::newRow("international in Italy, its 0 kept") << QStringLiteral("+39 06 1234 5678") << QString()
                                                        << QStringLiteral("06 1234 5678") << false << code
                                                        << R::Acknowledged;
    QTest::newRow("national in Italy, its 0 kept") << QStringLiteral("06 1234 5678") << QStringLiteral("22201")
                                                   << QStringLiteral("+390612345678") << false << code
                                                   << R::Acknowledged;
    QTest::newRow("national in Palestine") << QStringLiteral("0599 123456") << QStringLiteral("42505")
                                           << QStringLiteral("+970599123456") << false << code << R::Acknowledged;
    QTest::newRow("national in Palestine, from Israel")
        << QStringLiteral("0599 123456") << QStringLiteral("42505") << QStringLiteral("+972599123456") << false
        << code << R::WrongNumber;
}

// What answers a page awaiting an answer: texts crossed with senders, the
// SIM the answer came to known or not.
void tst_DeliveryPolicy::whatAcknowledges()
{
    QFETCH(QString, paged);
    QFETCH(QString, simNetwork);
    QFETCH(QString, from);
    QFETCH(bool, fromName);
    QFETCH(QString, text);
    QFETCH(ReplyOutcome::Result, result);
    TestHome home;
    TestClock clock(monday(9));
    PolicySettings settings = textsAnswered();
    settings.primary.address = paged;
    DeliveryPolicy policy(settings, clock);
    const PageOrder page = policy.mailMatched({mail(mailText(1))}).orders.value(0);
    policy.pageSent(page.id);
    QString arabic;
    for (const QChar digit : page.replyCode)
        arabic.append(QChar(0x0660 + digit.digitValue()));
    QCOMPARE(policy.wantsSimNetwork(), countryCodeOfNumber(paged).isEmpty());

    clock.advanceMinutes(2);
    const QString said = QString(text).replace(QLatin1String("%2"), arabic).replace(QLatin1String("%1"), page.replyCode);
    const ReplyOutcome reply = policy.replyReceived(from, said, clock.now(), ReplySource{fromName, simNetwork});
    QCOMPARE(reply.result, result);
    QCOMPARE(policy.state().awaiting.isEmpty(), result == ReplyOutcome::Result::Acknowledged);
    if (result == ReplyOutcome::Result::Acknowledged)
        QCOMPARE(reply.pageId, page.id);
}

// Each page has a code of its own, of four digits at least, that no page
// of the last month had, also across a restart and when hundreds of pages
// a day are answered at once.
void tst_DeliveryPolicy::codesFreshForAMonth()
{
    TestHome home;
    const LogLines quiet("korvelle.delivery", LogLines::Mode::Silence); // thousands of orders
    TestClock clock(monday(9));
    QStringList codes;
    const auto pageAndAnswer = [&](DeliveryPolicy &policy) {
        const PageOrder page = policy.mailMatched({mail(mailText(1))}).orders.value(0);
        QVERIFY2(page.replyCode.size() >= 4 && !page.replyCode.startsWith(u'0'), qPrintable(page.replyCode));
        QVERIFY2(!codes.contains(page.replyCode), qPrintable(page.replyCode));
        codes.append(page.replyCode);
        policy.pageSent(page.id);
        QCOMPARE(policy.replyReceived(kNumber, page.replyCode, clock.now()).result,
                 ReplyOutcome::Result::Acknowledged);
    };
    for (int day = 0; day < 30; ++day) {
        DeliveryPolicy policy(textsAnswered(), clock); // a restart every day
        for (int page = 0; page < (day == 3 ? 1200 : 2); ++page)
            pageAndAnswer(policy);
        QCOMPARE(DeliveryStateFile().read().usedCodes.size(), codes.size());
        clock.advanceMinutes(24 * 60);
    }
    QVERIFY(std::any_of(codes.cbegin(), codes.cend(), [](const QString &code) { return code.size() == 5; }));
    // A month after, the codes of its first day are forgotten.
    DeliveryPolicy policy(textsAnswered(), clock);
    clock.advanceMinutes(2 * 24 * 60);
    pageAndAnswer(policy);
    const QList<UsedCode> kept = DeliveryStateFile().read().usedCodes;
    QCOMPARE(kept.size(), 27 * 2 + 1200 + 1);
    QCOMPARE(kept.first().day, monday(9).date().addDays(2));
}

// A state file from before codes were drawn at random: its small codes
// still answer their pages, and no new page gets one of them.
void tst_DeliveryPolicy::oldStateWithSmallCodes()
{
    TestHome home;
    QVERIFY(QDir().mkpath(SettingsStore::folderPath()));
    QFile file(DeliveryStateFile::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray sent = monday(8, 55).toUTC().toString(Qt::ISODateWithMs).toLatin1();
    file.write("# Quen Korvelle: pages awaiting an answer, mail kept for later pages.\nnext-id 40\nlast-code 7\n"
               "await 6 6 6 %2B447700900123 " + sent + ' ' + sent + " 0 0 Mail%20from%20m6\n"
               "await 7 9 7 %2B447700900123 " + sent + ' ' + sent + " 0 0 Mail%20from%20m7\n");
    file.close();
    TestClock clock(monday(9));
    DeliveryPolicy policy(textsAnswered(), clock);
    QVERIFY(!policy.state().damaged);
    QCOMPARE(policy.state().awaiting.size(), 2);
    const PageOrder page = policy.mailMatched({mail(mailText(1))}).orders.value(0);
    QCOMPARE(page.replyCode.size(), 4);
    const ReplyOutcome reply = policy.replyReceived(kNumber, QStringLiteral("ok 7"), clock.now());
    QCOMPARE(reply.result, ReplyOutcome::Result::Acknowledged);
    QCOMPARE(reply.pageId, qint64(7));
    QCOMPARE(policy.state().awaiting.size(), 2);
    QVERIFY(!DeliveryStateFile::toText(policy.state()).contains("last-code"));
}

// The country codes of SIMs and of numbers: every network's code is the
// code of a country no other code starts, so an international number splits
// one way only.
void tst_DeliveryPolicy::countryCodes()
{
    QCOMPARE(countryCodeOfNetwork(u"23415"), QStringLiteral("44"));
    QCOMPARE(countryCodeOfNetwork(u"310260"), QStringLiteral("1"));
    QCOMPARE(countryCodeOfNetwork(u"42501"), QStringLiteral("972"));
    QCOMPARE(countryCodeOfNetwork(u"42505"), QStringLiteral("970"));
    QCOMPARE(countryCodeOfNetwork(u"34001"), QString()); // several countries
    QCOMPARE(countryCodeOfNetwork(u"90128"), QString());
    QCOMPARE(countryCodeOfNetwork(u""), QString());
    QCOMPARE(countryCodeOfNumber(QStringLiteral("+44 7700 900123")), QStringLiteral("44"));
    QCOMPARE(countryCodeOfNumber(QStringLiteral("0049 171 1234567")), QStringLiteral("49"));
    QCOMPARE(countryCodeOfNumber(QStringLiteral("+420 601 123 456")), QStringLiteral("420"));
    QCOMPARE(countryCodeOfNumber(QStringLiteral("+7 912 345 67 89")), QStringLiteral("7"));
    QCOMPARE(countryCodeOfNumber(QStringLiteral("07700 900123")), QString());
    QCOMPARE(countryCodeOfNumber(QStringLiteral("+882 1234")), QString());

    QStringList all;
    for (int mcc = 200; mcc < 800; ++mcc) {
        const QString code = countryCodeOfNetwork(QString::number(mcc) + QLatin1String("01"));
        if (!code.isEmpty() && !all.contains(code))
            all.append(code);
    }
    QVERIFY2(all.size() > 190, qPrintable(QString::number(all.size())));
    for (const QString &code : std::as_const(all)) {
        QVERIFY2(code.size() <= 3 && !code.startsWith(u'0'), qPrintable(code));
        for (const QString &other : std::as_const(all))
            QVERIFY2(code == other || !other.startsWith(code), qPrintable(code + QLatin1String(" starts ") + other));
        QCOMPARE(countryCodeOfNumber(QLatin1Char('+') + code + QLatin1String("123456789")), code);
    }
}

// The program ends after the page went out and starts again: the repeat
// comes as it would have, and the answer to it counts after another restart.
void tst_DeliveryPolicy::restartBetweenPageAndAnswer()
{
    TestHome home;
    TestClock clock(monday(9));
    PageOrder first;
    {
        DeliveryPolicy policy(textsAnswered(), clock);
        first = policy.mailMatched({mail(mailText(1))}).orders.value(0);
        policy.pageSent(first.id);
    }
    QCOMPARE(QFile::permissions(DeliveryStateFile::defaultPath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    clock.advanceMinutes(10);
    PageOrder repeat;
    {
        DeliveryPolicy policy(textsAnswered(), clock);
        QCOMPARE(policy.nextDue(), clock.now());
        const QList<PageOrder> orders = policy.due();
        QCOMPARE(orders.size(), 1);
        repeat = orders.first();
        QCOMPARE(repeat.kind, PageOrder::Kind::Repeat);
        QCOMPARE(repeat.pageId, first.id);
        QCOMPARE(repeat.text, first.text);
        QVERIFY(repeat.id > first.id);
        // The program ends before the repeat is reported sent.
    }
    clock.advanceMinutes(3);
    DeliveryPolicy policy(textsAnswered(), clock);
    // Whether it went out is not known: its answer is waited for from now on.
    QCOMPARE(policy.nextDue(), clock.now().addSecs(600));
    const ReplyOutcome reply = policy.replyReceived(kNumber, first.replyCode, clock.now());
    QCOMPARE(reply.result, ReplyOutcome::Result::Acknowledged);
    QCOMPARE(reply.pageId, first.id);
    QCOMPARE(reply.repeatsMade, qint64(1));
    // Nothing awaits an answer any more; the code stays taken for a month.
    const DeliveryState kept = DeliveryStateFile().read();
    QVERIFY(kept.awaiting.isEmpty());
    QCOMPARE(kept.usedCodes, (QList<UsedCode>{{first.replyCode, clock.now().toUTC().date()}}));
    clock.advanceMinutes(60);
    QVERIFY(DeliveryPolicy(textsAnswered(), clock).due().isEmpty());
}

void tst_DeliveryPolicy::quietHoursKeepAllButVip_data()
{
    QTest::addColumn<bool>("summary");
    QTest::newRow("a summary when they end") << true;
    QTest::newRow("no summary wanted") << false;
}

void tst_DeliveryPolicy::quietHoursKeepAllButVip()
{
    QFETCH(bool, summary);
    TestHome home;
    TestClock clock(monday(23));
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, PageChannel::Sms, kNumber};
    settings.quietHours = QuietHours::parse(QStringLiteral("Mon-Fri 22:00-07:00"));
    settings.quietSummary = summary;
    {
        DeliveryPolicy policy(settings, clock);
        const MatchOutcome outcome =
            policy.mailMatched({mail(mailText(1)), mail(QStringLiteral("Mail from boss: down"), true), mail(mailText(3))});
        QCOMPARE(outcome.orders.size(), 1);
        QCOMPARE(outcome.orders.first().text, QStringLiteral("Mail from boss: down"));
        QCOMPARE(outcome.kept, summary ? 2 : 0);
        QCOMPARE(outcome.silenced, summary ? 0 : 2);
        policy.pageSent(outcome.orders.first().id);
        clock.advanceMinutes(60);
        QCOMPARE(policy.mailMatched({mail(mailText(4))}).orders.size(), 0);
        QCOMPARE(policy.nextDue(), summary ? QDateTime(QDate(2027, 1, 5), QTime(7, 0)) : QDateTime());
    }
    // Across a restart, until the end of the quiet hours.
    clock.set(QDateTime(QDate(2027, 1, 5), QTime(6, 59)));
    DeliveryPolicy policy(settings, clock);
    QVERIFY(policy.due().isEmpty());
    clock.advanceMinutes(1);
    const QList<PageOrder> orders = policy.due();
    if (!summary) {
        QVERIFY(orders.isEmpty());
        return;
    }
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().kind, PageOrder::Kind::Summary);
    QCOMPARE(orders.first().messages, qint64(3));
    QCOMPARE(orders.first().text, QStringLiteral("Quiet hours: 3 new: %1 (+2 more)").arg(mailText(1)));
    QVERIFY(policy.due().isEmpty());
    QVERIFY(!policy.nextDue().isValid());
}

// Quiet hours that end at 02:30 on the night the clock skips from 02:00 to
// 03:00 end at 03:00: the summary is due then, not never.
void tst_DeliveryPolicy::quietEndingInTheSkippedHourEnds()
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto restoreZone = qScopeGuard([&] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    TestHome home;
    TestClock clock(QDateTime(QDate(2027, 3, 28), QTime(1, 30)));
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, PageChannel::Sms, kNumber};
    settings.quietHours = QuietHours::parse(QStringLiteral("22:00-02:30"));
    DeliveryPolicy policy(settings, clock);
    QCOMPARE(policy.mailMatched({mail(mailText(1))}).kept, qint64(1));
    const QDateTime skipped(QDate(2027, 3, 28), QTime(1, 0), Qt::UTC);
    QCOMPARE(policy.nextDue(), skipped);
    QCOMPARE(policy.nextDue().toLocalTime().time(), QTime(3, 0));
    clock.set(skipped.addSecs(-1));
    QVERIFY(policy.due().isEmpty());
    clock.advanceSeconds(1);
    const QList<PageOrder> orders = policy.due();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().kind, PageOrder::Kind::Summary);
}

// Twenty messages in one check give one page; twenty coming one a minute give
// a page at once, the rest joined a window at a time, then held by the hourly limit.
void tst_DeliveryPolicy::floodOfTwentyMessages()
{
    TestHome home;
    TestClock clock(monday(9));
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, PageChannel::Sms, kNumber};
    settings.floodControl = true;
    settings.floodMinutes = 2;
    settings.pagesPerHour = 3;
    {
        DeliveryPolicy policy(settings, clock);
        QList<MatchedMail> flood;
        for (int n = 0; n < 20; ++n)
            flood.append(mail(mailText(n)));
        const MatchOutcome outcome = policy.mailMatched(flood);
        QCOMPARE(outcome.orders.size(), 1);
        QCOMPARE(outcome.orders.first().text, QStringLiteral("20 new: %1 (+19 more)").arg(mailText(0)));
        QCOMPARE(outcome.orders.first().messages, qint64(20));
    }
    QVERIFY(QFile::remove(DeliveryStateFile::defaultPath()));

    DeliveryPolicy policy(settings, clock);
    QList<QPair<QDateTime, PageOrder>> pages;
    for (int minute = 0; minute < 20; ++minute) {
        clock.set(monday(9).addSecs(minute * 60));
        if (policy.nextDue().isValid() && policy.nextDue() <= clock.now()) {
            for (const PageOrder &order : policy.due())
                pages.append({clock.now(), order});
        }
        for (const PageOrder &order : policy.mailMatched({mail(mailText(minute))}).orders)
            pages.append({clock.now(), order});
    }
    QCOMPARE(policy.nextDue(), monday(10));
    clock.set(monday(10));
    for (const PageOrder &order : policy.due())
        pages.append({clock.now(), order});

    const QList<QPair<QDateTime, QString>> expected = {
        {monday(9, 0), mailText(0)},
        {monday(9, 2), mailText(1)},
        {monday(9, 4), QStringLiteral("2 new: %1 (+1 more)").arg(mailText(2))},
        {monday(10, 0), QStringLiteral("16 new: %1 (+15 more)").arg(mailText(4))},
    };
    QCOMPARE(pages.size(), expected.size());
    qint64 messages = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QCOMPARE(pages.at(i).first, expected.at(i).first);
        QCOMPARE(pages.at(i).second.text, expected.at(i).second);
        QCOMPARE(pages.at(i).second.kind, i == 0 ? PageOrder::Kind::First : PageOrder::Kind::FloodRemainder);
        messages += pages.at(i).second.messages;
    }
    QCOMPARE(messages, qint64(20));
}

namespace {

// What holds the next page while the wall clock is set.
enum class Holding { FloodWindow, HourlyLimit, Repeat };

} // namespace

void tst_DeliveryPolicy::clockStepsKeepWaits_data()
{
    QTest::addColumn<Holding>("holding");
    QTest::addColumn<qint64>("step");     // seconds the wall clock is set forward (back when negative)
    QTest::addColumn<bool>("restart");    // set while the program was stopped
    QTest::addColumn<qint64>("elapsed");  // seconds from the first page to the step
    QTest::addColumn<qint64>("waitLeft"); // seconds the page still waits after the step

    constexpr qint64 kDay = 24 * 60 * 60;
    const QList<QPair<const char *, qint64>> steps = {
        {"an hour back", -60 * 60}, {"an hour forward", 60 * 60}, {"a day back", -kDay},
        {"a day forward", kDay},    {"a year back", -365 * kDay}, {"a year forward", 365 * kDay},
    };
    // The window is 10 minutes, the limit one page an hour, the wait for an
    // answer 10 minutes; each has this long left when the clock is set.
    const QList<std::tuple<const char *, Holding, qint64, qint64>> holdings = {
        {"the flood window", Holding::FloodWindow, 9 * 60, 10 * 60},
        {"the hourly limit", Holding::HourlyLimit, 55 * 60, 60 * 60},
        {"the repeat", Holding::Repeat, 7 * 60, 10 * 60},
    };
    for (const auto &[what, holding, left, length] : holdings) {
        for (const auto &[how, step] : steps) {
            QTest::addRow("%s, the clock set %s", what, how) << holding << step << false << length - left << left;
            // What the file kept is all that is known: a time ahead of the
            // clock is taken as now, one behind it as long past.
            QTest::addRow("%s, the clock set %s while stopped", what, how)
                << holding << step << true << length - left << (step < 0 ? length : qint64(0));
        }
    }
}

// Whichever way the wall clock is set, and by however much, the page held
// comes when what holds it has run its length: not a step's length later,
// nor a step's length early.
void tst_DeliveryPolicy::clockStepsKeepWaits()
{
    QFETCH(Holding, holding);
    QFETCH(qint64, step);
    QFETCH(bool, restart);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, waitLeft);
    TestHome home;
    TestClock clock(monday(9));
    PolicySettings settings = textsAnswered();
    settings.acknowledgement = holding == Holding::Repeat;
    settings.floodControl = holding != Holding::Repeat;
    settings.floodMinutes = holding == Holding::FloodWindow ? 10 : 1;
    settings.pagesPerHour = holding == Holding::HourlyLimit ? 1 : 0;
    auto policy = std::make_unique<DeliveryPolicy>(settings, clock);
    const PageOrder first = policy->mailMatched({mail(mailText(1))}).orders.value(0);
    policy->pageSent(first.id);
    if (holding != Holding::Repeat) {
        clock.advanceMinutes(1);
        QCOMPARE(policy->mailMatched({mail(mailText(2))}).joined, qint64(1));
    }
    clock.set(monday(9).addSecs(elapsed));
    if (restart)
        policy.reset();
    clock.stepWall(step);
    if (restart)
        policy = std::make_unique<DeliveryPolicy>(settings, clock);

    // A due time gone by is due now.
    QCOMPARE(std::max(policy->nextDue(), clock.now()), clock.now().addSecs(waitLeft));
    if (waitLeft > 0) {
        clock.advanceSeconds(waitLeft - 1);
        QVERIFY(policy->due().isEmpty());
        QCOMPARE(policy->nextDue(), clock.now().addSecs(1));
        clock.advanceSeconds(1);
    }
    const QList<PageOrder> orders = policy->due();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().kind, holding == Holding::Repeat ? PageOrder::Kind::Repeat : PageOrder::Kind::FloodRemainder);
    if (holding == Holding::Repeat)
        QCOMPARE(orders.first().pageId, first.id);
    else
        QCOMPARE(orders.first().text, mailText(2));
}

void tst_DeliveryPolicy::heldBeforeQuietHoursPagesWhenFreed_data()
{
    QTest::addColumn<qint64>("perHour");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<QDateTime>("freed");
    QTest::newRow("the flood window, a summary wanted") << qint64(10) << true << monday(22, 1);
    QTest::newRow("the flood window, no summary wanted") << qint64(10) << false << monday(22, 1);
    QTest::newRow("the hourly limit, a summary wanted") << qint64(1) << true << monday(22, 59);
    QTest::newRow("the hourly limit, no summary wanted") << qint64(1) << false << monday(22, 59);
}

// Mail held back by the flood window or the hourly limit just before the
// quiet hours began did not come in them: it pages when it is freed, rather
// than waiting for their summary or being dropped.
void tst_DeliveryPolicy::heldBeforeQuietHoursPagesWhenFreed()
{
    QFETCH(qint64, perHour);
    QFETCH(bool, summary);
    QFETCH(QDateTime, freed);
    TestHome home;
    TestClock clock(monday(21, 59));
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, PageChannel::Sms, kNumber};
    settings.quietHours = QuietHours::parse(QStringLiteral("Mon-Fri 22:00-07:00"));
    settings.quietSummary = summary;
    settings.floodControl = true;
    settings.floodMinutes = 2;
    settings.pagesPerHour = perHour;
    DeliveryPolicy policy(settings, clock);
    const MatchOutcome first = policy.mailMatched({mail(mailText(1))});
    QCOMPARE(first.orders.size(), 1);
    policy.pageSent(first.orders.first().id);
    clock.advanceSeconds(30);
    QCOMPARE(policy.mailMatched({mail(mailText(2))}).joined, qint64(1));

    clock.set(monday(22));
    QVERIFY(policy.due().isEmpty());
    QCOMPARE(policy.nextDue(), freed);
    clock.set(freed);
    const QList<PageOrder> orders = policy.due();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().kind, PageOrder::Kind::FloodRemainder);
    QCOMPARE(orders.first().text, mailText(2));
    // Nothing of it is left for the summary.
    policy.pageSent(orders.first().id);
    clock.set(QDateTime(QDate(2027, 1, 5), QTime(7, 0)));
    QVERIFY(policy.due().isEmpty());
}

// A Delivery State that cannot be written is said: what the policy holds
// lives in memory only, until a write succeeds.
void tst_DeliveryPolicy::stateNotWrittenIsSaid()
{
    TestHome home;
    TestClock clock(monday(23));
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, PageChannel::Sms, kNumber};
    settings.quietHours = QuietHours::parse(QStringLiteral("Mon-Fri 22:00-07:00"));
    DeliveryPolicy policy(settings, clock);
    QVERIFY(policy.heldMailWritten());
    // A folder where the file should go: nothing can be written in its place.
    QVERIFY(QDir().mkpath(DeliveryStateFile::defaultPath()));
    const MatchOutcome kept = policy.mailMatched({mail(mailText(1))});
    QCOMPARE(kept.kept, qint64(1));
    QVERIFY(!kept.stateWritten);
    QVERIFY(!policy.heldMailWritten());
    QVERIFY(QDir(DeliveryStateFile::defaultPath()).removeRecursively());
    const MatchOutcome more = policy.mailMatched({mail(mailText(2))});
    QVERIFY(more.stateWritten);
    QVERIFY(policy.heldMailWritten());
    QCOMPARE(DeliveryStateFile().read().kept.messages, qint64(2));
}

void tst_DeliveryPolicy::pagesNobodyCanAnswerAreNotRepeated_data()
{
    QTest::addColumn<PageChannel>("channel");
    QTest::newRow("numeric") << PageChannel::Numeric;
    QTest::newRow("TAP") << PageChannel::Tap;
}

void tst_DeliveryPolicy::pagesNobodyCanAnswerAreNotRepeated()
{
    QFETCH(PageChannel, channel);
    TestHome home;
    // The settings never ask for it on these channels; the policy refuses it even so.
    ProgramSettingRecord record = ProgramSettingRecord::defaults();
    record.PageChannel = pageChannelText(channel);
    record.AckRepeat = QStringLiteral("1");
    QVERIFY(!policySettingsOf(record).acknowledgement);
    PolicySettings settings = textsAnswered();
    settings.primary = {Recipient::Who::Primary, channel, QStringLiteral("1234")};
    settings.second.address = kSecond;
    TestClock clock(monday(9));
    DeliveryPolicy policy(settings, clock);
    const PageOrder order = policy.mailMatched({mail(mailText(1))}).orders.value(0);
    QCOMPARE(order.replyCode, QString());
    QCOMPARE(order.text, channel == PageChannel::Numeric ? QString() : mailText(1));
    policy.pageSent(order.id);
    QVERIFY(!policy.nextDue().isValid());
    clock.advanceMinutes(24 * 60);
    QVERIFY(policy.due().isEmpty());
}

void tst_DeliveryPolicy::deadLineEscalates_data()
{
    QTest::addColumn<PageChannel>("first");
    QTest::addColumn<PageChannel>("second");
    QTest::addColumn<bool>("replies"); // the first recipient's pages ask for a reply
    QTest::addColumn<QString>("said"); // what the escalation says
    const QString dead = QStringLiteral("The first recipient could not be reached: ") + mailText(1);
    QTest::newRow("SMS to numeric") << PageChannel::Sms << PageChannel::Numeric << false << QString();
    QTest::newRow("TAP to SMS") << PageChannel::Tap << PageChannel::Sms << false << dead;
    QTest::newRow("numeric to SMS") << PageChannel::Numeric << PageChannel::Sms << false
                                    << QStringLiteral("New mail; the first recipient could not be reached");
    QTest::newRow("SMS to TAP") << PageChannel::Sms << PageChannel::Tap << false << dead;
    // The second number's reply would answer nothing: it is not asked for one.
    QTest::newRow("SMS asking for a reply to SMS") << PageChannel::Sms << PageChannel::Sms << true << dead;
    QTest::newRow("SMS asking for a reply to TAP") << PageChannel::Sms << PageChannel::Tap << true << dead;
}

// The first channel fails the attempts set in a row: the second recipient
// is paged, once, until a page of the first channel goes out again.
void tst_DeliveryPolicy::deadLineEscalates()
{
    QFETCH(PageChannel, first);
    QFETCH(PageChannel, second);
    QFETCH(bool, replies);
    QFETCH(QString, said);
    TestHome home;
    TestClock clock(monday(9));
    PolicySettings settings = replies ? textsAnswered() : PolicySettings();
    settings.primary = {Recipient::Who::Primary, first, QStringLiteral("first")};
    settings.second = {Recipient::Who::Second, second, QStringLiteral("second")};
    settings.escalateAfterFailures = 3;
    DeliveryPolicy policy(settings, clock);
    for (int round = 0; round < 2; ++round) {
        const PageOrder order = policy.mailMatched({mail(mailText(1))}).orders.value(0);
        QCOMPARE(order.replyCode.isEmpty(), !replies);
        QVERIFY(policy.pageFailed(order.id).isEmpty());
        clock.advanceMinutes(5);
        QVERIFY(policy.pageFailed(order.id).isEmpty());
        clock.advanceMinutes(5);
        const QList<PageOrder> escalation = policy.pageFailed(order.id);
        QCOMPARE(escalation.size(), 1);
        QCOMPARE(escalation.first().kind, PageOrder::Kind::Escalation);
        QCOMPARE(escalation.first().recipient, settings.second);
        QCOMPARE(escalation.first().text, said);
        QCOMPARE(escalation.first().replyCode, QString());
        // It failing too, and more failures of the first, page nobody again.
        QVERIFY(policy.pageFailed(escalation.first().id).isEmpty());
        QVERIFY(policy.pageFailed(order.id, true).isEmpty());
        // A page of the first channel that goes out starts the count afresh.
        const PageOrder next = policy.mailMatched({mail(mailText(2))}).orders.value(0);
        policy.pageSent(next.id);
        QCOMPARE(policy.state().failures, qint64(0));
    }
}

// A state file damaged on the disk: what can be read is kept, and a page
// tells the user that pages may be missing, after the quiet hours.
void tst_DeliveryPolicy::damagedStateAsksToLook()
{
    TestHome home;
    QVERIFY(QDir().mkpath(SettingsStore::folderPath()));
    QFile file(DeliveryStateFile::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray sent = monday(8, 55).toUTC().toString(Qt::ISODateWithMs).toLatin1();
    file.write("next-id 40\nawait 7 9 5 %2B447700900123 " + sent + ' ' + sent + " 0 0 Mail%20from%20m1\n"
               "kept 2 0 - Mail\x01\xff garbage\nawait 8 8 x\n");
    file.close();
    PolicySettings settings = textsAnswered();
    settings.quietHours = QuietHours::parse(QStringLiteral("Mon 00:00-09:00"));
    // After the page went out (a time sent ahead of the clock would be taken as now).
    TestClock clock(monday(8, 56));
    LogLines log("korvelle.delivery.state");
    DeliveryPolicy policy(settings, clock);
    QCOMPARE(log.at({QtWarningMsg}).size(), 1);
    QCOMPARE(policy.state().awaiting.size(), 1);
    QVERIFY(policy.state().damaged);
    // Saved at once, the flag included, so a second restart still tells.
    QVERIFY(DeliveryPolicy(settings, clock).state().damaged);

    QVERIFY(policy.due().isEmpty());
    QCOMPARE(policy.nextDue(), monday(9));
    clock.set(monday(9, 5));
    const QList<PageOrder> orders = policy.due();
    QList<PageOrder::Kind> kinds;
    for (const PageOrder &order : orders)
        kinds.append(order.kind);
    QCOMPARE(kinds, (QList<PageOrder::Kind>{PageOrder::Kind::Summary, PageOrder::Kind::Repeat}));
    QCOMPARE(orders.first().text, QStringLiteral("Pages may be missing: look in the mailbox"));
    QCOMPARE(orders.at(1).text, QStringLiteral("Reply 5 to stop repeats: Mail from m1"));
    QCOMPARE(orders.at(1).pageId, qint64(7));
    QVERIFY(orders.at(1).id >= 40);
    QVERIFY(!policy.state().damaged);
}

void tst_DeliveryPolicy::stateWithinThePolicysLimits_data()
{
    QTest::addColumn<int>("pages"); // awaiting an answer in the file
    QTest::addColumn<bool>("longest"); // each of the longest text the policy keeps, else a short one
    QTest::addColumn<bool>("damaged");

    QTest::newRow("as many as the policy keeps, each of the longest text: read whole")
        << int(kMostAwaitingAnswers) << true << false;
    QTest::newRow("one more than it keeps: damaged, the newest kept")
        << int(kMostAwaitingAnswers) + 1 << true << true;
    QTest::newRow("five thousand short ones: damaged, the newest kept") << 5000 << false << true;
}

// The file read at start is held to what the policy itself would keep: more
// pages awaiting an answer than it ever keeps is a damaged file, and the
// next due() repeats no more pages than the policy could have sent.
void tst_DeliveryPolicy::stateWithinThePolicysLimits()
{
    QFETCH(int, pages);
    QFETCH(bool, longest);
    QFETCH(bool, damaged);
    TestHome home;
    // The longest text the policy keeps, of characters nine bytes each in the file.
    const QString text = longest ? QString(DeliveryLimits().mostTextChars, QChar(0x20ac)) : mailText(1);
    DeliveryState state;
    state.nextId = 100000;
    for (int i = 1; i <= pages; ++i)
        state.awaiting.append({i, i, QString::number(i), kNumber, text, monday(8, 45), monday(8, 50), 0, false});
    QVERIFY(QDir().mkpath(SettingsStore::folderPath()));
    QFile file(DeliveryStateFile::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(DeliveryStateFile::toText(state));
    file.close();

    TestClock clock(monday(9));
    LogLines log("korvelle.delivery.state");
    DeliveryPolicy policy(textsAnswered(), clock);
    const qsizetype kept = std::min<qsizetype>(pages, kMostAwaitingAnswers);
    QCOMPARE(policy.state().damaged, damaged);
    QCOMPARE(log.at({QtWarningMsg}).size(), damaged ? 1 : 0);
    QCOMPARE(policy.state().awaiting.size(), kept);
    QCOMPARE(policy.state().awaiting.first().pageId, qint64(pages - kept + 1));
    QCOMPARE(policy.state().awaiting.last().pageId, qint64(pages));
    QCOMPARE(policy.state().awaiting.last().text, text);

    const QList<PageOrder> orders = policy.due();
    QCOMPARE(orders.size(), kept + (damaged ? 1 : 0));
    QCOMPARE(orders.first().kind, damaged ? PageOrder::Kind::Summary : PageOrder::Kind::Repeat);
}

// Every value of the state, texts a sender could shape included, reads
// back as it was written; a file far too large is taken as damaged.
void tst_DeliveryPolicy::stateReadsBackAsWritten()
{
    TestHome home;
    const QDateTime at = QDateTime(QDate(2027, 1, 4), QTime(9, 1, 2, 345), Qt::UTC);
    DeliveryState state;
    state.nextId = 1767517262345;
    state.usedCodes = {{QStringLiteral("4821"), QDate(2026, 12, 6)},
                       {QStringLiteral("90312"), QDate(2026, 12, 6)},
                       {QStringLiteral("42"), QDate(2027, 1, 4)}};
    state.awaiting = {{3, 5, QStringLiteral("42"), kNumber, QStringLiteral("-"), at, {}, 2, true},
                      {6, 6, QStringLiteral("7"), QStringLiteral("07700900123"),
                       QStringLiteral("Mail from \u00e9 100%: a b\nawait 1 1 1 x"), at, at.addSecs(60), 0, false}};
    state.kept = {3, QString(), at, false};
    state.waiting = {1, QStringLiteral(" lead and trail "), {}, true};
    state.windowEnds = at.addSecs(120);
    state.lastHour = {at, at.addSecs(30)};
    state.failures = 2;
    state.deadLineEscalated = true;
    QString problem;
    QCOMPARE(DeliveryStateFile::fromText(DeliveryStateFile::toText(state), &problem), state);
    QCOMPARE(problem, QString());

    const DeliveryStateFile file;
    QCOMPARE(file.write(state), QString());
    QCOMPARE(file.read(), state);
    QCOMPARE(file.write({}), QString());
    QVERIFY(!QFile::exists(file.path()));

    QFile large(file.path());
    QVERIFY(large.open(QIODevice::WriteOnly));
    QVERIFY(large.resize(5 * 1024 * 1024));
    large.close();
    DeliveryState damaged;
    damaged.damaged = true;
    QCOMPARE(file.read(), damaged);
}

void tst_DeliveryPolicy::settingsFromTheRecord()
{
    ProgramSettingRecord record = ProgramSettingRecord::defaults();
    record.PageChannel = QStringLiteral("SMS");
    record.SmsNumber = QStringLiteral(" 07700 900123 ");
    // Off, all of it, as in a file from before these values.
    PolicySettings off;
    off.primary = {Recipient::Who::Primary, PageChannel::Sms, QStringLiteral("07700 900123")};
    QCOMPARE(policySettingsOf(record), off);

    record.AckRepeat = QStringLiteral("1");
    record.AckMinutes = QStringLiteral("5");
    record.Repeats = QStringLiteral("2");
    record.EscalateTo = QStringLiteral("ATDT555,,,*9*");
    record.EscalateChannel = QStringLiteral("Numeric");
    record.EscalateAfterFailures = QStringLiteral("4");
    record.QuietHours = QStringLiteral("Mon 22:00-07:00, bedtime");
    record.QuietSummary = QStringLiteral("0");
    record.FloodControl = QStringLiteral("1");
    record.FloodMinutes = QStringLiteral("3");
    record.PagesPerHour = QStringLiteral("0");
    QString problem;
    const PolicySettings settings = policySettingsOf(record, &problem);
    QVERIFY(settings.acknowledgement);
    QCOMPARE(settings.ackMinutes, qint64(5));
    QCOMPARE(settings.repeats, qint64(2));
    QCOMPARE(settings.second, (Recipient{Recipient::Who::Second, PageChannel::Numeric, QStringLiteral("ATDT555,,,*9*")}));
    QCOMPARE(settings.escalateAfterFailures, qint64(4));
    // Unreadable quiet hours are none, and the reason is there for the window.
    QVERIFY(settings.quietHours.isEmpty());
    QCOMPARE(problem, quietHoursProblem(record.QuietHours));
    QVERIFY(!problem.isEmpty());
    QVERIFY(!settings.quietSummary);
    QVERIFY(settings.floodControl);
    QCOMPARE(settings.floodMinutes, qint64(3));
    QCOMPARE(settings.pagesPerHour, qint64(0));
}

QTEST_GUILESS_MAIN(tst_DeliveryPolicy)
#include "tst_deliverypolicy.moc"
