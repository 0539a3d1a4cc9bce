// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckWorld.h"
#include "DeliveryPolicy.h"
#include "OwedPages.h"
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
