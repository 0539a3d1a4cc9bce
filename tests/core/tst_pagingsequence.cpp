// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Which paging sequences can go to a modem as one command, and the words a
// refusal is told in.

#include "PagingSequence.h"

#include <QtTest>

// Checks the text pagingSequenceProblem gives for a sequence, where an empty text means the modem
// can take it. The data slot pairs sequences with the exact wording expected and the test slot
// compares each pair. No state passes between rows.
class tst_PagingSequence final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void problem_data();
    void problem();
};

void tst_PagingSequence::problem_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("problem");

    const QString lineBreak = QStringLiteral("it holds a line break");
    const auto invisible = [](const char *number) {
        return QStringLiteral("it holds the character %1, which the modem cannot take").arg(QLatin1String(number));
    };
    // The first argument is ignored; it lets a row show the character next to its number, while
    // the number alone makes the expected text.
    const auto foreign = [&invisible](const QString &, const char *number) { return invisible(number); };
    QString printable;
    // Codes 0x20 to 0x7e are 95 characters, from the blank to the tilde; DEL at 0x7f is the first
    // one past them and has its own row.
    for (char c = 0x20; c <= 0x7e; ++c)
        printable.append(QLatin1Char(c));

    QTest::newRow("the sample sequence") << QStringLiteral("ATM2X4DT1234567,,,,*777**,") << QString();
    QTest::newRow("every printable ASCII character") << printable << QString();
    QTest::newRow("empty: whether one is needed is not asked here") << QString() << QString();
    QTest::newRow("a CR and another command") << QStringLiteral("ATDT5551234\rATZ") << lineBreak;
    QTest::newRow("a LF") << QStringLiteral("ATDT555\n1234") << lineBreak;
    QTest::newRow("CR LF at the end, as pasted") << QStringLiteral("ATDT5551234\r\n") << lineBreak;
    QTest::newRow("a tab") << QStringLiteral("ATDT555\t1234") << invisible("U+0009");
    QTest::newRow("NUL") << QString(QStringLiteral("ATDT555") + QChar(0)) << invisible("U+0000");
    QTest::newRow("DEL") << QStringLiteral("ATDT555\x7f") << invisible("U+007F");
    // The escape takes exactly four hex digits, so the 1234 after it stays ordinary text.
    QTest::newRow("a no-break space") << QStringLiteral("ATDT555\u00a01234") << invisible("U+00A0");
    QTest::newRow("a zero-width space") << QStringLiteral("ATDT555\u200b1234") << invisible("U+200B");
    QTest::newRow("a lone surrogate") << QString(QStringLiteral("ATDT") + QChar(0xd800)) << invisible("U+D800");
    QTest::newRow("an accented letter") << QStringLiteral("ATDT555*Ré*") << foreign(QStringLiteral("é"), "U+00E9");
    // In a QString this is two units, D83D and DCDF; the expected text names the one code point
    // they form.
    QTest::newRow("a character beyond the first plane, named whole")
        << QStringLiteral("ATDT555*\U0001F4DF*") << foreign(QStringLiteral("\U0001F4DF"), "U+1F4DF");
    // Position decides, not kind: the ü stands before the tab and the CR, so the line break is not
    // what gets reported.
    QTest::newRow("the first of several is named")
        << QStringLiteral("ATDT5ü\t\r") << foreign(QStringLiteral("ü"), "U+00FC");
}

void tst_PagingSequence::problem()
{
    QFETCH(QString, sequence);
    QFETCH(QString, problem);
    // The full wording is compared, so a change to either message has to be made in the rows as
    // well.
    QCOMPARE(pagingSequenceProblem(sequence), problem);
}

QTEST_MAIN(tst_PagingSequence)
#include "tst_pagingsequence.moc"
