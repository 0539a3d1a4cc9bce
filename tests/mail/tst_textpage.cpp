// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckWorld.h"
#include "TestMessage.h"

#include <QtTest>

namespace {

// A check that texts its pages, against the scripted server.
struct TextWorld : ScriptedCheckWorld
{
    TextWorld()
    {
        settings.PageChannel = QStringLiteral("SMS");
        settings.SmsNumber = QStringLiteral("+4915112345678");
        settings.PageSequence.clear(); // a text dials nothing
        QObject::connect(&check, &MailCheck::pageEnded,
                         [this](const PageNotice &notice) { notices.append(notice); });
    }
    QString lastText() const { return pager.requests.isEmpty() ? QString() : pager.requests.constLast().text; }
    static PageOutcome refused(bool transient)
    {
        PageOutcome outcome{PageOutcome::Result::TextFailed, 0,
                            transient ? QStringLiteral("The mobile network is busy.")
                                      : QStringLiteral("The SIM card refused the PIN.")};
        outcome.failure = transient ? QStringLiteral("network busy") : QStringLiteral("SIM PIN refused");
        outcome.transient = transient;
        return outcome;
    }
    QList<PageNotice> notices;
};

QByteArray boss()
{
    return TestMessage()
        .from(QStringLiteral("\"The Boss\" <boss@example.org>"))
        .encodedSubject(QStringLiteral("Server \u2193 down"))
        .headers();
}

QByteArray ann()
{
    return TestMessage().from(QStringLiteral("Ann <ann@example.org>")).subject(QStringLiteral("Lunch")).headers();
}

} // namespace

// A text page says what arrived, from the headers as the filters decoded
// them; the numeric page stays as it was (its own tests).
class tst_TextPage final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whatThePageSays_data();
    void whatThePageSays();
    void owedTextKeepsWhatItSaid();
    void failureThatCannotHealWaitsForTheSettings();
    void desktopHearsEachEnd();
};

void tst_TextPage::whatThePageSays_data()
{
    QTest::addColumn<QString>("senderFilter");
    QTest::addColumn<QString>("pageTemplate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("tops");

    QTest::newRow("sender in the list, the default text")
        << "2" << "" << QStringLiteral("Mail from The Boss: Server \u2193 down") << QList<int>{1, 2};
    QTest::newRow("address, entry matched and count")
        << "2" << "{count} new; {address} matched {match} at" << "2 new; boss@example.org matched boss at"
        << QList<int>{1, 2};
    // With no filter the first new message pages; only its headers are read.
    QTest::newRow("no filter: the first message, read for the text")
        << "1" << "" << "Mail from Ann: Lunch" << QList<int>{1};
    QTest::newRow("a text that comes out empty still says something")
        << "1" << "{match}" << "2 new messages in your mailbox" << QList<int>{1};
}

void tst_TextPage::whatThePageSays()
{
    QFETCH(QString, senderFilter);
    QFETCH(QString, pageTemplate);
    QFETCH(QString, text);
    QFETCH(QList<int>, tops);

    TextWorld w;
    w.settings.SenderFilter = senderFilter;
    if (!pageTemplate.isEmpty())
        w.settings.PageTemplate = pageTemplate;
    w.writeList(QStringLiteral("Sender.dat"), "boss\r\n");
    w.server.setMessages({ann(), boss()});
    w.run();

    QCOMPARE(w.pager.requests.size(), 1);
    const PageRequest &request = w.pager.requests.constFirst();
    QCOMPARE(request.channel, PageChannel::Sms);
    QCOMPARE(request.number, QStringLiteral("+4915112345678"));
    // The time field ends the template of one row: compare up to it.
    QVERIFY2(request.text.startsWith(text), qPrintable(request.text));
    if (!pageTemplate.endsWith(QLatin1String(" at")))
        QCOMPARE(request.text, text);
    QCOMPARE(w.tops(), tops);
    QVERIFY(w.boxes.boxes.isEmpty());
}

// A text page that did not go out is owed with what it said; messages that
// page while it is owed join it, and the page that goes out counts them.
// A restart in between loses nothing: the text is in the file.
void tst_TextPage::owedTextKeepsWhatItSaid()
{
    TextWorld w;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss\r\nann\r\n");
    w.pager.outcome = TextWorld::refused(true);
    w.server.setMessages({boss()});
    w.run();
    QCOMPARE(w.pager.pages, 1);
    QVERIFY(w.check.owedPages().owed());
    QCOMPARE(w.check.owedPages().owed()->text, QStringLiteral("Mail from The Boss: Server \u2193 down"));

    // Another message: the owed page is tried first and fails again; the
    // new one joins it without a call of its own.
    w.server.setMessages({boss(), ann()});
    w.run();
    QCOMPARE(w.pager.pages, 2);
    QCOMPARE(w.check.owedPages().owed()->messages, qint64(2));

    // The next run of the program, over the same files, sends it.
    MailCheck after(w.reporter, w.dialUp, w.pager, w.timings);
    after.setPort(w.server.port());
    after.setLastMailCount(2);
    w.pager.outcome = PageOutcome();
    after.checkMailbox(w.settings, ModemPort{1, QStringLiteral("/dev/ttyS0")});
    QCOMPARE(w.pager.pages, 3);
    QCOMPARE(w.lastText(), QStringLiteral("Mail from The Boss: Server \u2193 down (+1 more)"));
    QVERIFY(!after.owedPages().owed());
}

// A wrong PIN tried at every check would block the SIM: such a failure
// keeps the page owed but tries it no more until the settings change.
void tst_TextPage::failureThatCannotHealWaitsForTheSettings()
{
    TextWorld w;
    w.settings.NoMessages = QStringLiteral("0");
    w.pager.outcome = TextWorld::refused(false);
    w.server.setMessages({boss()});
    w.run();
    QCOMPARE(w.pager.pages, 1);
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes.constFirst().text,
             QStringLiteral("The SIM card refused the PIN.\r\nThe page is kept and tried again once the settings "
                            "have been changed."));
    QVERIFY(w.check.owedPages().owed()->held);

    // Later checks, new mail among them, leave the modem alone.
    w.server.setMessages({boss(), ann()});
    const CheckResult held = w.run();
    QCOMPARE(w.pager.pages, 1);
    QVERIFY(held.record);
    QVERIFY(held.record->deliveries.join(u'\n').contains(QLatin1String("waits for the settings to change")));
    QCOMPARE(w.check.owedPages().owed()->messages, qint64(2));

    // The settings changed: the page goes out at the next check.
    QCOMPARE(w.check.owedPages().release(), QString());
    w.pager.outcome = PageOutcome();
    w.run();
    QCOMPARE(w.pager.pages, 2);
    QCOMPARE(w.lastText(), QStringLiteral("Mail from The Boss: Server \u2193 down (+1 more)"));
    QVERIFY(!w.check.owedPages().owed());
}

// Every way a check's page ends reaches the desktop once, naming the channel
// and what the page said.
void tst_TextPage::desktopHearsEachEnd()
{
    TextWorld w;
    w.settings.PageAttempts = QStringLiteral("2");
    w.pager.outcome = TextWorld::refused(true);
    w.server.setMessages({boss()});
    w.run(); // owed
    w.run(); // the second attempt: given up
    w.pager.outcome = PageOutcome();
    w.server.setMessages({boss(), ann()});
    w.run(); // sent
    w.pager.outcome = TextWorld::refused(false);
    w.server.setMessages({boss(), ann(), boss()});
    w.run(); // failed for good

    QList<PageNotice::Kind> kinds;
    for (const PageNotice &notice : std::as_const(w.notices)) {
        kinds.append(notice.kind);
        QCOMPARE(notice.channel, QStringLiteral("Text message (SMS)"));
        QVERIFY(!notice.sender.isEmpty());
    }
    using Kind = PageNotice::Kind;
    QCOMPARE(kinds, (QList<Kind>{Kind::Owed, Kind::GivenUp, Kind::Sent, Kind::Failed}));
    QCOMPARE(w.notices.at(0).reason, QStringLiteral("The mobile network is busy."));
    // A page that went out names the mail it was for; an owed one its first message.
    QCOMPARE(w.notices.at(1).sender, QStringLiteral("The Boss"));
    QCOMPARE(w.notices.at(1).subject, QStringLiteral("Server \u2193 down"));
    QCOMPARE(w.notices.at(2).sender, QStringLiteral("Ann"));
    QCOMPARE(w.notices.at(2).subject, QStringLiteral("Lunch"));
}

QTEST_MAIN(tst_TextPage)
#include "tst_textpage.moc"
