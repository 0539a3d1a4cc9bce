// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SeenLedger.h"
#include "TestHome.h"

#include <QFile>
#include <QtTest>

using Ids = QList<QByteArray>;
using Accounts = QMap<QString, QList<QByteArray>>;

// The file of messages already examined: what it holds reads back as it was
// written, and a line it cannot read costs that account alone.
class tst_SeenLedger final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatItWrote();
    void fromText_data();
    void fromText();
    void writtenOnlyWhenChanged();
    void unsettledIdsStayOutOfTheFile();
};

void tst_SeenLedger::readsWhatItWrote()
{
    TestHome home;
    // A user name with a blank, a percent sign and a line end, a host with a port.
    const QString odd = SeenLedger::accountKey(QStringLiteral("j doe%\n"), QStringLiteral("[::1]:1100"));
    const QString plain = SeenLedger::accountKey(QStringLiteral("joe"), QStringLiteral("pop.example.org"));
    const Ids many = [] {
        Ids ids;
        for (int i = 0; i < 1000; ++i)
            ids.append("UID" + QByteArray::number(i) + "#=~!");
        return ids;
    }();
    SeenLedger ledger;
    QCOMPARE(ledger.remember(odd, {"#1", "account", "=x"}), QString());
    QCOMPARE(ledger.remember(plain, many), QString());

    QFile file(SeenLedger::defaultPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(SeenLedger::fromText(file.readAll()), (Accounts{{odd, {"#1", "account", "=x"}}, {plain, many}}));
    SeenLedger restarted;
    QCOMPARE(restarted.seen(plain), QSet<QByteArray>(many.begin(), many.end()));
    QCOMPARE(restarted.seen(QStringLiteral("ann@pop.example.org")), QSet<QByteArray>());

    // Pruned to an empty mailbox: the account goes.
    QCOMPARE(restarted.remember(odd, {}), QString());
    QCOMPARE(SeenLedger().seen(odd), QSet<QByteArray>());
    QCOMPARE(SeenLedger().seen(plain).size(), many.size());
}

void tst_SeenLedger::fromText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Accounts>("accounts");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("empty") << QByteArray() << Accounts{} << QStringList{};
    QTest::newRow("CR LF line ends, blank lines")
        << QByteArray("# a comment\r\naccount joe@pop\r\n\r\na\r\nb\r\n") << Accounts{{"joe@pop", {"a", "b"}}}
        << QStringList{};
    QTest::newRow("a bad line costs its account alone")
        << QByteArray("account joe@pop\na\nnot an id\nb\naccount ann@pop\nc\n") << Accounts{{"ann@pop", {"c"}}}
        << QStringList{"line 3 is no unique id"};
    QTest::newRow("an id too long") << QByteArray("account joe@pop\n" + QByteArray(71, 'x') + "\n") << Accounts{}
                                    << QStringList{"line 2 is no unique id"};
    QTest::newRow("a control character") << QByteArray("account joe@pop\na\x01z\n") << Accounts{}
                                         << QStringList{"line 2 is no unique id"};
    QTest::newRow("ids before any account")
        << QByteArray("a\naccount joe@pop\nb\n") << Accounts{{"joe@pop", {"b"}}}
        << QStringList{"line 1 is no unique id of an account"};
    QTest::newRow("an account twice")
        << QByteArray("account joe@pop\na\naccount joe@pop\nb\n") << Accounts{{"joe@pop", {"a"}}}
        << QStringList{"line 3 names no account or one named before"};
    QTest::newRow("no account name") << QByteArray("account \na\n") << Accounts{}
                                     << QStringList{"line 1 names no account or one named before"};
    QTest::newRow("not the file at all") << QByteArray("\x7f" "ELF\x02\x01\x01") << Accounts{}
                                         << QStringList{"line 1 is no unique id of an account"};
}

void tst_SeenLedger::fromText()
{
    QFETCH(QByteArray, text);
    QFETCH(Accounts, accounts);
    QFETCH(QStringList, problems);
    QStringList found;
    QCOMPARE(SeenLedger::fromText(text, &found), accounts);
    QCOMPARE(found, problems);
}

void tst_SeenLedger::writtenOnlyWhenChanged()
{
    TestHome home;
    SeenLedger ledger;
    QCOMPARE(ledger.remember(QStringLiteral("joe@pop"), {}), QString());
    QVERIFY(!QFile::exists(SeenLedger::defaultPath()));
    QCOMPARE(ledger.remember(QStringLiteral("joe@pop"), {"a", "b"}), QString());
    // Replaced by hand: a write would put the ids back.
    QFile file(SeenLedger::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("account someone@else\nz\n");
    file.close();
    QCOMPARE(ledger.remember(QStringLiteral("joe@pop"), {"a", "b"}), QString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("account someone@else\nz\n"));
}

// Ids remembered unsettled are seen by the running program, and by the
// file only once settled; an id the server no longer lists is dropped.
void tst_SeenLedger::unsettledIdsStayOutOfTheFile()
{
    TestHome home;
    const QString account = SeenLedger::accountKey(QStringLiteral("joe"), QStringLiteral("pop.example.org"));
    const QString other = SeenLedger::accountKey(QStringLiteral("ann"), QStringLiteral("pop.example.org"));
    SeenLedger ledger;
    QCOMPARE(ledger.remember(account, {"a"}), QString());
    QCOMPARE(ledger.remember(account, {"a", "b", "c"}, false), QString());
    QCOMPARE(ledger.remember(other, {"x"}, false), QString());
    QCOMPARE(ledger.ids(account), (Ids{"a", "b", "c"}));
    QCOMPARE(SeenLedger().ids(account), Ids{"a"});
    QVERIFY(SeenLedger().ids(other).isEmpty());
    // Later checks keep them out, until settled; "b" was deleted meanwhile.
    QCOMPARE(ledger.remember(account, {"a", "c", "d"}), QString());
    QCOMPARE(SeenLedger().ids(account), (Ids{"a", "d"}));
    QCOMPARE(ledger.settle(), QString());
    QCOMPARE(SeenLedger().ids(account), (Ids{"a", "c", "d"}));
    QCOMPARE(SeenLedger().ids(other), Ids{"x"});
}

QTEST_GUILESS_MAIN(tst_SeenLedger)
#include "tst_seenledger.moc"
