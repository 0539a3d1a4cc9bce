// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogLines.h"
#include "ModemResultCode.h"
#include "PtyTapTerminal.h"
#include "TapPager.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QtTest>

using namespace std::chrono_literals;
using Kind = TapPageOutcome::Kind;
using Script = PtyTapTerminal::Script;
using DialAnswer = PtyTapTerminal::DialAnswer;

Q_DECLARE_METATYPE(PtyTapTerminal::Script)
Q_DECLARE_METATYPE(TapPageOutcome::Kind)

namespace {

const QString kSequence = QStringLiteral("ATDT5551234");
const QString kPagerId = QStringLiteral("5551234");
const QByteArray kPassword = "s3cr3t";

// One page's world: a fresh settings folder, a paging service on a pty and
// short limits.
struct World
{
    TestHome home;
    PtyTapTerminal terminal;
    TapLimits limits;
    TapService service{kSequence, 1200, QString::fromLatin1(kPassword)};
    LogLines log{"korvelle.pager"};
    TapPageOutcome outcome;

    World()
    {
        limits.modemAnswer = 1s;
        limits.connection = 1s;
        limits.idPromptInterval = 100ms;
        limits.reply = 500ms;
        limits.escapeGuard = 40ms;
        limits.handOverMargin = 1s;
        terminal.setEscapeGuard(20ms);
        Script script;
        script.password = kPassword;
        terminal.setScript(script);
    }

    Script script() const
    {
        Script script;
        script.password = kPassword;
        return script;
    }

    bool page(const QString &text, const QString &pagerId = kPagerId)
    {
        TapPager pager(limits);
        outcome = pager.sendPage({3, terminal.devicePath()}, service, pagerId, text);
        return terminal.sync();
    }
};

QByteArray block(const QByteArray &id, const QByteArray &text, char end, const QByteArray &checksum)
{
    return "\x02" + id + "\r" + text + "\r" + end + checksum + "\r";
}

} // namespace

class tst_TapPager final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("korvelle.pager.tap.debug=true"));
    }

    void onePageAccepted()
    {
        World world;
        QVERIFY2(world.terminal.isValid(), qPrintable(world.terminal.errorString()));
        QVERIFY(world.page(QStringLiteral("Mail from Ann")));

        QVERIFY2(world.outcome.sent(), qPrintable(world.outcome.summary));
        QCOMPARE(world.outcome.summary, QStringLiteral("sent"));
        QVERIFY(world.outcome.description.isEmpty());
        // The whole conversation as the paging service heard it: probe,
        // dial, one CR for the prompt, logon, the block, logoff, hang-up.
        // The terminal dropped the line after the logoff, so no escape.
        const QByteArray expected = "AT\r" "ATDT5551234\r" "\r" "\x1bPG1s3cr3t\r"
            + block("5551234", "Mail from Ann", '\x03', "61<") + "\x04\r" "ATH\r";
        QCOMPARE(world.terminal.received(), expected);
        QCOMPARE(world.terminal.pages(), (QList<PtyTapTerminal::Page>{{"5551234", "Mail from Ann"}}));
        QCOMPARE(world.terminal.escapes(), 0);
        QVERIFY(world.terminal.loggedOff());
        QCOMPARE(world.terminal.eightBitBytes(), 0);
    }

    void escapeWhenTheLineStaysUp()
    {
        World world;
        Script script = world.script();
        script.answerLogoff = false;
        world.terminal.setScript(script);
        QVERIFY(world.page(QStringLiteral("Mail from Ann")));
        QVERIFY(world.outcome.sent());
        // A terminal that keeps the line after the logoff: the modem is
        // taken back to its commands with "+++" between silences, then hung up.
        QVERIFY(world.terminal.received().endsWith("\x04\r" "+++" "ATH\r"));
        QCOMPARE(world.terminal.escapes(), 1);
    }

    // A text longer than a block goes on in the next ones as one field, the
    // pager ID in the first alone; the terminal joins it to the character.
    void longTextInSeveralBlocks()
    {
        World world;
        QByteArray text;
        for (int i = 0; text.size() < 600; ++i)
            text += "word" + QByteArray::number(i) + ' ';
        text = text.trimmed();
        QVERIFY(world.page(QString::fromLatin1(text)));

        QVERIFY2(world.outcome.sent(), qPrintable(world.outcome.summary));
        const QList<QByteArray> blocks = world.terminal.blocks();
        QCOMPARE(blocks.size(), 3);
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            QVERIFY2(blocks[i].size() <= 250, qPrintable(QString::number(blocks[i].size())));
            QCOMPARE(blocks[i].startsWith("\x02" "5551234\r"), i == 0);
            QCOMPARE(blocks[i].at(blocks[i].size() - 5), i + 1 < blocks.size() ? '\x1f' : '\x03');
        }
        QCOMPARE(world.terminal.pages(), (QList<PtyTapTerminal::Page>{{"5551234", text}}));
    }

    void pageLongerThanABlock_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("length");   // of the text asked for
        QTest::addColumn<int>("blocks");   // the terminal got
        QTest::addColumn<int>("arrives");  // characters of the page it took
        QTest::addColumn<QStringList>("said");

        Script s;
        s.password = kPassword;
        Script oneBlockOnly = s;
        oneBlockOnly.continuedFields = false;
        Script tooLong = s;
        tooLong.refuseBlock = 3;
        tooLong.refusalLine = "517 Message too long";
        QTest::newRow("the most a page carries, in four blocks") << s << 960 << 4 << 960 << QStringList();
        QTest::newRow("more is cut at 960, marked") << s << 2000 << 4 << 960 << QStringList();
        QTest::newRow("a terminal of one block a page: again in one, cut")
            << oneBlockOnly << 960 << 2 << 235 << QStringList{QStringLiteral("515 Message format error")};
        QTest::newRow("refused for its length at the third block: again in one, cut")
            << tooLong << 960 << 4 << 235 << QStringList{QStringLiteral("517 Message too long")};
    }

    // What reaches the pager of a text longer than one block, the terminal
    // joining the blocks itself; one that will not take a page in several
    // blocks gets it again, in the same call, in one block with the cut
    // marked.
    void pageLongerThanABlock()
    {
        QFETCH(Script, script);
        QFETCH(int, length);
        QFETCH(int, blocks);
        QFETCH(int, arrives);
        QFETCH(QStringList, said);
        World world;
        world.terminal.setScript(script);
        QByteArray text;
        for (int i = 0; text.size() < length; ++i)
            text += "word" + QByteArray::number(i) + ' ';
        text.truncate(length);
        QVERIFY(world.page(QString::fromLatin1(text)));

        QVERIFY2(world.outcome.sent(), qPrintable(world.outcome.summary));
        QCOMPARE(world.outcome.serviceMessages, said);
        QCOMPARE(world.terminal.blocks().size(), blocks);
        const QList<PtyTapTerminal::Page> pages = world.terminal.pages();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().pagerId, QByteArray("5551234"));
        QCOMPARE(pages.first().text.size(), arrives);
        if (arrives == length) {
            QCOMPARE(pages.first().text, text);
        } else {
            QVERIFY(pages.first().text.endsWith("..."));
            QVERIFY(text.startsWith(pages.first().text.chopped(3).trimmed()));
        }
        // One call, whatever was sent in it.
        QCOMPARE(world.terminal.commands().count(QByteArray("ATDT5551234")), 1);
    }

    void dialogue_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<int>("blocks"); // the terminal got this many
        QTest::addColumn<bool>("taken"); // and took the page

        Script s;
        s.password = kPassword;
        const auto with = [&s](const std::function<void(Script &)> &change) {
            Script changed = s;
            change(changed);
            return changed;
        };

        QTest::newRow("a block the terminal asks for again is sent again and taken")
            << with([](Script &t) { t.nakBlocks = 1; }) << Kind::Sent << 0 << false << 2 << true;
        QTest::newRow("a block asked for again three times is given up")
            << with([](Script &t) { t.nakBlocks = 3; }) << Kind::BlockNotTaken << 0 << true << 3 << false;
        QTest::newRow("a logon asked for again is sent again")
            << with([](Script &t) { t.nakLogons = 2; }) << Kind::Sent << 0 << false << 1 << true;
        QTest::newRow("a logon asked for again at every try is given up")
            << with([](Script &t) { t.nakLogons = 3; }) << Kind::LogonNotTaken << 0 << true << 0 << false;
        QTest::newRow("the terminal refuses the page (RS)")
            << with([](Script &t) { t.refuseBlock = 1; }) << Kind::BlockRefused << 511 << false << 1 << false;
        QTest::newRow("a page refused for now (RS, 512) is owed")
            << with([](Script &t) {
                   t.refuseBlock = 1;
                   t.refusalLine = "512 Temporarily cannot deliver";
               })
            << Kind::BlockRefused << 512 << true << 1 << false;
        QTest::newRow("the terminal ends the call at a block (ESC EOT)")
            << with([](Script &t) { t.disconnectBlock = 1; }) << Kind::Disconnected << 511 << false << 1 << false;
        QTest::newRow("a wrong password: the terminal ends the call at the logon (ESC EOT)")
            << with([](Script &t) { t.password = "other"; }) << Kind::LogonRefused << 0 << true << 0 << false;
        QTest::newRow("the modem hears BUSY")
            << with([](Script &t) { t.dial = DialAnswer::Busy; }) << Kind::DialFailed << ModemResultCode::Busy
            << true << 0 << false;
        QTest::newRow("the modem hears NO CARRIER")
            << with([](Script &t) { t.dial = DialAnswer::NoCarrier; }) << Kind::DialFailed
            << ModemResultCode::NoCarrier << true << 0 << false;
        QTest::newRow("the modem says nothing after the dial")
            << with([](Script &t) { t.dial = DialAnswer::Silence; }) << Kind::NoConnection << 0 << true << 0 << false;
        QTest::newRow("the prompt comes only at the third CR")
            << with([](Script &t) { t.crsBeforePrompt = 3; }) << Kind::Sent << 0 << false << 1 << true;
        QTest::newRow("the terminal never prompts")
            << with([](Script &t) { t.promptForId = false; }) << Kind::NoLogonPrompt << 0 << true << 0 << false;
        QTest::newRow("no go-ahead after the logon")
            << with([](Script &t) { t.goAhead = false; }) << Kind::NoReply << 0 << true << 0 << false;
        QTest::newRow("no answer to a block")
            << with([](Script &t) { t.silentBlock = 1; }) << Kind::NoReply << 0 << true << 1 << false;
        QTest::newRow("the far side hangs up in the middle of a block")
            << with([](Script &t) { t.hangUpInBlock = 1; }) << Kind::LineLost << 0 << true << 0 << false;
        QTest::newRow("the device goes away in the middle of a block")
            << with([](Script &t) { t.closeInBlock = 1; }) << Kind::PortEvent << 1002 << true << 0 << false;
        QTest::newRow("no answer to the logoff does not undo the page")
            << with([](Script &t) { t.answerLogoff = false; }) << Kind::Sent << 0 << false << 1 << true;
        QTest::newRow("replies read through a port that passes the parity bit")
            << with([](Script &t) { t.parityOnReplies = true; }) << Kind::Sent << 0 << false << 1 << true;
    }

    void dialogue()
    {
        QFETCH(Script, script);
        QFETCH(Kind, kind);
        QFETCH(int, code);
        QFETCH(bool, transient);
        QFETCH(int, blocks);
        QFETCH(bool, taken);

        World world;
        world.terminal.setScript(script);
        QVERIFY(world.page(QStringLiteral("Four new messages")));

        QCOMPARE(world.outcome.kind, kind);
        QCOMPARE(world.outcome.code, code);
        QCOMPARE(world.outcome.transient, transient);
        QCOMPARE(world.outcome.sent(), kind == Kind::Sent);
        QCOMPARE(world.outcome.description.isEmpty(), kind == Kind::Sent);
        QCOMPARE(world.terminal.blocks().size(), blocks);
        QCOMPARE(world.terminal.pages().size(), taken ? 1 : 0);
        QCOMPARE(world.terminal.eightBitBytes(), 0);
        // However it ended, the modem is told to hang up last, unless the
        // device has gone.
        if (kind != Kind::PortEvent)
            QCOMPARE(world.terminal.commands().last(), QByteArray("ATH"));
        QCOMPARE(world.log.count(QStringLiteral("Text page failed")), kind == Kind::Sent ? 0 : 1);
    }

    void lineDroppedMidBlockNeedsNoEscape()
    {
        World world;
        Script script = world.script();
        script.hangUpInBlock = 1;
        world.terminal.setScript(script);
        QVERIFY(world.page(QStringLiteral("Four new messages")));
        QCOMPARE(world.outcome.kind, Kind::LineLost);
        // After NO CARRIER the modem takes commands: no "+++", no logoff.
        QCOMPARE(world.terminal.escapes(), 0);
        QVERIFY(!world.terminal.received().contains("+++"));
        QVERIFY(!world.terminal.loggedOff());
    }

    void noPromptEverTakesThreeIntervals()
    {
        World world;
        Script script = world.script();
        script.promptForId = false;
        world.terminal.setScript(script);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(world.page(QStringLiteral("x")));
        const qint64 took = clock.elapsed();
        QCOMPARE(world.outcome.kind, Kind::NoLogonPrompt);
        QCOMPARE(world.terminal.crsOnline(), 3);
        QVERIFY2(took >= 300 && took < 2000, qPrintable(QString::number(took)));
    }

    void serviceMessagesComeWithTheOutcome()
    {
        World world;
        Script script = world.script();
        script.logonMessages = {"Welcome to the paging service"};
        script.pageMessages = {"211 Page(s) Sent Successfully"};
        world.terminal.setScript(script);
        QVERIFY(world.page(QStringLiteral("Four new messages")));
        QVERIFY(world.outcome.sent());
        QCOMPARE(world.outcome.serviceMessages, QStringList{QStringLiteral("211 Page(s) Sent Successfully")});
        QCOMPARE(world.log.count(QStringLiteral("The paging terminal said: 211 Page(s) Sent Successfully")), 1);
        QCOMPARE(world.log.count(QStringLiteral("The paging terminal wrote: Welcome to the paging service")), 1);

        World refused;
        script = refused.script();
        script.refuseBlock = 1;
        refused.terminal.setScript(script);
        QVERIFY(refused.page(QStringLiteral("Four new messages")));
        QCOMPARE(refused.outcome.serviceMessages, QStringList{QStringLiteral("511 Invalid pager ID")});
        QVERIFY(refused.outcome.description.contains(QStringLiteral("(511)")));
    }

    void textIsSevenBitPrintable()
    {
        World world;
        QVERIFY(world.page(QStringLiteral("Gr\u00fc\u00dfe\tvon\r\nZo\u00eb \u20ac5\x01")));
        QVERIFY(world.outcome.sent());
        QCOMPARE(world.terminal.pages().value(0).text, QByteArray("Gru?e von Zoe ?5"));
        QCOMPARE(world.terminal.eightBitBytes(), 0);
    }

    void passwordNeverLogged()
    {
        for (const QByteArray &expected : {kPassword, QByteArray("other")}) {
            World world;
            Script script = world.script();
            script.password = expected;
            world.terminal.setScript(script);
            QVERIFY(world.page(QStringLiteral("Four new messages")));
            QCOMPARE(world.outcome.sent(), expected == kPassword);
            const QString text = world.log.text();
            // The exchange was logged, the logon with it, but not its password.
            QVERIFY(text.contains(QStringLiteral("sent \\x1bPG1(password)\\r")));
            QVERIFY(!text.contains(QString::fromLatin1(kPassword)));
        }
    }

    void badRequestTouchesNothing_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("pagerId");
        QTest::addColumn<QString>("password");
        QTest::newRow("no dial sequence") << QString() << 1200 << kPagerId << QString();
        QTest::newRow("a line break in the dial sequence") << QStringLiteral("ATDT555\rATH") << 1200 << kPagerId << QString();
        QTest::newRow("a speed the protocol does not use") << kSequence << 9600 << kPagerId << QString();
        QTest::newRow("no pager ID") << kSequence << 1200 << QString() << QString();
        QTest::newRow("a CR in the pager ID") << kSequence << 1200 << QStringLiteral("55\r51") << QString();
        QTest::newRow("a password outside ASCII") << kSequence << 1200 << kPagerId << QStringLiteral("p\u00e4ss");
    }

    void badRequestTouchesNothing()
    {
        QFETCH(QString, sequence);
        QFETCH(int, baud);
        QFETCH(QString, pagerId);
        QFETCH(QString, password);
        World world;
        world.service = {sequence, baud, password};
        QVERIFY(world.page(QStringLiteral("x"), pagerId));
        QCOMPARE(world.outcome.kind, Kind::BadRequest);
        QVERIFY(!world.outcome.transient);
        QVERIFY(world.outcome.description.startsWith(QStringLiteral("The text page cannot be sent: ")));
        QVERIFY(world.terminal.received().isEmpty());
    }

    void outcomeTexts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("transient");
        QTest::newRow("busy") << Kind::DialFailed << ModemResultCode::Busy
                              << QStringLiteral("The paging service was busy (BUSY), so the text page did not go out.")
                              << QStringLiteral("BUSY") << true;
        QTest::newRow("the modem refuses the dial")
            << Kind::DialFailed << ModemResultCode::Error
            << QStringLiteral("The modem refused the dial sequence of the paging service (ERROR), so the text page did "
                              "not go out.")
            << QStringLiteral("ERROR") << true;
        QTest::newRow("an unknown pager ID")
            << Kind::BlockRefused << 511
            << QStringLiteral("The paging service refused the page (511), so the text page did not go out.\r\n"
                              "Please check the pager ID.")
            << QStringLiteral("page refused by the paging terminal (511)") << false;
        QTest::newRow("a page too long")
            << Kind::BlockRefused << 505
            << QStringLiteral("The paging service refused the page (505), so the text page did not go out.")
            << QStringLiteral("page refused by the paging terminal (505)") << true;
        QTest::newRow("the logon refused")
            << Kind::LogonRefused << 0
            << QStringLiteral("The paging service refused the logon, so the text page did not go out.\r\n"
                              "Please check the password for the service.")
            << QStringLiteral("logon refused by the paging terminal") << true;
        QTest::newRow("a port event") << Kind::PortEvent << 1002 << QStringLiteral("Modem Error - 1002")
                                      << QStringLiteral("modem port event 1002") << true;
    }

    void outcomeTexts()
    {
        QFETCH(Kind, kind);
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(QString, summary);
        QFETCH(bool, transient);
        const TapPageOutcome outcome = tapPageOutcome(kind, code);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.description, description);
        QCOMPARE(outcome.summary, summary);
        QCOMPARE(outcome.transient, transient);
    }

    void missingPort()
    {
        World world;
        TapPager pager(world.limits);
        const TapPageOutcome outcome = pager.sendPage({7, QStringLiteral("/dev/korvelle-no-such-port")}, world.service,
                                                      kPagerId, QStringLiteral("x"));
        QCOMPARE(outcome.kind, Kind::PortUnavailable);
        QVERIFY(outcome.description.startsWith(QStringLiteral("Cannot open the modem port /dev/korvelle-no-such-port (COM7)")));
    }
};

QTEST_GUILESS_MAIN(tst_TapPager)
#include "tst_tappager.moc"
