// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PageText.h"

#include <QtTest>

class tst_PageText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data();
    void text();
    void mailbox_data();
    void mailbox();
    void cut_data();
    void cut();
};

void tst_PageText::text_data()
{
    QTest::addColumn<QString>("pageTemplate");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("expected");

    const QString boss = QStringLiteral("The Boss <boss@example.org>");
    QTest::newRow("the default") << defaultPageTemplate() << boss << "Server down" << "Mail from The Boss: Server down";
    QTest::newRow("every field") << "{sender}|{address}|{subject}|{time}|{match}|{count}" << boss << "Disk full"
                                 << "The Boss|boss@example.org|Disk full|02:27|boss@|3";
    QTest::newRow("no name: the address") << defaultPageTemplate() << "boss@example.org" << "Hi"
                                          << "Mail from boss@example.org: Hi";
    QTest::newRow("unknown fields and lone braces stay") << "{who} {subject} { {" << boss << "Hi" << "{who} Hi { {";
    QTest::newRow("a brace never closed") << "{subject} {sender" << boss << "Hi" << "Hi {sender";
    QTest::newRow("line breaks and tabs are blanks") << defaultPageTemplate() << boss << "Server\r\n\tdown  now"
                                                     << "Mail from The Boss: Server down now";
    QTest::newRow("control characters go")
        << defaultPageTemplate() << QStringLiteral("The Boss\x07 <boss@example.org>")
        << QStringLiteral("A\x1b[31mred\x7f\u0085 one") << "Mail from The Boss: A[31mred one";
    QTest::newRow("reordering characters go")
        << defaultPageTemplate() << boss << QStringLiteral("invoice \u202Egpj.exe\u202C done")
        << "Mail from The Boss: invoice gpj.exe done";
    QTest::newRow("a field's braces are not read again") << "{subject}" << boss << "{sender}" << "{sender}";
    QTest::newRow("letters of every script stay") << defaultPageTemplate()
                                                   << QStringLiteral("Jürgen Ölmann <j@example.de>")
                                                   << QStringLiteral("Привет 👋") << QStringLiteral("Mail from Jürgen Ölmann: Привет 👋");
    QTest::newRow("empty subject") << defaultPageTemplate() << boss << "" << "Mail from The Boss:";
}

void tst_PageText::text()
{
    QFETCH(QString, pageTemplate);
    QFETCH(QString, from);
    QFETCH(QString, subject);
    QFETCH(QString, expected);
    PageFacts facts;
    facts.from = from;
    facts.subject = subject;
    facts.time = QDateTime(QDate(2027, 1, 2), QTime(2, 27, 41));
    facts.match = QStringLiteral("boss@");
    facts.count = 3;
    QCOMPARE(pageText(pageTemplate, facts), expected);
}

void tst_PageText::mailbox_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    QTest::newRow("name and address") << "The Boss <boss@example.org>" << "The Boss" << "boss@example.org";
    QTest::newRow("quoted name") << "\"Boss, The\" <boss@example.org>" << "Boss, The" << "boss@example.org";
    QTest::newRow("quote inside the quotes") << "\"The \\\"Big\\\" Boss\" <b@example.org>" << "The \"Big\" Boss"
                                             << "b@example.org";
    QTest::newRow("bare address") << "  boss@example.org " << "" << "boss@example.org";
    QTest::newRow("angle address alone") << "<boss@example.org>" << "" << "boss@example.org";
    QTest::newRow("a bracket never closed") << "The Boss <boss@example.org" << "" << "The Boss <boss@example.org";
    QTest::newRow("empty") << "" << "" << "";
}

void tst_PageText::mailbox()
{
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, address);
    const MailboxName parsed = mailboxName(from);
    QCOMPARE(parsed.name, name);
    QCOMPARE(parsed.address, address);
}

void tst_PageText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fits") << "Mail from Boss" << 14 << "Mail from Boss";
    QTest::newRow("cut and marked") << "Mail from The Boss: Server down" << 16 << "Mail from The...";
    QTest::newRow("no blank before the marker") << "Mail from The Boss" << 13 << "Mail from...";
    QTest::newRow("half an emoji is no character") << QStringLiteral("a👋bcdef") << 5 << "a...";
    QTest::newRow("a whole emoji stays") << QStringLiteral("a👋bcdef") << 6 << QStringLiteral("a👋...");
    QTest::newRow("room for the marker only") << "Mail from The Boss" << 3 << "...";
    QTest::newRow("less room than the marker") << "Mail from The Boss" << 2 << "..";
    QTest::newRow("no room") << "Mail" << 0 << "";
}

void tst_PageText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, most);
    QFETCH(QString, expected);
    const QString cut = cutText(text, most, QStringLiteral("..."));
    QCOMPARE(cut, expected);
    QVERIFY(cut.size() <= std::max(most, 0));
}

QTEST_GUILESS_MAIN(tst_PageText)
#include "tst_pagetext.moc"
