// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckWorld.h"
#include "DeliveryPolicy.h"
#include "OwedPages.h"
#include "SeenLedger.h"
#include "TestClock.h"
#include "TestMessage.h"

#include <QtTest>

#include <memory>

namespace {

const QString kPhone = QStringLiteral("+447700900123");
const QString kColleague = QStringLiteral("+447700900999");

QByteArray mail(const QString &from, const QString &subject)
{
    return TestMessage().from(from).subject(subject).headers();
}

// Checks that text their pages and ask for a reply, the policy on a clock
// the test moves: minutes pass in no time.
struct PolicyWorld : ScriptedCheckWorld
{
    PolicyWorld()
    {
        settings.PageChannel = QStringLiteral("SMS");
        settings.SmsNumber = kPhone;
        settings.PageSequence.clear();
        settings.SenderFilter = QStringLiteral("2");
        settings.AckRepeat = QStringLiteral("1");
        writeList(QStringLiteral("Sender.dat"), "boss\r\nann\r\nalert\r\n");
        startPolicy();
    }
    // The policy of a program that has just started, over the files as they are.
    void startPolicy()
    {
        policy = std::make_unique<DeliveryPolicy>(policySettingsOf(settings), clock);
        check.setPolicy(policy.get());
    }
    // Another run of the program: a new check cycle and policy, the same files.
    void restart()
    {
        again = std::make_unique<MailCheck>(reporter, dialUp, pager, timings);
        again->setPort(server.port());
        again->setLastMailCount(check.lastMailCount());
        policy = std::make_unique<DeliveryPolicy>(policySettingsOf(settings), clock);
        again->setPolicy(policy.get());
    }
    MailCheck &current() { return again ? *again : check; }
    CheckResult checkNow() { return current().checkMailbox(settings, ModemPort{1, QStringLiteral("/dev/ttyS0")}); }
    // Minutes later, as the program's timer would: what the policy has due goes out.
    void later(qint64 minutes)
    {
        clock.advanceMinutes(minutes);
        current().sendDue(settings, ModemPort{1, QStringLiteral("/dev/ttyS0")});
    }
    void reply(const QString &from, const QString &text, bool fromName = false)
    {
        pager.replies.append({from, text, clock.now(), fromName});
    }
    // The reply code the page `n` asks for: "Reply 4821 to stop repeats: …".
    QString code(qsizetype n = 0) const { return pager.requests.value(n).text.section(u' ', 1, 1); }
    QStringList sent() const
    {
        QStringList pages;
        for (const PageRequest &request : pager.requests)
            pages.append(request.number + QLatin1Char(' ') + request.text);
        return pages;
    }

    TestClock clock{QDateTime(QDate(2027, 1, 4), QTime(9, 0))}; // a Monday morning
    std::unique_ptr<DeliveryPolicy> policy;
    std::unique_ptr<MailCheck> again;
};

} // namespace

// What the delivery policy makes of the pages of a check: asked for a reply,
// repeated until it comes, escalated when it does not, held in quiet hours,
// joined in a flood. The texts the modem receives are a recorded seam here;
// the pager's own tests read them from the GSM modem's stand-in.
class tst_CheckPolicy final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answeredBeforeTheFirstRepeat();
    void neverAnsweredRepeatsThenEscalates();
    void repliesThatAnswerNothing();
    void repeatOwedWithThePageGoesOutWithIt();
    void pagesJoiningAHeldPageStillRepeat();
    void restartBetweenPageAndAnswer();
    void quietHoursKeepAllButTheVip();
    void vipAfterAHeldMessage_data();
    void vipAfterAHeldMessage();
    void owedPagePaidWithNewMail_data();
    void owedPagePaidWithNewMail();
    void heldMailNotWrittenIsNotSeenOnDisk();
    void floodGivesOnePage();
};

void tst_CheckPolicy::answeredBeforeTheFirstRepeat()
{
    PolicyWorld w;
    w.server.setMessages({mail("The Boss <boss@example.org>", "Server down")});
    w.checkNow();
    QCOMPARE(w.code().size(), 4);
    QCOMPARE(w.sent(),
             QStringList{kPhone + " Reply " + w.code() + " to stop repeats: Mail from The Boss: Server down"});

    // The answer comes in national form; the next check reads it.
    w.clock.advanceMinutes(3);
    w.reply(QStringLiteral("07700900123"), w.code() + QStringLiteral(" on it"));
    const CheckResult result = w.checkNow();
    QVERIFY(result.record);
    QVERIFY2(result.record->deliveries.join(u'\n').contains(QStringLiteral("\u20260123 answered the page")),
             qPrintable(result.record->deliveries.join(u'\n')));
    w.later(10);
    w.later(60);
    QCOMPARE(w.pager.pages, 1);
    QVERIFY(w.boxes.boxes.isEmpty());
}

void tst_CheckPolicy::neverAnsweredRepeatsThenEscalates()
{
    PolicyWorld w;
    w.settings.Repeats = QStringLiteral("2");
    w.settings.EscalateTo = kColleague;
    w.startPolicy();
    w.server.setMessages({mail("alert@example.org", "Disk full")});
    w.checkNow();
    w.later(9);
    QCOMPARE(w.pager.pages, 1);
    w.later(1);
    w.later(10);
    w.later(10);
    w.later(60);
    const QString page = QStringLiteral("Reply %1 to stop repeats: Mail from alert@example.org: Disk full").arg(w.code());
    QCOMPARE(w.sent(), (QStringList{kPhone + ' ' + page, kPhone + ' ' + page, kPhone + ' ' + page,
                                    kColleague + " No answer to: Mail from alert@example.org: Disk full"}));
}

void tst_CheckPolicy::repliesThatAnswerNothing()
{
    PolicyWorld w;
    w.server.setMessages({mail("boss@example.org", "Hi")});
    w.checkNow();
    w.clock.advanceMinutes(2);
    w.reply(kColleague, w.code());
    w.reply(kPhone, QStringLiteral("2"));
    // What answers nothing is gone from the modem: Last Checks shows what it said.
    w.reply(QStringLiteral("Vodafone"), QStringLiteral("Your credit is low. Top up: ") + w.code(), true);
    w.reply(kPhone, QStringLiteral("1 2 3 4 ") + w.code());
    w.pager.readFailure = QStringLiteral("the modem stopped answering");
    const CheckResult result = w.checkNow();
    const QString notes = result.record->deliveries.join(u'\n');
    QVERIFY2(notes.contains(QStringLiteral("A text from \u20260999 answers no page; ignored: \"%1\"").arg(w.code())),
             qPrintable(notes));
    QVERIFY2(notes.contains(QStringLiteral("A text from \u20260123 carries no code of a page awaiting an answer; "
                                           "ignored: \"2\"")),
             qPrintable(notes));
    QVERIFY2(notes.contains(QStringLiteral("A text from \"Vodafone\", a name and not a number, answers no page; "
                                           "ignored: \"Your credit is low. Top up: %1\"").arg(w.code())),
             qPrintable(notes));
    QVERIFY2(notes.contains(QStringLiteral("A text from \u20260123 names more numbers than an answer would; "
                                           "ignored: \"1 2 3 4 %1\"").arg(w.code())),
             qPrintable(notes));
    // Still unanswered: the repeat comes.
    w.later(8);
    QCOMPARE(w.pager.pages, 2);
}

// A page is owed when another page's repeat fails and joins it. The one
// call that then goes out settles both, and the repeats go on from it.
void tst_CheckPolicy::repeatOwedWithThePageGoesOutWithIt()
{
    PolicyWorld w;
    w.server.setMessages({mail("boss@example.org", "Hi")});
    w.checkNow(); // 09:00, code 1
    w.clock.advanceMinutes(5);
    w.pager.outcome = PageOutcome{PageOutcome::Result::NoAnswer};
    w.server.setMessages({mail("boss@example.org", "Hi"), mail("ann@example.org", "Lunch")});
    w.checkNow(); // 09:05, owed
    w.later(5);   // 09:10, the repeat of 09:00 fails and joins it
    QCOMPARE(w.pager.pages, 3);
    QCOMPARE(w.check.owedPages().owed()->orderIds.size(), 2);

    w.pager.outcome = PageOutcome();
    w.clock.advanceMinutes(1);
    w.checkNow(); // 09:11, both out in one call
    QCOMPARE(w.pager.pages, 4);
    QVERIFY(!w.check.owedPages().owed());
    w.later(10); // 09:21: the repeats go on from the call that went out
    QStringList codes;
    for (const PageRequest &request : w.pager.requests.mid(4))
        codes.append(request.text.section(u' ', 1, 1));
    QVERIFY2(codes.contains(w.code()), qPrintable(w.sent().join(u'\n')));
}

// A page held for the settings while mail keeps coming: every page joins it
// without a call, and an order the page owed lets go to stay small is given
// up with the policy, so that its repeat still comes.
void tst_CheckPolicy::pagesJoiningAHeldPageStillRepeat()
{
    PolicyWorld w;
    PageOutcome refused(PageOutcome::Result::TextFailed, 0, QStringLiteral("The SIM card refused the PIN."));
    refused.failure = QStringLiteral("SIM PIN refused");
    refused.transient = false;
    w.pager.outcome = refused;
    QList<QByteArray> messages;
    const qsizetype pages = OwedPages::mostOrders + 1;
    for (qsizetype i = 1; i <= pages; ++i) {
        messages.append(mail("boss@example.org", QStringLiteral("Down %1").arg(i)));
        w.server.setMessages(messages);
        w.checkNow();
    }
    QCOMPARE(w.pager.pages, 1);
    const std::optional<OwedPage> owed = w.check.owedPages().owed();
    QVERIFY(owed && owed->held);
    QCOMPARE(owed->messages, qint64(pages));
    QCOMPARE(owed->orderIds.size(), OwedPages::mostOrders);

    // The page of the second mail, let go, is repeated when its wait is up.
    w.later(10);
    QCOMPARE(w.pager.requests.size(), 2);
    QVERIFY2(w.pager.requests.constLast().text.endsWith(QLatin1String(": Down 2")), qPrintable(w.sent().join(u'\n')));
}

void tst_CheckPolicy::restartBetweenPageAndAnswer()
{
    // The answer comes to the next run of the program, and counts.
    {
        PolicyWorld w;
        w.server.setMessages({mail("boss@example.org", "Hi")});
        w.checkNow();
        w.restart();
        w.clock.advanceMinutes(4);
        w.reply(kPhone, w.code());
        w.checkNow();
        w.later(30);
        QCOMPARE(w.pager.pages, 1);
    }
    // No answer across the restart: the repeat still comes, on time.
    PolicyWorld w;
    w.server.setMessages({mail("boss@example.org", "Hi")});
    w.checkNow();
    w.restart();
    w.later(9);
    QCOMPARE(w.pager.pages, 1);
    w.later(1);
    QCOMPARE(w.pager.pages, 2);
}

void tst_CheckPolicy::quietHoursKeepAllButTheVip()
{
    PolicyWorld w;
    w.settings.AckRepeat = QStringLiteral("0");
    w.settings.QuietHours = QStringLiteral("Mon 08:00-10:00");
    w.writeList(QStringLiteral("VIP.dat"), "boss\r\n");
    w.startPolicy();
    w.server.setMessages({mail("Ann <ann@example.org>", "Lunch")});
    const CheckResult kept = w.checkNow();
    QCOMPARE(w.pager.pages, 0);
    QVERIFY(kept.record->deliveries.join(u'\n').contains(QLatin1String("waits for the end of the quiet hours")));

    // The boss pages even now.
    w.server.setMessages({mail("Ann <ann@example.org>", "Lunch"), mail("The Boss <boss@example.org>", "Now")});
    w.checkNow();
    QCOMPARE(w.sent(), QStringList{kPhone + " Mail from The Boss: Now"});

    // At ten, one summary of what the quiet hours kept.
    w.later(59);
    QCOMPARE(w.pager.pages, 1);
    w.later(1);
    QCOMPARE(w.pager.pages, 2);
    QCOMPARE(w.pager.requests.constLast().text, QStringLiteral("Quiet hours: Mail from Ann: Lunch"));
}

void tst_CheckPolicy::vipAfterAHeldMessage_data()
{
    QTest::addColumn<bool>("uniqueIds");
    QTest::addColumn<QString>("senderFilter"); // "2": the sender list; "1": no filter
    QTest::addColumn<bool>("flood");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<int>("heldBefore"); // messages from Ann before the boss's; one more comes after it
    QTest::addColumn<QString>("summaryText");

    const QString two = QStringLiteral("Quiet hours: 2 new: Mail from Ann: Lunch 1 (+1 more)");
    QTest::newRow("by unique ids, the sender list") << true << "2" << false << true << 1 << two;
    QTest::newRow("by the count, the sender list") << false << "2" << false << true << 1 << two;
    QTest::newRow("by unique ids, no filter") << true << "1" << false << true << 1 << two;
    QTest::newRow("by the count, no filter") << false << "1" << false << true << 1 << two;
    QTest::newRow("no summary wanted: the others are not paged") << true << "2" << false << false << 1 << QString();
    QTest::newRow("with flood control") << true << "2" << true << true << 1 << two;
    const QString many = QStringLiteral("Quiet hours: 151 new: Mail from Ann: Lunch 1 (+150 more)");
    QTest::newRow("the boss after 150 held messages") << true << "2" << false << true << 150 << many;
    QTest::newRow("with flood control, the boss after 150 held messages") << true << "2" << true << true << 150 << many;
}

// In quiet hours every new message of a check is decided on its own: the
// VIP's pages, whatever came before it, and the rest is summed up when
// they end, none of it counted as seen unexamined.
void tst_CheckPolicy::vipAfterAHeldMessage()
{
    QFETCH(bool, uniqueIds);
    QFETCH(QString, senderFilter);
    QFETCH(bool, flood);
    QFETCH(bool, summary);
    QFETCH(int, heldBefore);
    QFETCH(QString, summaryText);
    PolicyWorld w;
    w.settings.AckRepeat = QStringLiteral("0");
    w.settings.SenderFilter = senderFilter;
    w.settings.QuietHours = QStringLiteral("Mon 08:00-10:00");
    w.settings.QuietSummary = summary ? QStringLiteral("1") : QStringLiteral("0");
    w.settings.FloodControl = flood ? QStringLiteral("1") : QStringLiteral("0");
    w.writeList(QStringLiteral("VIP.dat"), "boss\r\n");
    w.startPolicy();
    QList<QByteArray> mailbox;
    for (int n = 1; n <= heldBefore; ++n)
        mailbox.append(mail(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("Lunch %1").arg(n)));
    mailbox.append(mail(QStringLiteral("The Boss <boss@example.org>"), QStringLiteral("Now")));
    mailbox.append(mail(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("Later")));
    w.server.setMessages(mailbox);
    if (uniqueIds) {
        QList<QByteArray> ids;
        for (qsizetype n = 1; n <= mailbox.size(); ++n)
            ids.append("id" + QByteArray::number(n));
        w.server.setUniqueIds(ids);
    }
    w.checkNow();
    QCOMPARE(w.sent(), QStringList{kPhone + " Mail from The Boss: Now"});
    // Nothing of it is left for the next check, nor decided twice.
    w.clock.advanceMinutes(1);
    w.checkNow();
    QCOMPARE(w.pager.pages, 1);

    w.later(59);
    QCOMPARE(w.pager.pages, summaryText.isEmpty() ? 1 : 2);
    if (!summaryText.isEmpty())
        QCOMPARE(w.pager.requests.constLast().text, summaryText);
}

void tst_CheckPolicy::owedPagePaidWithNewMail_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("flood");
    QTest::addColumn<QStringList>("after"); // the calls after the owed page went out
    QTest::addColumn<QString>("note");

    const QString disk = QStringLiteral("Mail from alert@example.org: Disk full");
    QTest::newRow("a text page: the new mail in a page of its own")
        << "SMS" << false << QStringList{kPhone + ' ' + disk} << QString();
    QTest::newRow("with flood control: the new mail joins the window of the page owed")
        << "SMS" << true << QStringList{kPhone + ' ' + disk}
        << QStringLiteral("The page for message 2 joins the next page (1 message)");
    QTest::newRow("a numeric page: the call owed says it too")
        << "Numeric" << false << QStringList() << QStringLiteral("The page for message 2 went out with the page owed");
}

// A check that pays the page owed and finds new mail: the new mail is
// decided by the policy as any, and a text names it.
void tst_CheckPolicy::owedPagePaidWithNewMail()
{
    QFETCH(QString, channel);
    QFETCH(bool, flood);
    QFETCH(QStringList, after);
    QFETCH(QString, note);
    PolicyWorld w;
    w.settings.AckRepeat = QStringLiteral("0");
    w.settings.PageChannel = channel;
    if (channel == QLatin1String("Numeric"))
        w.settings.PageSequence = QStringLiteral("ATDT555,,,,*777**,");
    w.settings.FloodControl = flood ? QStringLiteral("1") : QStringLiteral("0");
    w.startPolicy();
    w.server.setMessages({mail("The Boss <boss@example.org>", "Server down")});
    w.pager.outcome = PageOutcome{PageOutcome::Result::NoAnswer};
    w.checkNow();
    QVERIFY(w.check.owedPages().owed());

    // The network is back; a new mail came meanwhile.
    w.pager.outcome = PageOutcome();
    w.clock.advanceMinutes(1);
    w.server.setMessages({mail("The Boss <boss@example.org>", "Server down"), mail("alert@example.org", "Disk full")});
    const CheckResult result = w.checkNow();
    QVERIFY(!w.check.owedPages().owed());
    if (!note.isEmpty())
        QVERIFY2(result.record->deliveries.contains(note), qPrintable(result.record->deliveries.join(u'\n')));
    w.later(2);
    w.later(10);
    QCOMPARE(w.sent().mid(2), after);
    if (channel == QLatin1String("SMS"))
        QCOMPARE(w.sent().at(1), kPhone + " Mail from The Boss: Server down");
}

// Mail the quiet hours keep while the Delivery State cannot be written:
// the run holds it once (a second check counts it not again), and the file
// of seen messages leaves it out until the state is on the disk.
void tst_CheckPolicy::heldMailNotWrittenIsNotSeenOnDisk()
{
    PolicyWorld w;
    w.settings.AckRepeat = QStringLiteral("0");
    w.settings.QuietHours = QStringLiteral("Mon 08:00-10:00");
    w.startPolicy();
    w.server.setMessages({mail("Ann <ann@example.org>", "Lunch")});
    w.server.setUniqueIds({"a1"});
    w.checkNow();
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), QList<QByteArray>{"a1"});

    // A folder where the file should go: nothing can be written in its place.
    QVERIFY(QFile::remove(DeliveryStateFile::defaultPath()));
    QVERIFY(QDir().mkpath(DeliveryStateFile::defaultPath()));
    w.server.setMessages({mail("Ann <ann@example.org>", "Lunch"), mail("boss@example.org", "Tea")});
    w.server.setUniqueIds({"a1", "b2"});
    w.clock.advanceMinutes(1);
    const CheckResult held = w.checkNow();
    QVERIFY2(held.record->deliveries.join(u'\n').contains(QLatin1String("could not be written down")),
             qPrintable(held.record->deliveries.join(u'\n')));
    w.clock.advanceMinutes(1);
    w.checkNow();
    QCOMPARE(w.policy->state().kept.messages, qint64(2));
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), QList<QByteArray>{"a1"});

    // The disk takes it again: with the next change the state is written, and so is the ledger.
    QVERIFY(QDir(DeliveryStateFile::defaultPath()).removeRecursively());
    w.server.setMessages({mail("Ann <ann@example.org>", "Lunch"), mail("boss@example.org", "Tea"),
                          mail("alert@example.org", "Cake")});
    w.server.setUniqueIds({"a1", "b2", "c3"});
    w.clock.advanceMinutes(1);
    w.checkNow();
    QCOMPARE(DeliveryStateFile().read().kept.messages, qint64(3));
    QCOMPARE(SeenLedger().ids(QStringLiteral("joe@127.0.0.1")), (QList<QByteArray>{"a1", "b2", "c3"}));
    QCOMPARE(w.pager.pages, 0);
}

void tst_CheckPolicy::floodGivesOnePage()
{
    PolicyWorld w;
    w.settings.AckRepeat = QStringLiteral("0");
    w.settings.FloodControl = QStringLiteral("1");
    w.settings.PagesPerHour = QStringLiteral("2");
    w.startPolicy();
    QList<QByteArray> flood;
    for (int i = 1; i <= 20; ++i)
        flood.append(mail("alert@example.org", QStringLiteral("Disk %1 full").arg(i)));
    w.server.setMessages(flood);
    w.checkNow();
    QCOMPARE(w.sent(), QStringList{kPhone + " 20 new: Mail from alert@example.org: Disk 1 full (+19 more)"});

    // More within the window joins the next page; over the hour's limit it waits.
    flood.append(mail("alert@example.org", QStringLiteral("Disk 21 full")));
    w.server.setMessages(flood);
    w.clock.advanceMinutes(1);
    w.checkNow();
    QCOMPARE(w.pager.pages, 1);
    w.later(1);
    QCOMPARE(w.pager.pages, 2);
    QCOMPARE(w.pager.requests.constLast().text, QStringLiteral("Mail from alert@example.org: Disk 21 full"));
    flood.append(mail("alert@example.org", QStringLiteral("Disk 22 full")));
    w.server.setMessages(flood);
    w.later(5);
    w.checkNow();
    QCOMPARE(w.pager.pages, 2);
    w.later(60);
    QCOMPARE(w.pager.pages, 3);
    QCOMPARE(w.pager.requests.constLast().text, QStringLiteral("Mail from alert@example.org: Disk 22 full"));
}

QTEST_MAIN(tst_CheckPolicy)
#include "tst_checkpolicy.moc"
