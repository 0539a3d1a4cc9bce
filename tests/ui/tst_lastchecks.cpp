// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Last Checks as its user meets it: opened from the Help menu, following the
// checks as they end (timed and Check My Mailbox Now) against a scripted mail
// server, the page going to a modem on a pseudo-terminal.

#include "CheckHistory.h"
#include "ProgramWorld.h"
#include "PtyModem.h"
#include "ScriptedPop3Server.h"
#include "frmKorvelle.h"
#include "frmLastChecks.h"
#include "ui_frmKorvelle.h"

#include <QApplication>
#include <QTreeWidget>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr int kComPort = 4;
const QString kPassword = QStringLiteral("Pw-7q!zK");

struct World : ProgramWorld
{
    ScriptedPop3Server server;
    PtyModem modem;

    World()
    {
        ProgramSettingRecord stored = completeSettings();
        stored.COMPort = QString::number(kComPort);
        stored.EmailPassword = kPassword;
        stored.SenderFilter = QStringLiteral("2");
        if (!writeListFile(QStringLiteral("Sender.dat"), "chief@x\r\nboss\r\n"))
            qFatal("cannot write the sender list");
        server.setPassword(kPassword.toUtf8());
        server.setMessages({"From: a@x\r\nSubject: one\r\n", "From: The Boss <boss@x>\r\nSubject: two\r\n"});
        modem.setReplies({PtyModem::Reply::ok(), PtyModem::Reply::ok()});
        start({.stored = stored, .modem = &modem, .mailPort = server.port()});
    }

    Ui::frmKorvelle &ui() { return program->mainWindow().controls(); }
};

// Every text the tree shows, cells and tool tips.
QStringList shownTexts(const QTreeWidget &tree)
{
    QStringList texts;
    std::function<void(const QTreeWidgetItem *)> visit = [&](const QTreeWidgetItem *item) {
        for (int column = 0; column < tree.columnCount(); ++column)
            texts << item->text(column) << item->toolTip(column);
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        visit(tree.topLevelItem(i));
    return texts;
}

// The child of `check` whose first column reads `name`.
const QTreeWidgetItem *row(const QTreeWidgetItem *check, const QString &name)
{
    for (int i = 0; i < check->childCount(); ++i) {
        if (check->child(i)->text(0) == name)
            return check->child(i);
    }
    return nullptr;
}

} // namespace

class tst_LastChecks final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuItemSitsBetweenHelpAndAbout();
    void showsWhyEachMessagePagedOrNot();
    void textsReadBeforeTheFirstCheck();
};

// A text read from the modem before any check ended (a reply read when
// ModemManager announced it, or with a repeat) is gone from the modem: the
// window shows it at once, and it stays, under the first check once there.
void tst_LastChecks::textsReadBeforeTheFirstCheck()
{
    CheckHistory history;
    frmLastChecks window(history);
    const QString told = QStringLiteral("At 09:02: A text from \u20260123 answers no page; ignored: \"Your credit is low\"");
    history.addToNewest({told});
    QCOMPARE(window.tree().topLevelItemCount(), 1);
    const QTreeWidgetItem *empty = window.tree().topLevelItem(0);
    QCOMPARE(empty->text(0), QStringLiteral("No mail check has ended since the program started."));
    QCOMPARE(empty->childCount(), 1);
    QCOMPARE(empty->child(0)->text(0), told + QLatin1Char('.'));
    QVERIFY(empty->isExpanded());

    CheckRecord check;
    check.started = QDateTime(QDate(2027, 1, 4), QTime(9, 5));
    check.outcome = QStringLiteral("0 new");
    check.deliveries = {QStringLiteral("The page went out")};
    history.add(check);
    QVERIFY(history.beforeFirstCheck().isEmpty());
    QCOMPARE(history.checks().front().deliveries, (QStringList{told, QStringLiteral("The page went out")}));
    QVERIFY(shownTexts(window.tree()).contains(told + QLatin1Char('.')));
}

void tst_LastChecks::menuItemSitsBetweenHelpAndAbout()
{
    World w;
    const QList<QAction *> items = w.ui().mnuHelp->actions();
    QCOMPARE(items, (QList<QAction *>{w.ui().mnuHelpHelpContent, w.ui().mnuHelpLastChecks, w.ui().mnuHelpAbout}));
    QCOMPARE(w.ui().mnuHelpLastChecks->text(), QStringLiteral("&Last Checks"));

    w.ui().mnuHelpLastChecks->trigger();
    frmLastChecks *window = w.program->lastChecksWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("Last Checks"));
    QCOMPARE(window->tree().topLevelItemCount(), 1);
    QCOMPARE(window->tree().topLevelItem(0)->text(0),
             QStringLiteral("No mail check has ended since the program started."));
    // Asked for again, the same window comes to the front.
    w.ui().mnuHelpLastChecks->trigger();
    QCOMPARE(w.program->lastChecksWindow(), window);
}

// Open while checks end: the timed check that paged shows the entry the boss
// matched and why the message before did not page; Check My Mailbox Now
// comes on top, the first check stays open; the password is nowhere.
void tst_LastChecks::showsWhyEachMessagePagedOrNot()
{
    World w;
    w.ui().mnuHelpLastChecks->trigger();
    frmLastChecks *window = w.program->lastChecksWindow();
    QVERIFY(window);
    const QTreeWidget &tree = window->tree();

    w.program->CheckMailbox(); // what the timer's tick does
    QVERIFY(w.modem.sync());

    QCOMPARE(tree.topLevelItemCount(), 1);
    const QTreeWidgetItem *timed = tree.topLevelItem(0);
    QVERIFY2(timed->text(0).endsWith(QStringLiteral(
                 "Timed check - Mail check of 127.0.0.1: 2 messages (0 before), 2 examined; page for message 2")),
             qPrintable(timed->text(0)));
    QVERIFY(timed->isExpanded());
    QCOMPARE(timed->child(0)->text(0),
             QStringLiteral("Sender filter: page if the sender is in the list.   Subject filter: off."));
    const QTreeWidgetItem *boss = row(timed, QStringLiteral("Message 2"));
    QVERIFY(boss);
    QCOMPARE(boss->text(1),
             QStringLiteral("The Boss <boss@x>\ncontains \"boss\" (list entry 2): passes"));
    QCOMPARE(boss->text(2), QStringLiteral("two\nnot filtered: passes"));
    QCOMPARE(boss->text(3), QStringLiteral("page"));
    const QTreeWidgetItem *first = row(timed, QStringLiteral("Message 1"));
    QVERIFY(first);
    QCOMPARE(first->text(1), QStringLiteral("a@x\ncontains no entry of the sender list: fails"));
    QCOMPARE(first->text(3), QStringLiteral("no page"));

    QVERIFY(w.program->mainWindow().isHidden());
    w.program->ProcMsg();
    w.ui().cmdCheckNewMail->click();

    QCOMPARE(tree.topLevelItemCount(), 2);
    QVERIFY2(tree.topLevelItem(0)->text(0).endsWith(
                 QStringLiteral("Check My Mailbox Now - Mail check of 127.0.0.1: 2 messages, unchanged; no page")),
             qPrintable(tree.topLevelItem(0)->text(0)));
    QVERIFY(tree.topLevelItem(1)->isExpanded());
    QCOMPARE(w.program->checkHistory().checks().size(), std::size_t(2));

    const QStringList texts = shownTexts(tree);
    QVERIFY(!texts.filter(QStringLiteral("boss")).isEmpty());
    for (const QString &text : texts)
        QVERIFY2(!text.contains(kPassword), qPrintable(text));
    QVERIFY(w.boxes.boxes.isEmpty());
}

QTEST_MAIN(tst_LastChecks)
#include "tst_lastchecks.moc"
