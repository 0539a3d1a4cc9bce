// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The sender and subject lists as a check applies them to real headers,
// against the scripted mail server as the timer runs the check: which
// messages are read, whether one pages, and what the check keeps for Last
// Checks of each message (which list entry matched, or why none did) and
// logs of it.

#include "CheckRecord.h"
#include "CheckWorld.h"
#include "LogLines.h"
#include "TestMessage.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtTest>

using Reply = ScriptedPop3Server::Reply;

namespace {

// A password no header or list here holds, so that finding it anywhere is a leak.
const QString kPassword = QStringLiteral("Pw-7q!zK");

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return TestMessage::plain(from, subject);
}

QString verdictShort(const FilterVerdict &verdict)
{
    using Reason = FilterVerdict::Reason;
    const QString why = verdict.reason == Reason::Matched
        ? QStringLiteral("entry %1 \"%2\"").arg(verdict.entryIndex + 1).arg(verdict.entry)
        : verdict.reason == Reason::FilterOff        ? QStringLiteral("off")
        : verdict.reason == Reason::ListEmpty        ? QStringLiteral("list empty")
        : verdict.reason == Reason::NoEntryContained ? QStringLiteral("none contained")
                                                     : QStringLiteral("no value");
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

// The mail log's own lines (not its protocol's), as "debug: …" and "info: …".
QStringList mailLines(const LogLines &log)
{
    QStringList lines;
    for (const LogLines::Entry &entry : log.entries) {
        if (entry.category == "korvelle.mail")
            lines.append((entry.type == QtDebugMsg ? QStringLiteral("debug: ") : QStringLiteral("info: "))
                         + entry.text);
    }
    return lines;
}

} // namespace

class tst_Filters final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filters_data()
    {
        QTest::addColumn<QString>("senderMode");
        QTest::addColumn<QString>("subjectMode");
        QTest::addColumn<QByteArray>("senderList"); // null: no file
        QTest::addColumn<QByteArray>("subjectList");
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QByteArray>("unreadable"); // a message number whose TOP is refused
        QTest::addColumn<QList<int>>("tops");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("records");

        const QByteArray none;
        const QByteArray readable;
        const QList<QByteArray> bossFourth{message("a@x", "one"), message("b@x", "two"), message("c@x", "three"),
                                           message("The BOSS <big@x>", "four"), message("boss@x", "five")};
        QTest::newRow("boss in any case; stops at the first that passes")
            << "2" << "1" << QByteArray("boss\r\n") << none << 2 << bossFourth << readable << QList<int>{3, 4} << 1
            << QStringList{"3 | none contained fail | off pass | next", "4 | entry 1 \"boss\" pass | off pass | page"};
        QTest::newRow("sender not in the list: first stranger pages")
            << "3" << "1" << QByteArray("a@x\r\nb@x\r\nc@x\r\n") << none << 0 << bossFourth << readable
            << QList<int>{1, 2, 3, 4} << 1
            << QStringList{"1 | entry 1 \"a@x\" fail | off pass | next", "2 | entry 2 \"b@x\" fail | off pass | next",
                           "3 | entry 3 \"c@x\" fail | off pass | next", "4 | none contained pass | off pass | page"};
        QTest::newRow("sender 3 without a file, subject 1: nothing examined")
            << "3" << "1" << none << none << 2 << bossFourth << readable << QList<int>{} << 0 << QStringList{};
        QTest::newRow("both lists empty files: nothing examined")
            << "2" << "3" << QByteArray("") << QByteArray("") << 0 << bossFourth << readable << QList<int>{} << 0
            << QStringList{};
        QTest::newRow("sender 3 without a file, subject 2: every sender passes")
            << "3" << "2" << none << QByteArray("three\r\n") << 0 << bossFourth << readable << QList<int>{1, 2, 3} << 1
            << QStringList{"1 | list empty pass | none contained fail | next",
                           "2 | list empty pass | none contained fail | next",
                           "3 | list empty pass | entry 1 \"three\" pass | page"};
        QTest::newRow("each message judged on its own values")
            << "2" << "2" << QByteArray("boss\r\n") << QByteArray("urgent\r\n") << 2
            << QList<QByteArray>{message("x@x", "x"), message("x@x", "x"), message("boss@x", "hello"),
                                 message("other@x", "URGENT"), message("boss@x", "Urgent: call")}
            << readable << QList<int>{3, 4, 5} << 1
            << QStringList{"3 | entry 1 \"boss\" pass | none contained fail | next",
                           "4 | none contained fail | entry 1 \"urgent\" pass | next",
                           "5 | entry 1 \"boss\" pass | entry 1 \"urgent\" pass | page"};
        QTest::newRow("no message passes both")
            << "2" << "2" << QByteArray("boss\r\n") << QByteArray("urgent\r\n") << 0
            << QList<QByteArray>{message("boss@x", "hello"), message("other@x", "urgent")} << readable
            << QList<int>{1, 2} << 0
            << QStringList{"1 | entry 1 \"boss\" pass | none contained fail | next",
                           "2 | none contained fail | entry 1 \"urgent\" pass | next"};
        QTest::newRow("ab matches Abby Smith")
            << "2" << "1" << QByteArray("ab\r\n") << none << 0
            << QList<QByteArray>{message("Abby Smith <abby@x>", "hi")}
            << readable << QList<int>{1} << 1 << QStringList{"1 | entry 1 \"ab\" pass | off pass | page"};
        QTest::newRow("empty line matches any non-empty value")
            << "2" << "1" << QByteArray("nobody\r\n\r\n") << none << 0
            << QList<QByteArray>{message(QByteArray(), "no sender"), message("anyone@x", "hi")} << readable
            << QList<int>{1, 2} << 1
            << QStringList{"1 | no value fail | off pass | next", "2 | entry 2 \"\" pass | off pass | page"};
        QTest::newRow("message without From fails a sender list")
            << "2" << "1" << QByteArray("a\r\n") << none << 0 << QList<QByteArray>{message(QByteArray(), "a")}
            << readable << QList<int>{1} << 0 << QStringList{"1 | no value fail | off pass | next"};
        QTest::newRow("Resent-From before From gives the sender")
            << "2" << "1" << QByteArray("relay\r\n") << none << 0
            << QList<QByteArray>{"Resent-From: relay@y\r\nFrom: author@x\r\nSubject: s\r\n"} << readable
            << QList<int>{1} << 1 << QStringList{"1 | entry 1 \"relay\" pass | off pass | page"};
        QTest::newRow("From after Resent-From is not the sender")
            << "2" << "1" << QByteArray("author\r\n") << none << 0
            << QList<QByteArray>{"Resent-From: relay@y\r\nFrom: author@x\r\nSubject: s\r\n"} << readable
            << QList<int>{1} << 0 << QStringList{"1 | none contained fail | off pass | next"};
        QTest::newRow("signed message with its address on a folded line")
            << "2" << "1" << QByteArray("boss@example.com\r\n") << none << 0
            << QList<QByteArray>{"DKIM-Signature: v=1; a=rsa-sha256; d=example.com; s=s1;\r\n"
                                 " h=from:subject:date:to; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
                                 " b=dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZQ==\r\n"
                                 "From: \"A display name long enough to be folded by the sender\"\r\n"
                                 " <boss@example.com>\r\nSubject: s\r\n"}
            << readable << QList<int>{1} << 1 << QStringList{"1 | entry 1 \"boss@example.com\" pass | off pass | page"};
        QTest::newRow("an unknown mode never passes")
            << "4" << "1" << QByteArray("boss\r\n") << none << 0 << QList<QByteArray>{message("boss@x", "x")}
            << readable << QList<int>{1} << 0 << QStringList{"1 | entry 1 \"boss\" fail | off pass | next"};
        QTest::newRow("list read as UTF-8 matches encoded subject")
            << "1" << "2" << none << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\n") << 0
            << QList<QByteArray>{message("a@x", "Hallo"), message("b@x", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus Wien")}
            << readable << QList<int>{1, 2} << 1
            << QStringList{"1 | off pass | none contained fail | next",
                           QStringLiteral("2 | off pass | entry 1 \"Grüße\" pass | page")};
        QTest::newRow("non-ASCII capitals in a UTF-8 header")
            << "1" << "2" << none << QByteArray("gr\xC3\xBC\xC3\x9F" "e\r\n") << 0
            << QList<QByteArray>{message("a@x", "GR\xC3\x9C\xC3\x9F" "E")} << readable << QList<int>{1} << 1
            << QStringList{QStringLiteral("1 | off pass | entry 1 \"grüße\" pass | page")};
        QTest::newRow("Latin-1 header")
            << "1" << "2" << none << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\n") << 0
            << QList<QByteArray>{message("a@x", "Gr\xFC\xDF" "e")} << readable << QList<int>{1} << 1
            << QStringList{QStringLiteral("1 | off pass | entry 1 \"Grüße\" pass | page")};
        QTest::newRow("Latin-1 list")
            << "1" << "2" << none << QByteArray("Gr\xFC\xDF" "e\r\n") << 0
            << QList<QByteArray>{message("a@x", "Gr\xC3\xBC\xC3\x9F" "e")} << readable << QList<int>{1} << 1
            << QStringList{QStringLiteral("1 | off pass | entry 1 \"Grüße\" pass | page")};
        QTest::newRow("the page names the entry; the one before contained none")
            << "2" << "1" << QByteArray("chief\r\nboss\r\n") << none << 0
            << QList<QByteArray>{message("a@x", "one"), message("The BOSS <big@x>", "two"), message("c@x", "three")}
            << readable << QList<int>{1, 2} << 1
            << QStringList{"1 | none contained fail | off pass | next", "2 | entry 2 \"boss\" pass | off pass | page"};
        QTest::newRow("first entry in list order, not in the text")
            << "1" << "2" << none << QByteArray("urgent\r\ncall\r\n") << 0
            << QList<QByteArray>{message("a@x", "Call me, URGENT")} << readable << QList<int>{1} << 1
            << QStringList{"1 | off pass | entry 1 \"urgent\" pass | page"};
        QTest::newRow("sender NOT in the list: the listed sender fails by its entry")
            << "3" << "1" << QByteArray("a@x\r\n") << none << 0
            << QList<QByteArray>{message("a@x", "one"), message("b@x", "two")} << readable << QList<int>{1, 2} << 1
            << QStringList{"1 | entry 1 \"a@x\" fail | off pass | next", "2 | none contained pass | off pass | page"};
        QTest::newRow("no From header; encoded subject decoded")
            << "2" << "2" << QByteArray("a\r\n") << QByteArray("gr\xC3\xBC\xC3\x9F" "e\r\n") << 0
            << QList<QByteArray>{message(QByteArray(), "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=")} << readable << QList<int>{1}
            << 0 << QStringList{QStringLiteral("1 | no value fail | entry 1 \"grüße\" pass | next")};
        QTest::newRow("sender list without a file, subject on")
            << "3" << "2" << none << QByteArray("three\r\n") << 0
            << QList<QByteArray>{message("a@x", "one"), message("b@x", "Three")} << readable << QList<int>{1, 2} << 1
            << QStringList{"1 | list empty pass | none contained fail | next",
                           "2 | list empty pass | entry 1 \"three\" pass | page"};
        QTest::newRow("an unreadable message is skipped, the next one pages")
            << "2" << "1" << QByteArray("boss\r\n") << none << 0
            << QList<QByteArray>{message("boss@x", "one"), message("boss@x", "two")} << QByteArray("1")
            << QList<int>{1, 2} << 1
            << QStringList{"1 | unreadable: TOP 1 0 answered with \"-ERR gone\"",
                           "2 | entry 1 \"boss\" pass | off pass | page"};
    }

    // Which messages are read and whether one pages; the record of each
    // message examined says which entry matched or why none did; the debug
    // log has the same line per message, the info log the one outcome line
    // the record keeps; the password is in neither.
    void filters()
    {
        QFETCH(QString, senderMode);
        QFETCH(QString, subjectMode);
        QFETCH(QByteArray, senderList);
        QFETCH(QByteArray, subjectList);
        QFETCH(int, before);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QByteArray, unreadable);
        QFETCH(QList<int>, tops);
        QFETCH(int, pages);
        QFETCH(QStringList, records);
        ScriptedCheckWorld w;
        w.server.setPassword(kPassword.toUtf8());
        w.settings.EmailPassword = kPassword;
        w.settings.SenderFilter = senderMode;
        w.settings.SubjectFilter = subjectMode;
        w.writeList(QStringLiteral("Sender.dat"), senderList);
        w.writeList(QStringLiteral("Subject.dat"), subjectList);
        w.check.setLastMailCount(before);
        w.server.setMessages(messages);
        if (!unreadable.isEmpty())
            w.server.script("TOP " + unreadable + " 0", Reply::error("-ERR gone"));

        QLoggingCategory::setFilterRules(QStringLiteral("korvelle.mail.debug=true"));
        std::optional<CheckRecord> record;
        QStringList logged;
        {
            LogLines log("korvelle.mail");
            record = w.run().record;
            logged = mailLines(log);
        }
        QLoggingCategory::setFilterRules(QString());

        QCOMPARE(w.tops(), tops);
        QCOMPARE(w.server.commands().constFirst(), QByteArray("USER joe"));
        QCOMPARE(w.server.commands().constLast(), QByteArray("QUIT"));
        QCOMPARE(w.pager.pages, pages);
        QCOMPARE(w.check.lastMailCount(), qint32(messages.size()));
        QVERIFY(!w.check.isBusy());
        QVERIFY(w.boxes.boxes.isEmpty());

        QVERIFY(record);
        QStringList shown;
        QStringList debugLines;
        for (const MessageRecord &message : record->messages) {
            shown.append(shortForm(message));
            debugLines.append(QStringLiteral("debug: ") + messageLine(message));
        }
        QCOMPARE(shown, records);
        QCOMPARE(record->paged, pages == 1);
        QVERIFY(!record->failed);
        QCOMPARE(record->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(record->senderMode, filterModeOf(senderMode));
        // The messages' lines, then the outcome line, which the record keeps as it stands.
        const QStringList messageAndOutcome =
            logged.filter(QRegularExpression(QStringLiteral("^(debug: Message|info: )")));
        QCOMPARE(messageAndOutcome, debugLines + QStringList{QStringLiteral("info: ") + record->outcome});
        QVERIFY2(record->outcome.startsWith(QLatin1String("Mail check of 127.0.0.1: ")), qPrintable(record->outcome));
        for (const QString &line : renderedLines(*record) + logged)
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(tst_Filters)
#include "tst_filters.moc"
