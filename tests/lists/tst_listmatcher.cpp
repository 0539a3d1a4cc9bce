// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ListMatcher.h"

#include <QRandomGenerator>
#include <QtTest>

// Checks that ListMatcher finds list entries inside a text whatever their letter case, and that it
// names the right entry. Two tables give an entry list, a text and the expected answer; the slot
// of the same name without _data builds a matcher from each row and compares. The last slot has no
// table: it draws random lists and texts and compares the matcher with a search that tries the
// entries one by one. The tests share no state, so each can run alone.
class tst_ListMatcher final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matches_data();
    void matches();
    void firstMatch_data();
    void firstMatch();
    void agreesWithPlainSearch();
};

void tst_ListMatcher::matches_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");

    QTest::newRow("part of a word, any case") << QStringList{"ab"} << "Abby Smith" << true;
    QTest::newRow("no entry occurs") << QStringList{"boss", "chief"} << "friend@example.org" << false;
    QTest::newRow("later entry matches") << QStringList{"boss", "chief"} << "The CHIEF <c@x>" << true;
    QTest::newRow("empty entry, non-empty text") << QStringList{"zzz", ""} << "x" << true;
    // An empty entry needs at least one character of text, so nothing matches here, although
    // QString::contains finds an empty string in an empty one.
    QTest::newRow("empty entry, empty text") << QStringList{""} << "" << false;
    QTest::newRow("empty text") << QStringList{"a"} << "" << false;
    QTest::newRow("no entries") << QStringList{} << "anything" << false;
    QTest::newRow("entry longer than text") << QStringList{"longer"} << "long" << false;
    QTest::newRow("spaces count") << QStringList{" boss"} << "boss@x" << false;
    QTest::newRow("accented capitals") << QStringList{QStringLiteral("ÉCOLE")} << QStringLiteral("une école") << true;
    QTest::newRow("capital sharp s") << QStringList{QStringLiteral("straße")} << QStringLiteral("STRAẞE") << true;
    // Σ lowers to σ but the text ends in ς, so plain lowercasing would miss this; case folding
    // takes both to σ.
    QTest::newRow("Greek final sigma") << QStringList{QStringLiteral("ΛΟΓΟΣ")} << QStringLiteral("λογος") << true;
    QTest::newRow("Cyrillic") << QStringList{QStringLiteral("привет")} << QStringLiteral("ПРИВЕТ всем") << true;
    // In UTF-16 these are the pairs D801 DC00 and D801 DC28; folding one code unit at a time would
    // leave the second halves different.
    QTest::newRow("outside the basic plane") << QStringList{QStringLiteral("\U00010400")}
                                             << QStringLiteral("x\U00010428y") << true;
    // After abc the next letter is e, not d; the search must go on from the suffix bc to complete
    // bce instead of starting over.
    QTest::newRow("match after a false start") << QStringList{"abcd", "bce"} << "xabce" << true;
    // bc ends while the search is still on the path of abcx, so the match must be seen there
    // although abcx itself is not completed.
    QTest::newRow("entry inside a longer path") << QStringList{"abcx", "bc"} << "abcy" << true;
    QTest::newRow("near miss") << QStringList{"abcx", "bcy"} << "abcx-bc" << true;
    QTest::newRow("near miss, none") << QStringList{"abcz", "bcy"} << "abcx-bc" << false;
    // A line of a list file may begin with U+FEFF (files joined together); the
    // entry holds it and is matched as it stands.
    QTest::newRow("entry starting with U+FEFF, text without it")
        << QStringList{QString(QChar(0)), QStringLiteral("\uFEFFpump")} << "Pump 3 stopped" << false;
    QTest::newRow("entry starting with U+FEFF, text with it")
        << QStringList{QStringLiteral("\uFEFFpump")} << QStringLiteral("Pump\uFEFFPUMP 3") << true;

    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many.append(QStringLiteral("sender%1@example.org").arg(i, 4, 10, QLatin1Char('0')));
    QTest::newRow("10,000 entries, the last") << many << "Mr Sender9999@Example.ORG" << true;
    // sender1000 fits, but then the text has 0 where that entry has @, so the five digits match
    // none.
    QTest::newRow("10,000 entries, none") << many << "sender10000@example.org" << false;
}

void tst_ListMatcher::matches()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    QFETCH(bool, match);

    const ListMatcher matcher(entries);
    QCOMPARE(matcher.matches(text), match);
    // Empty entries count too: the list of zzz and an empty string gives 2.
    QCOMPARE(matcher.entryCount(), entries.size());
}

void tst_ListMatcher::firstMatch_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // -1: none

    QTest::newRow("the only entry") << QStringList{"boss"} << "The BOSS <b@x>" << 0;
    // The lowest list index wins: chief is 0, though boss stands earlier in the text.
    QTest::newRow("list order, not order in the text") << QStringList{"chief", "boss"} << "boss and chief" << 0;
    QTest::newRow("later entry when the first is absent") << QStringList{"chief", "boss"} << "boss@x" << 1;
    QTest::newRow("a shorter entry later in the list") << QStringList{"bigboss", "boss"} << "bigboss@x" << 0;
    QTest::newRow("a longer entry later in the list") << QStringList{"boss", "bigboss"} << "bigboss@x" << 0;
    QTest::newRow("an entry inside another, listed first") << QStringList{"oss", "boss"} << "boss@x" << 0;
    QTest::newRow("entry found on a failure path") << QStringList{"abcd", "bc"} << "abce" << 1;
    // BOSS and boss fold to the same letters; the lower index, 1, is kept, and the test expects
    // that entry's own spelling back.
    QTest::newRow("same entry twice in other cases") << QStringList{"x", "BOSS", "boss"} << "boss" << 1;
    QTest::newRow("empty entry after a match") << QStringList{"boss", ""} << "boss" << 0;
    // An empty entry ranks by its place like the others, so at index 0 it comes before boss.
    QTest::newRow("empty entry before a match") << QStringList{"", "boss"} << "boss" << 0;
    QTest::newRow("empty entry when nothing else occurs") << QStringList{"zzz", ""} << "x" << 1;
    QTest::newRow("empty text") << QStringList{""} << "" << -1;
    QTest::newRow("no entry occurs") << QStringList{"boss", "chief"} << "friend@example.org" << -1;
    QTest::newRow("no entries") << QStringList{} << "anything" << -1;
    QTest::newRow("folded letters") << QStringList{"x", QStringLiteral("STRAẞE")} << QStringLiteral("straße") << 1;
}

void tst_ListMatcher::firstMatch()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    QFETCH(int, index);

    const ListMatcher matcher(entries);
    const std::optional<ListMatcher::Match> match = matcher.firstMatch(text);
    QCOMPARE(match.has_value(), index >= 0);
    QCOMPARE(matcher.matches(text), index >= 0);
    if (match) {
        QCOMPARE(match->index, qsizetype(index));
        QCOMPARE(match->entry, entries.at(index));
    }
}

// On many random lists and texts over a small alphabet (where entries overlap
// and share prefixes and suffixes a lot) the automaton answers exactly what
// trying every entry in turn answers, whether built fresh or rebuilt from an
// earlier list, and names the same first entry.
void tst_ListMatcher::agreesWithPlainSearch()
{
    // A fixed seed gives the same lists and texts on each run, so a failure can be repeated.
    QRandomGenerator random(20240531);
    const QString alphabet = QStringLiteral("abcAB\u00e9\u00c9");
    const auto word = [&](int maxLength) {
        QString w;
        // bounded() leaves out its upper end, hence the + 1: word(5) gives 0 to 5 letters, empty
        // words included.
        const int length = int(random.bounded(maxLength + 1));
        for (int i = 0; i < length; ++i)
            w += alphabet.at(random.bounded(alphabet.size()));
        return w;
    };
    ListMatcher reused;
    for (int round = 0; round < 300; ++round) {
        QStringList entries;
        const int count = int(random.bounded(12));
        for (int i = 0; i < count; ++i)
            entries.append(word(5));
        const ListMatcher fresh(entries);
        reused.build(entries);
        for (int t = 0; t < 20; ++t) {
            const QString text = word(14);
            qsizetype first = -1;
            // Empty text is left out because contains() would find an empty entry in it, while the
            // matcher reports none.
            for (qsizetype i = 0; i < entries.size() && first < 0 && !text.isEmpty(); ++i) {
                if (text.contains(entries[i], Qt::CaseInsensitive))
                    first = i;
            }
            const bool expected = first >= 0;
            const QString what = QStringLiteral("entries %1, text \"%2\"").arg(entries.join(QLatin1Char('|')), text);
            QVERIFY2(fresh.matches(text) == expected, qPrintable(what));
            QVERIFY2(reused.matches(text) == expected, qPrintable(what));
            // With no match first is -1, so this relies on a default Match having index -1.
            QVERIFY2(fresh.firstMatch(text).value_or(ListMatcher::Match{}).index == first, qPrintable(what));
            QVERIFY2(reused.firstMatch(text).value_or(ListMatcher::Match{}).index == first, qPrintable(what));
        }
    }
}

QTEST_GUILESS_MAIN(tst_ListMatcher)
#include "tst_listmatcher.moc"
