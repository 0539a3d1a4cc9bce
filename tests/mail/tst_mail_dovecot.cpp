// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The check cycle against a real Dovecot: the sender and subject lists choose
// the right message among real headers (a Resent-From line, a folded From,
// subjects in raw UTF-8 and MIME-encoded), and the server's own record shows
// that one at a time no header after the chosen message was fetched. With
// pipelining (Dovecot offers it) the outcome is the same, and the headers
// asked for ahead are at most one window.

#include "CheckWorld.h"
#include "DovecotServer.h"
#include "HeaderReader.h"
#include "ListFile.h"
#include "LogLines.h"
#include "MailCheck.h"
#include "Notice.h"
#include "OpenedConnection.h"
#include "TestMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A check against the Dovecot, one message at a time or pipelined.
struct World : CheckWorld
{
    explicit World(const DovecotServer &server, bool pipelining = false) : CheckWorld(server.port())
    {
        settings.Pipelining = pipelining ? QStringLiteral("1") : QStringLiteral("0");
        settings.EmailHost = server.host();
        settings.EmailUserID = server.user();
        settings.EmailPassword = server.password();
        timings.connectAndGreeting = std::chrono::seconds(10);
        timings.reply = std::chrono::seconds(10);
    }
};

// A list file as a user's editor would leave it: UTF-8, one entry a line.
bool writeList(const QString &fileName, const QStringList &entries)
{
    const QString path = ListFile::listPath(fileName);
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    const QByteArray text = entries.isEmpty() ? QByteArray() : entries.join(QLatin1Char('\n')).toUtf8() + '\n';
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// STAT, UIDL, TOP first..last, QUIT: one session. With as many messages as
// last time, the last one's id is asked for first (`UIDL n`).
QList<QStringList> examinedSession(int first, int last, const QStringList &listing = {QStringLiteral("UIDL")})
{
    // Dovecot lists unique ids; they tell which messages are new.
    QStringList commands = QStringList{QStringLiteral("STAT")} + listing;
    // Asked whenever a header is to be read: whether TOP is offered.
    if (last >= first)
        commands.append(QStringLiteral("CAPA"));
    for (int n = first; n <= last; ++n)
        commands.append(QStringLiteral("TOP %1 0").arg(n));
    commands.append(QStringLiteral("QUIT"));
    return {commands};
}

// A check that finds nothing new in a mailbox of `count` messages asks for
// the last one's id alone.
QList<QStringList> idleSession(int count)
{
    return {{QStringLiteral("STAT"), QStringLiteral("UIDL %1").arg(count), QStringLiteral("QUIT")}};
}

// The check's own info lines in the mail log, written while `world` checks once.
QStringList checkedOnce(CheckWorld &world)
{
    LogLines log("korvelle.mail");
    world.run();
    return log.at({QtInfoMsg}, "korvelle.mail");
}

// A session of the test's own, as another mail program would open one:
// logged on, with `command` sent and its whole reply read. None where a step
// fails, with a warning that says which.
std::unique_ptr<Pop3Connection> sessionAfter(const DovecotServer &server, const Timings &timings,
                                             const QString &command, Pop3Connection::ReplyMode mode)
{
    std::unique_ptr<Pop3Connection> connection = OpenedConnection::open(server.host(), server.port(), timings).connection;
    if (!connection) {
        qWarning("no connection to the server");
        return {};
    }
    if (const Pop3Connection::LogOn logOn = connection->logIn(server.user(), server.password());
        logOn != Pop3Connection::LogOn::LoggedOn) {
        qWarning("logon not accepted (%d): %s", int(logOn), qPrintable(connection->waitEndDescription()));
        return {};
    }
    if (const Pop3Connection::WaitEnd end = connection->command(command, mode); end != Pop3Connection::WaitEnd::Complete) {
        qWarning("%s: no complete reply (%d): %s", qPrintable(command), int(end),
                 qPrintable(connection->waitEndDescription()));
        return {};
    }
    return connection;
}

// What one check showed the user, left in the log and sent to the server.
struct Trace
{
    QStringList events;
    qint32 count = 0;
    int boxes = 0;
    QStringList logLines;
    QList<QStringList> sessions;
};

int topsIn(const QStringList &commands)
{
    return int(std::count_if(commands.begin(), commands.end(),
                             [](const QString &command) { return command.startsWith(QLatin1String("TOP ")); }));
}

// The mailbox every table row checks.
QList<QByteArray> mailbox()
{
    return {
        // 1
        TestMessage().from(QStringLiteral("Ann Example <ann@example.org>")).subject(QStringLiteral("Weekly report")),
        // 2: the Resent-From line comes first, so its value is the sender.
        TestMessage()
            .resentFrom(QStringLiteral("Boss Relay <relay@bigboss.example>"))
            .from(QStringLiteral("Carl <carl@example.com>"))
            .subject(QStringLiteral("Re: lunch")),
        // 3: a folded From: the address is on a continuation line, and the
        // sender is the whole unfolded field.
        TestMessage()
            .folded("From", {QStringLiteral("\"Dora Example\""), QStringLiteral("<dora@important.example>")})
            .subject(QStringLiteral("Quarterly numbers")),
        // 4
        TestMessage()
            .from(QStringLiteral("Eve <eve@example.net>"))
            .subject(QStringLiteral("Grüße aus Köln – Störung im Netz")),
        // 5
        TestMessage()
            .from(QStringLiteral("Finn <finn@example.net>"))
            .encodedSubject(QStringLiteral("Überweisung fällig"), 'B'),
        // 6
        TestMessage()
            .from(QStringLiteral("Gus <gus@example.org>"))
            .encodedSubject(QStringLiteral("Ärger mit dem Server"), 'Q'),
        // 7
        TestMessage().from(QStringLiteral("Hal <hal@example.org>")).subject(QStringLiteral("nothing special")),
    };
}

} // namespace

class tst_MailDovecot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No skipping: where Dovecot cannot run, this test fails.
        m_server = std::make_unique<DovecotServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    }
    void init()
    {
        QVERIFY2(m_server->clearMailbox(), qPrintable(m_server->error()));
        m_server->clearRecord();
    }
    void cleanupTestCase() { m_server.reset(); }

    void choosesMessage_data()
    {
        QTest::addColumn<QString>("senderMode");
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<QString>("subjectMode");
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<int>("paging"); // the message that pages; 0 for none

        const QString off = QStringLiteral("1");
        const QString inList = QStringLiteral("2");
        const QString notInList = QStringLiteral("3");
        QTest::newRow("sender in list, other letter case")
            << inList << QStringList{QStringLiteral("EVE@EXAMPLE.NET")} << off << QStringList() << 4;
        QTest::newRow("sender in list from Resent-From")
            << inList << QStringList{QStringLiteral("bigboss")} << off << QStringList() << 2;
        QTest::newRow("sender in list, first line of a folded From")
            << inList << QStringList{QStringLiteral("dora example")} << off << QStringList() << 3;
        QTest::newRow("sender in list, on the continuation line of a folded From")
            << inList << QStringList{QStringLiteral("important.example")} << off << QStringList() << 3;
        QTest::newRow("sender not in list")
            << notInList
            << QStringList{QStringLiteral("example.org"), QStringLiteral("example.com"), QStringLiteral("bigboss")}
            << off << QStringList() << 3;
        QTest::newRow("subject in list, raw UTF-8, other letter case")
            << off << QStringList() << inList << QStringList{QStringLiteral("STÖRUNG")} << 4;
        QTest::newRow("subject in list, base64 encoded word")
            << off << QStringList() << inList << QStringList{QStringLiteral("überweisung")} << 5;
        QTest::newRow("subject in list, quoted-printable encoded word")
            << off << QStringList() << inList << QStringList{QStringLiteral("ärger mit")} << 6;
        QTest::newRow("subject not in list")
            << off << QStringList() << notInList
            << QStringList{QStringLiteral("report"), QStringLiteral("lunch"), QStringLiteral("quarterly"),
                           QStringLiteral("grüße"), QStringLiteral("Überweisung")}
            << 6;
        QTest::newRow("sender and subject both in lists")
            << inList << QStringList{QStringLiteral("example.net")} << inList
            << QStringList{QStringLiteral("FÄLLIG")} << 5;
        QTest::newRow("nothing in list")
            << inList << QStringList{QStringLiteral("nobody@nowhere.example")} << off << QStringList() << 0;
    }
    void choosesMessage()
    {
        QFETCH(QString, senderMode);
        QFETCH(QStringList, senders);
        QFETCH(QString, subjectMode);
        QFETCH(QStringList, subjects);
        QFETCH(int, paging);

        const QList<QByteArray> messages = mailbox();
        QVERIFY2(m_server->addMessages(messages), qPrintable(m_server->error()));
        const auto check = [&](bool pipelining) {
            Trace trace;
            World world(*m_server, pipelining);
            world.settings.SenderFilter = senderMode;
            world.settings.SubjectFilter = subjectMode;
            [&] {
                QVERIFY(writeList(ListFile::senderList(), senders));
                QVERIFY(writeList(ListFile::subjectList(), subjects));
            }();
            m_server->clearRecord();
            trace.logLines = checkedOnce(world);
            trace.events = world.events;
            trace.count = world.check.lastMailCount();
            trace.boxes = int(world.boxes.boxes.size());
            trace.sessions = m_server->sessions();
            return trace;
        };
        const Trace alone = check(false);
        const Trace piped = check(true);

        QStringList expected{QStringLiteral("caption Quen Korvelle 3.0 - Your Mailbox has 7 mails")};
        if (paging > 0)
            expected.append(QStringLiteral("page"));
        QCOMPARE(alone.events, expected);
        QCOMPARE(alone.count, qint32(messages.size()));
        QCOMPARE(alone.boxes, 0);
        // One at a time, every message up to the paging one was examined, none after it.
        QCOMPARE(alone.sessions, examinedSession(1, paging > 0 ? paging : int(messages.size())));
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));

        // Pipelined: the same check, the same commands up to the paging
        // message's TOP; the rest of the mailbox was asked for ahead (it is
        // less than a window) and not examined.
        QCOMPARE(piped.events, alone.events);
        QCOMPARE(piped.count, alone.count);
        QCOMPARE(piped.boxes, alone.boxes);
        QCOMPARE(piped.logLines, alone.logLines);
        QCOMPARE(piped.logLines.size(), 1);
        QCOMPARE(piped.sessions.size(), 1);
        // Both ask CAPA once, right after STAT.
        const QStringList pipedCommands = piped.sessions.value(0);
        QCOMPARE(pipedCommands.count(QStringLiteral("CAPA")), 1);
        const QStringList aloneCommands = alone.sessions.value(0);
        QCOMPARE(pipedCommands.mid(0, aloneCommands.size() - 1), aloneCommands.mid(0, aloneCommands.size() - 1));
        QCOMPARE(topsIn(pipedCommands), int(messages.size()));
        QCOMPARE(pipedCommands.constLast(), QStringLiteral("QUIT"));
    }

    // Beyond one window: the headers asked for past the paging message are at
    // most one window, and the check is the one made one at a time.
    void pipelinesAtMostOneWindowAhead()
    {
        const int total = 200;
        const int paging = 90;
        QList<QByteArray> messages;
        for (int n = 1; n <= total; ++n)
            messages.append(TestMessage()
                                .from(n == paging ? QStringLiteral("Boss <boss@bigboss.example>")
                                                  : QStringLiteral("Sender %1 <s%1@example.org>").arg(n))
                                .subject(QStringLiteral("Message %1").arg(n)));
        QVERIFY2(m_server->addMessages(messages), qPrintable(m_server->error()));
        QList<QStringList> sessions;
        QList<QStringList> logs;
        for (const bool pipelining : {false, true}) {
            World world(*m_server, pipelining);
            world.settings.SenderFilter = QStringLiteral("2");
            QVERIFY(writeList(ListFile::senderList(), {QStringLiteral("bigboss")}));
            m_server->clearRecord();
            const QStringList logged = checkedOnce(world);
            QCOMPARE(world.pager.pages, 1);
            QCOMPARE(world.check.lastMailCount(), total);
            logs.append(logged);
            sessions.append(m_server->sessions().value(0));
        }
        QCOMPARE(logs[1], logs[0]);
        QCOMPARE(logs[0], (QStringList{QStringLiteral("Mail check of 127.0.0.1: 200 messages (0 before), "
                                                      "200 unseen, 90 examined; page for message 90")}));
        QCOMPARE(sessions[0], examinedSession(1, paging).value(0));
        const QStringList piped = sessions[1];
        QCOMPARE(piped.count(QStringLiteral("CAPA")), 1);
        QCOMPARE(piped.mid(0, paging + 3), sessions[0].mid(0, paging + 3));
        // The window starts small and grows by one with each reply, so when
        // the paging message's reply is examined, the messages after it
        // asked for ahead are one window: the first, grown by the replies
        // before it.
        QCOMPARE(topsIn(piped), std::min(total, paging + int(HeaderReader::FirstWindow) + paging - 2));
        QCOMPARE(piped.constLast(), QStringLiteral("QUIT"));
    }

    // Later checks examine only the messages that arrived since the last
    // one, and a count that has not changed fetches no header at all. One at
    // a time, so that the record names exactly the headers examined.
    void examinesOnlyNewMessages()
    {
        World world(*m_server);
        firstCheckAwaitingGus(world);
        if (QTest::currentTestFailed())
            return;
        const QList<QByteArray> messages = mailbox();
        QCOMPARE(m_server->sessions(), examinedSession(1, 3));

        m_server->clearRecord();
        QVERIFY(m_server->addMessages(messages.mid(3)));
        world.run();
        QCOMPARE(world.pager.pages, 1);
        QCOMPARE(world.check.lastMailCount(), 7);
        QCOMPARE(m_server->sessions(), examinedSession(4, 6));

        m_server->clearRecord();
        world.run();
        QCOMPARE(world.pager.pages, 1);
        QCOMPARE(world.check.lastMailCount(), 7);
        QCOMPARE(m_server->sessions(), idleSession(7));
        QCOMPARE(world.boxes.boxes.size(), 0);
    }

    // Another mail program deletes a message while a new one arrives: the
    // count stays, and the new one is examined and pages all the same. A
    // restart later neither pages again for it nor misses what came meanwhile.
    void deletionAndArrivalInOneInterval()
    {
        World world(*m_server);
        firstCheckAwaitingGus(world);
        if (QTest::currentTestFailed())
            return;
        const QList<QByteArray> messages = mailbox();

        // The other program: DELE 1 and QUIT over a session of its own.
        {
            const std::unique_ptr<Pop3Connection> other =
                sessionAfter(*m_server, world.timings, QStringLiteral("DELE 1"), Pop3Connection::ReplyMode::SingleLine);
            QVERIFY(other);
            QVERIFY(other->replyText().startsWith(QLatin1String("+OK")));
            other->quit();
        }
        QVERIFY(m_server->addMessage(messages.at(5))); // from Gus
        QCOMPARE(m_server->sessions().size(), 2);
        m_server->clearRecord();
        world.events.clear();
        world.run();
        QCOMPARE(world.pager.pages, 1);
        QCOMPARE(world.check.lastMailCount(), 3);
        QCOMPARE(world.events, QStringList{QStringLiteral("page")}); // the caption stays
        QCOMPARE(m_server->sessions(), examinedSession(3, 3, {QStringLiteral("UIDL 3"), QStringLiteral("UIDL")}));

        // Started again: a check of its own, from count 0, over the same settings folder.
        MailCheck restarted(world.reporter, world.dialUp, world.pager, world.timings);
        restarted.setPort(m_server->port());
        const auto runRestarted = [&] {
            restarted.checkMailbox(world.settings, ModemPort{1, QStringLiteral("/dev/ttyS0")});
        };
        m_server->clearRecord();
        runRestarted();
        QCOMPARE(world.pager.pages, 1);
        QCOMPARE(m_server->sessions(), idleSession(3));
        QVERIFY(m_server->addMessage(messages.at(5)));
        m_server->clearRecord();
        runRestarted();
        QCOMPARE(world.pager.pages, 2);
        QCOMPARE(restarted.lastMailCount(), 4);
        QCOMPARE(m_server->sessions(), examinedSession(4, 4));
        QCOMPARE(world.boxes.boxes.size(), 0);
    }

    // Dovecot has no setting that drops TOP from CAPA or refuses it, so the
    // check's RETR path is shown against the scripted server; here a real
    // server's RETR of a message of several MiB gives, read for its headers
    // alone, what its TOP n 0 gives, without the body ever being held.
    void retrReadForHeadersAsTop()
    {
        QByteArray body;
        const QByteArray line = QByteArray(76, 'b') + "\r\n";
        while (body.size() < 5 * 1024 * 1024)
            body += line;
        QVERIFY(m_server->addMessage("From: big@example.org\r\nSubject: large\r\n\r\n" + body));
        World world(*m_server);
        world.timings.replyBytesCap = 64 * 1024;
        const std::unique_ptr<Pop3Connection> connection =
            sessionAfter(*m_server, world.timings, QStringLiteral("TOP 1 0"), Pop3Connection::ReplyMode::MultiLine);
        QVERIFY(connection);
        const QString top = connection->replyText();
        QCOMPARE(connection->command(QStringLiteral("RETR 1"), Pop3Connection::ReplyMode::HeadersOnly),
                 Pop3Connection::WaitEnd::Complete);
        const QString retr = connection->replyText();
        // The status lines differ; the header blocks are the same.
        QCOMPARE(retr.mid(retr.indexOf(QLatin1String("\r\n"))), top.mid(top.indexOf(QLatin1String("\r\n"))));
        QVERIFY(top.contains(QLatin1String("Subject: large\r\n\r\n.\r\n")));
        QVERIFY2(connection->peakReceiveBuffer() <= 4 * Pop3Connection::HeadersOnlyReadChunk,
                 qPrintable(QString::number(connection->peakReceiveBuffer())));
        connection->quit();
    }

private:
    // The first check of a world that pages only for mail from Gus (the
    // sixth message): the first three messages are in, and none pages.
    // Fails the test on its own; the caller stops when it did.
    void firstCheckAwaitingGus(World &world)
    {
        world.settings.SenderFilter = QStringLiteral("2");
        QVERIFY(writeList(ListFile::senderList(), {QStringLiteral("gus@")}));
        QVERIFY(m_server->addMessages(mailbox().mid(0, 3)));
        world.run();
        QCOMPARE(world.pager.pages, 0);
        QCOMPARE(world.check.lastMailCount(), 3);
    }

    std::unique_ptr<DovecotServer> m_server;
};

QTEST_GUILESS_MAIN(tst_MailDovecot)
#include "tst_mail_dovecot.moc"
