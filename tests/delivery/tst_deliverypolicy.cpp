// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DeliveryPolicy.h"
#include "LogLines.h"
#include "SettingsStore.h"
#include "TestClock.h"
#include "TestHome.h"

#include <QFile>
#include <QtTest>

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
    void restartBetweenPageAndAnswer();
    void quietHoursKeepAllButVip_data();
    void quietHoursKeepAllButVip();
    void floodOfTwentyMessages();
    void heldBeforeQuietHoursPagesWhenFreed_data();
    void heldBeforeQuietHoursPagesWhenFreed();
    void stateNotWrittenIsSaid();
    void pagesNobodyCanAnswerAreNotRepeated_data();
    void pagesNobodyCanAnswerAreNotRepeated();
    void deadLineEscalates_data();
    void deadLineEscalates();
    void damagedStateAsksToLook();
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
    QCOMPARE(orders.first().replyCode, QStringLiteral("1"));
    QCOMPARE(orders.first().text, QStringLiteral("Reply 1 to stop repeats: ") + mailText(1));
    policy.pageSent(orders.first().id);
    QCOMPARE(policy.nextDue(), monday(9, 10));

    clock.advanceMinutes(4);
    // The network gives the number in its national form.
    const ReplyOutcome reply = policy.replyReceived(QStringLiteral("07700900123"), QStringLiteral("1"), clock.now());
    QCOMPARE(reply.result, ReplyOutcome::Result::Acknowledged);
    QCOMPARE(reply.pageId, orders.first().pageId);
    QCOMPARE(reply.at, monday(9, 4));
    QCOMPARE(reply.pageText, mailText(1));
    QCOMPARE(reply.repeatsMade, qint64(0));

    clock.advanceMinutes(120);
    QVERIFY(!policy.nextDue().isValid());
    QVERIFY(policy.due().isEmpty());
    // The same reply again answers nothing any more.
    QCOMPARE(policy.replyReceived(kNumber, QStringLiteral("1"), clock.now()).result,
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
    QTest::newRow("another number") << QStringLiteral("+44 7700 900999") << QStringLiteral("1") << R::WrongNumber << qint64(0);
    QTest::newRow("another country, the same national number")
        << QStringLiteral("+33 7700 900123") << QStringLiteral("1") << R::WrongNumber << qint64(0);
    QTest::newRow("national form, only the last digits alike")
        << QStringLiteral("0900 123") << QStringLiteral("1") << R::WrongNumber << qint64(0);
    QTest::newRow("a network's name") << QStringLiteral("Operator") << QStringLiteral("1") << R::WrongNumber << qint64(0);
    QTest::newRow("a code no page has") << kNumber << QStringLiteral("3") << R::WrongCode << qint64(0);
    QTest::newRow("a code that only contains it") << kNumber << QStringLiteral("12") << R::WrongCode << qint64(0);
    QTest::newRow("no code at all") << kNumber << QStringLiteral("ok") << R::WrongCode << qint64(0);
    QTest::newRow("right: international form with 00") << QStringLiteral("00447700900123")
                                                        << QStringLiteral("ok 2") << R::Acknowledged << qint64(0);
    QTest::newRow("right: national, formatted") << QStringLiteral("(0)7700-900-123") << QStringLiteral("#2")
                                                << R::Acknowledged << qint64(0);
    QTest::newRow("right, a few minutes before the page by the network's clock")
        << kNumber << QStringLiteral("2") << R::Acknowledged << qint64(5);
    QTest::newRow("the code, but written an hour before the page: an old answer")
        << kNumber << QStringLiteral("2") << R::TooOld << qint64(60);
    QTest::newRow("no time stamp known") << kNumber << QStringLiteral("2") << R::Acknowledged << qint64(-1);
}

// Two pages await answers (codes 1 and 2); a text answers one only from the
// number paged and with its code, and what does not answer changes nothing.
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
    QCOMPARE(one.replyCode, QStringLiteral("1"));
    QCOMPARE(two.replyCode, QStringLiteral("2"));
    policy.pageSent(one.id);
    policy.pageSent(two.id);

    LogLines log("korvelle.delivery.policy");
    const QDateTime at = age < 0 ? QDateTime() : clock.now().addSecs(-age * 60);
    const ReplyOutcome reply = policy.replyReceived(from, text, at);
    QCOMPARE(reply.result, result);
    QCOMPARE(log.count(from), 1);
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
    QVERIFY(!QFile::exists(DeliveryStateFile::defaultPath()));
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
    QTest::addColumn<QString>("said"); // what the escalation says
    const QString dead = QStringLiteral("Not delivered to the first recipient: ") + mailText(1);
    QTest::newRow("SMS to numeric") << PageChannel::Sms << PageChannel::Numeric << QString();
    QTest::newRow("TAP to SMS") << PageChannel::Tap << PageChannel::Sms << dead;
    QTest::newRow("numeric to SMS") << PageChannel::Numeric << PageChannel::Sms
                                    << QStringLiteral("New mail, and the pages to the first recipient do not go out");
    QTest::newRow("SMS to TAP") << PageChannel::Sms << PageChannel::Tap << dead;
}

// The first channel fails the attempts set in a row: the second recipient
// is paged, once, until a page of the first channel goes out again.
void tst_DeliveryPolicy::deadLineEscalates()
{
    QFETCH(PageChannel, first);
    QFETCH(PageChannel, second);
    QFETCH(QString, said);
    TestHome home;
    TestClock clock(monday(9));
    PolicySettings settings;
    settings.primary = {Recipient::Who::Primary, first, QStringLiteral("first")};
    settings.second = {Recipient::Who::Second, second, QStringLiteral("second")};
    settings.escalateAfterFailures = 3;
    DeliveryPolicy policy(settings, clock);
    for (int round = 0; round < 2; ++round) {
        const PageOrder order = policy.mailMatched({mail(mailText(1))}).orders.value(0);
        QVERIFY(policy.pageFailed(order.id).isEmpty());
        clock.advanceMinutes(5);
        QVERIFY(policy.pageFailed(order.id).isEmpty());
        clock.advanceMinutes(5);
        const QList<PageOrder> escalation = policy.pageFailed(order.id);
        QCOMPARE(escalation.size(), 1);
        QCOMPARE(escalation.first().kind, PageOrder::Kind::Escalation);
        QCOMPARE(escalation.first().recipient, settings.second);
        QCOMPARE(escalation.first().text, said);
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
    TestClock clock(monday(8));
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

// Every value of the state, texts a sender could shape included, reads
// back as it was written; a file far too large is taken as damaged.
void tst_DeliveryPolicy::stateReadsBackAsWritten()
{
    TestHome home;
    const QDateTime at = QDateTime(QDate(2027, 1, 4), QTime(9, 1, 2, 345), Qt::UTC);
    DeliveryState state;
    state.nextId = 1767517262345;
    state.lastCode = 42;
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
