#include "ListMatcher.h"

#include <QRandomGenerator>
#include <QtTest>

class tst_ListMatcher final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matches_data();
    void matches();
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
    QTest::newRow("empty entry, empty text") << QStringList{""} << "" << false;
    QTest::newRow("empty text") << QStringList{"a"} << "" << false;
    QTest::newRow("no entries") << QStringList{} << "anything" << false;
    QTest::newRow("entry longer than text") << QStringList{"longer"} << "long" << false;
    QTest::newRow("spaces count") << QStringList{" boss"} << "boss@x" << false;
    QTest::newRow("accented capitals") << QStringList{QStringLiteral("ÉCOLE")} << QStringLiteral("une école") << true;
    QTest::newRow("capital sharp s") << QStringList{QStringLiteral("straße")} << QStringLiteral("STRAẞE") << true;
    QTest::newRow("Greek final sigma") << QStringList{QStringLiteral("ΛΟΓΟΣ")} << QStringLiteral("λογος") << true;
    QTest::newRow("Cyrillic") << QStringList{QStringLiteral("привет")} << QStringLiteral("ПРИВЕТ всем") << true;
    QTest::newRow("outside the basic plane") << QStringList{QStringLiteral("\U00010400")}
                                             << QStringLiteral("x\U00010428y") << true;
    QTest::newRow("match after a false start") << QStringList{"abcd", "bce"} << "xabce" << true;
    QTest::newRow("entry inside a longer path") << QStringList{"abcx", "bc"} << "abcy" << true;
    QTest::newRow("near miss") << QStringList{"abcx", "bcy"} << "abcx-bc" << true;
    QTest::newRow("near miss, none") << QStringList{"abcz", "bcy"} << "abcx-bc" << false;

    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many.append(QStringLiteral("sender%1@example.org").arg(i, 4, 10, QLatin1Char('0')));
    QTest::newRow("10,000 entries, the last") << many << "Mr Sender9999@Example.ORG" << true;
    QTest::newRow("10,000 entries, none") << many << "sender10000@example.org" << false;
}

void tst_ListMatcher::matches()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    QFETCH(bool, match);

    const ListMatcher matcher(entries);
    QCOMPARE(matcher.matches(text), match);
    QCOMPARE(matcher.entryCount(), entries.size());
}

// On many random lists and texts over a small alphabet (where entries overlap
// and share prefixes and suffixes a lot) the automaton answers exactly what
// trying every entry in turn answers, whether built fresh or rebuilt from an
// earlier list.
void tst_ListMatcher::agreesWithPlainSearch()
{
    QRandomGenerator random(20240531);
    const QString alphabet = QStringLiteral("abcAB\u00e9\u00c9");
    const auto word = [&](int maxLength) {
        QString w;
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
            bool expected = false;
            for (const QString &entry : entries)
                expected = expected || (!text.isEmpty() && text.contains(entry, Qt::CaseInsensitive));
            const QString what = QStringLiteral("entries %1, text \"%2\"").arg(entries.join(QLatin1Char('|')), text);
            QVERIFY2(fresh.matches(text) == expected, qPrintable(what));
            QVERIFY2(reused.matches(text) == expected, qPrintable(what));
        }
    }
}

QTEST_GUILESS_MAIN(tst_ListMatcher)
#include "tst_listmatcher.moc"
