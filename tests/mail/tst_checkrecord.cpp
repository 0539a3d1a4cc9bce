// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// What a check keeps for Last Checks: the outcome line of a check that
// failed (and no record of one that never started), a bounded record of many
// messages and long values, and the history of the last checks. Checks run
// against the scripted mail server as the timer runs them. (What the record
// says of each message the lists judged is in tst_filters.)

#include "CheckHistory.h"
#include "CheckWorld.h"
#include "MailCheck.h"
#include "Notice.h"
#include "TestMessage.h"

#include <QtTest>

using Reply = ScriptedPop3Server::Reply;

namespace {

// A password no header or list here holds, so that finding it anywhere is a leak.
const QString kPassword = QStringLiteral("Pw-7q!zK");

// The check against the scripted server, with a password of its own.
struct World : ScriptedCheckWorld
{
    World()
    {
        server.setPassword(kPassword.toUtf8());
        settings.EmailPassword = kPassword;
    }

    std::optional<CheckRecord> run() { return ScriptedCheckWorld::run().record; }
};

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return TestMessage::plain(from, subject);
}

} // namespace

class tst_CheckRecord final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedChecksAreRecordedUnstartedOnesAreNot_data();
    void failedChecksAreRecordedUnstartedOnesAreNot();
    void manyMessagesAndLongValuesStayBounded();
    void visibleValue_data();
    void visibleValue();
    void historyKeepsTheLast20();
};

void tst_CheckRecord::failedChecksAreRecordedUnstartedOnesAreNot_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("logon refused") << "logon" << true
                                   << "Mail check of 127.0.0.1 failed: logon refused; no page";
    QTest::newRow("dial-up refused") << "dial" << true
                                     << "Mail check failed: the dial-up connection Office did not come up: "
                                        "Unable to retrieve Dialup Connection setting.";
    QTest::newRow("settings incomplete: not started") << "incomplete" << false << QString();
    QTest::newRow("a check already running: not started") << "busy" << false << QString();
}

void tst_CheckRecord::failedChecksAreRecordedUnstartedOnesAreNot()
{
    QFETCH(QString, fault);
    QFETCH(bool, recorded);
    QFETCH(QString, outcome);
    World w;
    w.settings.NoMessages = QStringLiteral("1");
    w.server.setMessages({message("a@x", "one")});
    std::optional<CheckRecord> record;
    if (fault == QLatin1String("logon")) {
        w.server.setPassword("another");
    } else if (fault == QLatin1String("dial")) {
        w.settings.Connection = QStringLiteral("Office");
        w.dialUp.refusal = QStringLiteral("Unable to retrieve Dialup Connection setting.");
    } else if (fault == QLatin1String("incomplete")) {
        w.settings.PageSequence.clear();
    }
    if (fault == QLatin1String("busy")) {
        // A second check asked for while the first one pages.
        w.pager.duringPage = [&] { record = w.run(); };
        // The outer check must still give a record of its own; record holds what the inner one
        // returned.
        QVERIFY(w.run());
    } else {
        record = w.run();
    }

    QCOMPARE(record.has_value(), recorded);
    if (!record)
        return;
    QVERIFY(record->failed);
    QVERIFY(!record->paged);
    QCOMPARE(record->outcome, outcome);
    QVERIFY(record->messages.isEmpty());
    QVERIFY(record->started.isValid());
}

// With pipelining a check may read many headers; the record keeps the first
// ones and the last (the one that paged) and counts the rest; a value is cut
// and cannot break a line.
void tst_CheckRecord::manyMessagesAndLongValuesStayBounded()
{
    World w;
    w.settings.SenderFilter = QStringLiteral("2");
    w.writeList(QStringLiteral("Sender.dat"), "boss@x\r\n");
    QList<QByteArray> mailbox;
    // Messages 1 to 99 do not match, so the check has to go through all hundred. The last one's
    // subject has a control character and is 310 characters long.
    for (int i = 1; i < 100; ++i)
        mailbox.append(message("someone" + QByteArray::number(i) + "@x", "Message"));
    mailbox.append(message("boss@x", "Line one\x01 " + QByteArray(300, 'y')));
    w.server.setMessages(mailbox);
    w.server.setCapabilities({"TOP", "PIPELINING"});

    const std::optional<CheckRecord> record = w.run();

    QVERIFY(record);
    QCOMPARE(record->messages.size(), CheckRecord::MaxMessages);
    QCOMPARE(record->omitted, 100 - CheckRecord::MaxMessages);
    // The first MaxMessages - 1 records are the messages in order from 1; the last place goes to
    // the last message examined, here 100. Those between are only counted in omitted.
    QCOMPARE(record->messages.at(CheckRecord::MaxMessages - 2).number, CheckRecord::MaxMessages - 1);
    const MessageRecord &last = record->messages.constLast();
    QCOMPARE(last.number, 100);
    QCOMPARE(last.decision, MessageRecord::Decision::Page);
    // MaxValueLength characters are kept and the ellipsis comes on top, hence + 1.
    QCOMPARE(last.subject.size(), CheckRecord::MaxValueLength + 1);
    QVERIFY(last.subject.startsWith(QStringLiteral("Line one\u2401 yyy")));
    QVERIFY(last.subject.endsWith(QChar(0x2026)));
}

void tst_CheckRecord::visibleValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "Hello" << 200 << "Hello";
    // The length 6 is given because the text holds a NUL, where a search for the end would stop.
    // The symbols sit at U+2400 plus the code: CR, 0x0D, becomes U+240D.
    QTest::newRow("CR LF and NUL as symbols") << QString::fromUtf16(u"a\r\nb\0c", 6) << 200
                                             << QStringLiteral("a\u240d\u240ab\u2400c");
    QTest::newRow("tab as a space") << "a\tb" << 200 << "a b";
    // DEL has a symbol of its own, U+2421, outside that sum; the C1 control is spelled out as its
    // code. The literal is split because b would be read as part of \x7f.
    QTest::newRow("DEL and a C1 control") << QStringLiteral("a\x7f" "b\u0085") << 200
                                         << QStringLiteral("a\u2421b<U+0085>");
    // Shown raw, the override would turn the rest round and the name would look like xexe.jpg.
    QTest::newRow("a right-to-left override") << QStringLiteral("x\u202egpj.exe") << 200
                                              << QStringLiteral("x<U+202E>gpj.exe");
    QTest::newRow("cut after most characters") << "abcdef" << 4 << QStringLiteral("abcd\u2026");
    // The emoji takes two UTF-16 units, so a cut after 4 would split it; the cut moves back to 3
    // and the ellipsis follows.
    QTest::newRow("never half a character") << QStringLiteral("abc\U0001F600") << 4 << QStringLiteral("abc\u2026");
}

void tst_CheckRecord::visibleValue()
{
    QFETCH(QString, value);
    QFETCH(int, most);
    QFETCH(QString, shown);
    // The :: reaches the free function; inside the class the plain name means this slot.
    QCOMPARE(::visibleValue(value, most), shown);
}

// Each check that ran goes in, newest first; the 21st pushes out the first.
void tst_CheckRecord::historyKeepsTheLast20()
{
    // One World serves all rounds, so the check remembers its last count and the outcome can say
    // how many messages there were before.
    World w;
    CheckHistory history;
    QSignalSpy added(&history, &CheckHistory::added);
    QList<QByteArray> mailbox;
    for (int i = 1; i <= 21; ++i) {
        mailbox.append(message("a@x", "one"));
        w.server.setMessages(mailbox);
        const std::optional<CheckRecord> record = w.run();
        QVERIFY(record);
        history.add(*record);
    }

    QCOMPARE(added.size(), 21);
    QCOMPARE(qsizetype(history.checks().size()), CheckHistory::MaxChecks);
    // Serials run on and are not reused: of 1 to 21, the twenty from 2 to 21 remain.
    QCOMPARE(history.checks().front().serial, quint64(21));
    QCOMPARE(history.checks().back().serial, quint64(2));
    QCOMPARE(history.checks().front().outcome,
             QStringLiteral("Mail check of 127.0.0.1: 21 messages (20 before); page"));
    QCOMPARE(history.checks().back().outcome, QStringLiteral("Mail check of 127.0.0.1: 2 messages (1 before); page"));
}

QTEST_GUILESS_MAIN(tst_CheckRecord)
#include "tst_checkrecord.moc"
