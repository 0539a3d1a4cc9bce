// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// What a check keeps for Last Checks: for each message it read, which list
// entry the sender and the subject matched or why none did, and what
// followed; the outcome line; the history of the last checks. Checks run
// against the scripted mail server as the timer runs them.

#include "CheckHistory.h"
#include "CheckWorld.h"
#include "MailCheck.h"
#include "Notice.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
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
    QByteArray headers = "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n";
    if (!from.isNull())
        headers += "From: " + from + "\r\n";
    if (!subject.isNull())
        headers += "Subject: " + subject + "\r\n";
    return headers;
}

QString verdictShort(const FilterVerdict &verdict)
{
    QString why;
    switch (verdict.reason) {
    case FilterVerdict::Reason::Matched:
        why = QStringLiteral("entry %1 \"%2\"").arg(verdict.entryIndex + 1).arg(verdict.entry);
        break;
    case FilterVerdict::Reason::FilterOff:
        why = QStringLiteral("off");
        break;
    case FilterVerdict::Reason::ListEmpty:
        why = QStringLiteral("list empty");
        break;
    case FilterVerdict::Reason::NoEntryContained:
        why = QStringLiteral("none contained");
        break;
    case FilterVerdict::Reason::NoValue:
        why = QStringLiteral("no value");
        break;
    }
    return why + (verdict.passed ? QStringLiteral(" pass") : QStringLiteral(" fail"));
}

// A message record in one short line: "2 | entry 1 \"boss\" pass | off pass | page".
QString shortForm(const MessageRecord &message)
{
    if (message.decision == MessageRecord::Decision::Unreadable)
        return QStringLiteral("%1 | unreadable: %2").arg(message.number).arg(message.unreadable);
    return QStringLiteral("%1 | %2 | %3 | %4")
        .arg(QString::number(message.number), verdictShort(message.sender), verdictShort(message.subjectVerdict),
             message.decision == MessageRecord::Decision::Page ? QStringLiteral("page") : QStringLiteral("next"));
}

// Every text a record holds, as the window and the log show it.
QStringList renderedLines(const CheckRecord &record)
{
    QStringList lines{record.host, record.outcome};
    for (const MessageRecord &message : record.messages)
        lines << messageLine(message) << message.from << message.subject;
    return lines;
}

QStringList g_mailLines;
void keepMailLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (QByteArrayView(context.category) == "korvelle.mail")
        g_mailLines.append((type == QtDebugMsg ? QStringLiteral("debug: ") : QStringLiteral("info: ")) + text);
}

} // namespace

class tst_CheckRecord final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void explainsEachMessage_data();
    void explainsEachMessage();
    void failedChecksAreRecordedUnstartedOnesAreNot_data();
    void failedChecksAreRecordedUnstartedOnesAreNot();
    void manyMessagesAndLongValuesStayBounded();
    void visibleValue_data();
    void visibleValue();
    void historyKeepsTheLast20();
};

void tst_CheckRecord::explainsEachMessage_data()
{
    QTest::addColumn<QString>("senderMode");
    QTest::addColumn<QString>("subjectMode");
    QTest::addColumn<QByteArray>("senderList"); // null: no file
    QTest::addColumn<QByteArray>("subjectList");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QByteArray>("unreadable"); // a message number whose TOP and RETR are refused
    QTest::addColumn<QStringList>("records");

    const QByteArray none;
    QTest::newRow("the page names the entry; the one before contained none")
        << "2" << "1" << QByteArray("chief\r\nboss\r\n") << none
        << QList<QByteArray>{message("a@x", "one"), message("The BOSS <big@x>", "two"), message("c@x", "three")}
        << QByteArray()
        << QStringList{"1 | none contained fail | off pass | next", "2 | entry 2 \"boss\" pass | off pass | page"};
    QTest::newRow("first entry in list order, not in the text")
        << "1" << "2" << none << QByteArray("urgent\r\ncall\r\n")
        << QList<QByteArray>{message("a@x", "Call me, URGENT")} << QByteArray()
        << QStringList{"1 | off pass | entry 1 \"urgent\" pass | page"};
    QTest::newRow("sender NOT in the list: the listed sender fails by its entry")
        << "3" << "1" << QByteArray("a@x\r\n") << none
        << QList<QByteArray>{message("a@x", "one"), message("b@x", "two")} << QByteArray()
        << QStringList{"1 | entry 1 \"a@x\" fail | off pass | next", "2 | none contained pass | off pass | page"};
    QTest::newRow("no From header; encoded subject decoded")
        << "2" << "2" << QByteArray("a\r\n") << QByteArray("gr\xC3\xBC\xC3\x9F" "e\r\n")
        << QList<QByteArray>{message(QByteArray(), "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=")} << QByteArray()
        << QStringList{QStringLiteral("1 | no value fail | entry 1 \"grüße\" pass | next")};
    QTest::newRow("sender list without a file, subject on")
        << "3" << "2" << none << QByteArray("three\r\n")
        << QList<QByteArray>{message("a@x", "one"), message("b@x", "Three")} << QByteArray()
        << QStringList{"1 | list empty pass | none contained fail | next",
                       "2 | list empty pass | entry 1 \"three\" pass | page"};
    QTest::newRow("an unreadable message is skipped, the next one pages")
        << "2" << "1" << QByteArray("boss\r\n") << none
        << QList<QByteArray>{message("boss@x", "one"), message("boss@x", "two")} << QByteArray("1")
        << QStringList{"1 | unreadable: TOP 1 0 answered with \"-ERR gone\"",
                       "2 | entry 1 \"boss\" pass | off pass | page"};
}

// The record of each message examined says which entry matched or why none
// did; the debug log has the same line per message, the info log the one
// outcome line the record keeps; the password is in neither.
void tst_CheckRecord::explainsEachMessage()
{
    QFETCH(QString, senderMode);
    QFETCH(QString, subjectMode);
    QFETCH(QByteArray, senderList);
    QFETCH(QByteArray, subjectList);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QByteArray, unreadable);
    QFETCH(QStringList, records);
    World w;
    w.settings.SenderFilter = senderMode;
    w.settings.SubjectFilter = subjectMode;
    w.writeList(QStringLiteral("Sender.dat"), senderList);
    w.writeList(QStringLiteral("Subject.dat"), subjectList);
    w.server.setMessages(messages);
    if (!unreadable.isEmpty()) {
        w.server.script("TOP " + unreadable + " 0", Reply::error("-ERR gone"));
    }

    g_mailLines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("korvelle.mail.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(keepMailLine);
    const std::optional<CheckRecord> record = w.run();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    QVERIFY(record);
    QStringList shown;
    QStringList debugLines;
    for (const MessageRecord &message : record->messages) {
        shown.append(shortForm(message));
        debugLines.append(QStringLiteral("debug: ") + messageLine(message));
    }
    QCOMPARE(shown, records);
    QCOMPARE(record->paged, w.pager.pages == 1);
    QVERIFY(!record->failed);
    QCOMPARE(record->host, QStringLiteral("127.0.0.1"));
    QCOMPARE(record->senderMode, filterModeOf(senderMode));
    // The messages' lines, then the outcome line, which the record keeps as it stands.
    const QStringList mailLines = g_mailLines.filter(QRegularExpression(QStringLiteral("^(debug: Message|info: )")));
    QCOMPARE(mailLines, debugLines + QStringList{QStringLiteral("info: ") + record->outcome});
    QVERIFY2(record->outcome.startsWith(QLatin1String("Mail check of 127.0.0.1: ")), qPrintable(record->outcome));
    for (const QString &line : renderedLines(*record) + g_mailLines)
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
}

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
    for (int i = 1; i < 100; ++i)
        mailbox.append(message("someone" + QByteArray::number(i) + "@x", "Message"));
    mailbox.append(message("boss@x", "Line one\x01 " + QByteArray(300, 'y')));
    w.server.setMessages(mailbox);
    w.server.setCapabilities({"TOP", "PIPELINING"});

    const std::optional<CheckRecord> record = w.run();

    QVERIFY(record);
    QCOMPARE(record->messages.size(), CheckRecord::MaxMessages);
    QCOMPARE(record->omitted, 100 - CheckRecord::MaxMessages);
    QCOMPARE(record->messages.at(CheckRecord::MaxMessages - 2).number, CheckRecord::MaxMessages - 1);
    const MessageRecord &last = record->messages.constLast();
    QCOMPARE(last.number, 100);
    QCOMPARE(last.decision, MessageRecord::Decision::Page);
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
    QTest::newRow("CR LF and NUL as symbols") << QString::fromUtf16(u"a\r\nb\0c", 6) << 200
                                             << QStringLiteral("a\u240d\u240ab\u2400c");
    QTest::newRow("tab as a space") << "a\tb" << 200 << "a b";
    QTest::newRow("DEL and a C1 control") << QStringLiteral("a\x7f" "b\u0085") << 200
                                         << QStringLiteral("a\u2421b<U+0085>");
    QTest::newRow("a right-to-left override") << QStringLiteral("x\u202egpj.exe") << 200
                                              << QStringLiteral("x<U+202E>gpj.exe");
    QTest::newRow("cut after most characters") << "abcdef" << 4 << QStringLiteral("abcd\u2026");
    QTest::newRow("never half a character") << QStringLiteral("abc\U0001F600") << 4 << QStringLiteral("abc\u2026");
}

void tst_CheckRecord::visibleValue()
{
    QFETCH(QString, value);
    QFETCH(int, most);
    QFETCH(QString, shown);
    QCOMPARE(::visibleValue(value, most), shown);
}

// Each check that ran goes in, newest first; the 21st pushes out the first.
void tst_CheckRecord::historyKeepsTheLast20()
{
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
    QCOMPARE(history.checks().front().serial, quint64(21));
    QCOMPARE(history.checks().back().serial, quint64(2));
    QCOMPARE(history.checks().front().outcome,
             QStringLiteral("Mail check of 127.0.0.1: 21 messages (20 before); page"));
    QCOMPARE(history.checks().back().outcome, QStringLiteral("Mail check of 127.0.0.1: 2 messages (1 before); page"));
}

QTEST_GUILESS_MAIN(tst_CheckRecord)
#include "tst_checkrecord.moc"
