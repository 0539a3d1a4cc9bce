// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DesktopNotices.h"
#include "LogLines.h"
#include "NotificationDaemonMock.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Where Notify's arguments stand in the call.
enum NotifyArgument { AppName, ReplacesId, AppIcon, Summary, Body, Actions, Hints, ExpireTimeout };

const QStringList withActions{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
const QStringList plainBody{QStringLiteral("body")};

PageNotice notice(PageNotice::Kind kind, const QString &subject = QStringLiteral("Quarterly report"))
{
    return {kind, QStringLiteral("Text message (SMS)"), QStringLiteral("Ann Smith"), subject,
            QStringLiteral("The modem did not answer")};
}

const char *category = "korvelle.delivery.notices";

} // namespace

// The desktop notices against python3-dbusmock's notification service on a
// private session bus.
class tst_DesktopNotices final : public QObject
{
    Q_OBJECT

private:
    NotificationDaemonMock m_daemon;

    // Waits until the service has had `count` notices (at most five
    // seconds), and returns the notices it has had.
    QList<QVariantList> notifyCalls(qsizetype count)
    {
        QList<QVariantList> calls;
        if (!QTest::qWaitFor([&] { return (calls = m_daemon.calls(QStringLiteral("Notify"))).size() >= count; },
                             5000))
            qWarning("The service had %lld notices, not %lld", qlonglong(calls.size()), qlonglong(count));
        return calls;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_daemon.startBus(), qPrintable(m_daemon.error()));
        QVERIFY2(m_daemon.startDaemon(), qPrintable(m_daemon.error()));
        // The debug lines tell a notice dropped quietly from one never tried.
        QLoggingCategory::setFilterRules(QStringLiteral("korvelle.delivery.notices.debug=true"));
    }

    void init()
    {
        if (!m_daemon.isRunning())
            QVERIFY2(m_daemon.startDaemon(), qPrintable(m_daemon.error()));
        QVERIFY2(m_daemon.reset(), qPrintable(m_daemon.error()));
    }

    void noticesSayWhatBecameOfThePage_data()
    {
        QTest::addColumn<PageNotice>("notice");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<int>("expireTimeout");

        const QString sms = QStringLiteral("Text message (SMS)");
        const QString numeric = QStringLiteral("Numeric page");
        const QString ann = QStringLiteral("Ann Smith");
        const QString report = QStringLiteral("Quarterly report");
        const QString noAnswer = QStringLiteral("The modem did not answer.");
        using Kind = PageNotice::Kind;
        QTest::newRow("a page that went out names its channel, sender and subject, and leaves by itself")
            << PageNotice{Kind::Sent, sms, ann, report, noAnswer} << QStringLiteral("Page sent")
            << QStringLiteral("Text message (SMS): the page for the mail from Ann Smith about \u201cQuarterly "
                              "report\u201d went out.")
            << 1 << 10'000;
        QTest::newRow("a page owed says why and that it will be tried again")
            << PageNotice{Kind::Owed, numeric, {}, {}, QStringLiteral("The line was busy")}
            << QStringLiteral("Page not sent yet")
            << QStringLiteral("Numeric page: the page for the new mail did not go out. The line was busy. "
                              "It will be tried again.")
            << 1 << -1;
        QTest::newRow("a page failed is critical and stays until the user closes it")
            << PageNotice{Kind::Failed, sms, ann, {}, noAnswer} << QStringLiteral("Page failed")
            << QStringLiteral("Text message (SMS): the page for the mail from Ann Smith did not go out. "
                              "The modem did not answer.")
            << 2 << 0;
        QTest::newRow("a page given up says it will not be tried again")
            << PageNotice{Kind::GivenUp, numeric, {}, report, noAnswer} << QStringLiteral("Page given up")
            << QStringLiteral("Numeric page: the page for the mail about \u201cQuarterly report\u201d did not go "
                              "out and will not be tried again. The modem did not answer.")
            << 2 << 0;
        QTest::newRow("a long subject is cut short and a page without a channel still reads")
            << PageNotice{Kind::Sent, {}, ann, QString(100, QLatin1Char('x')), {}} << QStringLiteral("Page sent")
            << QStringLiteral("The page for the mail from Ann Smith about \u201c%1\u2026\u201d went out.")
                   .arg(QString(79, QLatin1Char('x')))
            << 1 << 10'000;
    }

    void noticesSayWhatBecameOfThePage()
    {
        QFETCH(PageNotice, notice);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(int, urgency);
        QFETCH(int, expireTimeout);

        DesktopNotices notices(m_daemon.bus());
        notices.show(notice);

        const QList<QVariantList> calls = notifyCalls(1);
        QCOMPARE(calls.size(), 1);
        const QVariantList &call = calls.first();
        QCOMPARE(call.value(AppName).toString(), QStringLiteral("Quen Korvelle"));
        QCOMPARE(call.value(ReplacesId).toUInt(), 0u);
        QCOMPARE(call.value(AppIcon).toString(), QStringLiteral("quen-korvelle"));
        QCOMPARE(call.value(Summary).toString(), summary);
        QCOMPARE(call.value(Body).toString(), body);
        QCOMPARE(DesktopNotices::bodyOf(notice), body);
        // The template's service has no "actions".
        QCOMPARE(call.value(Actions).toStringList(), QStringList());
        const QVariantMap hints = call.value(Hints).toMap();
        QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(), urgency);
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quen-korvelle"));
        QCOMPARE(call.value(ExpireTimeout).toInt(), expireTimeout);
    }

    void bodyIsEscapedOnlyForServicesThatReadMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");

        const QString markup = QStringLiteral("Numeric page: the page for the mail from Tom &amp; Jerry &lt;tj@"
                                              "example.org&gt; about \u201cQ&amp;A: 1 &lt; 2 &gt; 0\u201d went out.");
        const QString plain = QStringLiteral("Numeric page: the page for the mail from Tom & Jerry <tj@example.org> "
                                             "about \u201cQ&A: 1 < 2 > 0\u201d went out.");
        const QStringList lastChecks{QStringLiteral("last-checks"), QStringLiteral("Last Checks")};
        QTest::newRow("a service with body markup and actions gets entities and the Last Checks button")
            << withActions << markup << lastChecks;
        QTest::newRow("a service with body markup and no actions gets entities and no button")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")} << markup << QStringList();
        QTest::newRow("a service of plain text with actions gets the text as it stands")
            << QStringList{QStringLiteral("body"), QStringLiteral("actions")} << plain << lastChecks;
        QTest::newRow("a service of plain text and no actions gets the text and no button")
            << plainBody << plain << QStringList();
    }

    void bodyIsEscapedOnlyForServicesThatReadMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        QVERIFY(m_daemon.setCapabilities(capabilities));

        DesktopNotices notices(m_daemon.bus());
        notices.show({PageNotice::Kind::Sent, QStringLiteral("Numeric page"),
                      QStringLiteral("Tom & Jerry <tj@example.org>"), QStringLiteral("Q&A: 1 < 2 > 0"), {}});

        const QList<QVariantList> calls = notifyCalls(1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(Body).toString(), body);
        QCOMPARE(calls.first().value(Actions).toStringList(), actions);
    }

    void aNoticeReplacesTheLastOneOfItsKind()
    {
        DesktopNotices notices(m_daemon.bus());
        notices.show(notice(PageNotice::Kind::Sent, QStringLiteral("one")));
        QCOMPARE(notifyCalls(1).size(), 1);
        // A run of failures in one go: the first goes out at once, the newest
        // waits for its id and replaces it, the ones between are never shown.
        for (const char *subject : {"first", "second", "third", "fourth"})
            notices.show(notice(PageNotice::Kind::Failed, QString::fromLatin1(subject)));
        notices.show(notice(PageNotice::Kind::Sent, QStringLiteral("two")));

        const QList<QVariantList> calls = notifyCalls(4);
        QCOMPARE(calls.size(), 4);
        const auto about = [&calls](const char *subject) {
            const QString quoted = QStringLiteral("\u201c%1\u201d").arg(QString::fromLatin1(subject));
            for (const QVariantList &call : calls) {
                if (call.value(Body).toString().contains(quoted))
                    return call;
            }
            return QVariantList();
        };
        // The template gives ids from 1, in the order the notices come.
        QCOMPARE(about("one").value(ReplacesId).toUInt(), 0u);
        QCOMPARE(about("first").value(ReplacesId).toUInt(), 0u);
        QCOMPARE(about("first").value(Summary).toString(), QStringLiteral("Page failed"));
        QCOMPARE(about("two").value(ReplacesId).toUInt(), 1u);
        QCOMPARE(about("fourth").value(ReplacesId).toUInt(), 2u);
        QCOMPARE(about("fourth").value(Summary).toString(), QStringLiteral("Page failed"));
    }

    void lastChecksClickedOnOurNoticeIsPassedOn()
    {
        QVERIFY(m_daemon.setCapabilities(withActions));
        // Another program's notice takes id 1; ours then get 2 (Sent) and 3 (Failed).
        const uint foreign = m_daemon.notifyAsAnotherProgram(QStringLiteral("Mail for you"));
        QCOMPARE(foreign, 1u);
        const uint sent = 2;
        const uint failed = 3;
        DesktopNotices notices(m_daemon.bus());
        QSignalSpy requested(&notices, &DesktopNotices::lastChecksRequested);
        notices.show(notice(PageNotice::Kind::Sent));
        QCOMPARE(notifyCalls(2).size(), 2);
        notices.show(notice(PageNotice::Kind::Failed));
        QCOMPARE(notifyCalls(3).size(), 3);

        // The service answered each Notify before it logged the next call, and
        // what one sender sends comes in order: the ids are known before any
        // signal below arrives, and when the last one is passed on, the ones
        // before it have been seen.
        QVERIFY(m_daemon.emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                    {foreign, QStringLiteral("last-checks")}));
        QVERIFY(m_daemon.emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                    {sent, QStringLiteral("default")}));
        QVERIFY(m_daemon.emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                    {sent, QStringLiteral("last-checks")}));
        QTRY_COMPARE_WITH_TIMEOUT(requested.size(), 1, 5000);

        QVERIFY(m_daemon.emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {sent, 2u}));
        QVERIFY(m_daemon.emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                    {sent, QStringLiteral("last-checks")}));
        QVERIFY(m_daemon.emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                    {failed, QStringLiteral("last-checks")}));
        QTRY_COMPARE_WITH_TIMEOUT(requested.size(), 2, 5000);

        // A notice closed is not replaced: the next one of its kind is new.
        notices.show(notice(PageNotice::Kind::Sent));
        const QList<QVariantList> calls = notifyCalls(4);
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.at(3).value(ReplacesId).toUInt(), 0u);
        QCOMPARE(requested.size(), 2);
    }

    void aServiceThatDoesNotAnswerCostsALogLine_data()
    {
        QTest::addColumn<QString>("slowMethod");
        QTest::newRow("Notify never answered in time") << QStringLiteral("Notify");
        QTest::newRow("GetCapabilities never answered in time") << QStringLiteral("GetCapabilities");
    }

    void aServiceThatDoesNotAnswerCostsALogLine()
    {
        QFETCH(QString, slowMethod);
        const auto limit = 300ms;
        QVERIFY(slowMethod == QLatin1String("Notify") ? m_daemon.scriptSlowNotify(1500ms)
                                                      : m_daemon.scriptSlowCapabilities(1500ms));
        LogLines log(category);
        DesktopNotices notices(m_daemon.bus(), DesktopNoticeLimits{limit});

        QElapsedTimer shown;
        shown.start();
        notices.show(notice(PageNotice::Kind::Failed));
        QVERIFY2(shown.elapsed() < limit.count(), "show() waited for the service");

        const QString line = QStringLiteral("The notification service did not answer within 300 ms; "
                                            "the notice \"Page failed\" was not shown.");
        QTRY_COMPARE_WITH_TIMEOUT(log.count(line), 1, 5000);
        QVERIFY2(shown.elapsed() >= limit.count(), "the call was given up before its time limit");
        QCOMPARE(log.at({QtWarningMsg}), QStringList{line});
    }

    void noServiceIsLoggedOnce_data()
    {
        QTest::addColumn<bool>("busThere");
        QTest::addColumn<QString>("line");
        QTest::newRow("a session bus without a notification service")
            << true << QStringLiteral("Desktop notices are not shown: no notification service runs on the session bus.");
        QTest::newRow("no session bus at all") << false
                                               << QStringLiteral("Desktop notices are not shown: there is no session bus.");
    }

    void noServiceIsLoggedOnce()
    {
        QFETCH(bool, busThere);
        QFETCH(QString, line);
        const QString noBusName = QStringLiteral("no-session-bus");
        const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(noBusName); });
        const QDBusConnection bus = busThere ? m_daemon.bus()
                                             : QDBusConnection::connectToBus(
                                                   QStringLiteral("unix:path=/nonexistent/korvelle-bus"), noBusName);
        QCOMPARE(bus.isConnected(), busThere);
        if (busThere)
            m_daemon.stopDaemon();

        LogLines log(category);
        DesktopNotices notices(bus);
        for (int page = 1; page <= 3; ++page) {
            notices.show(notice(PageNotice::Kind::Failed));
            // Each one dropped, but only the first said so at info level.
            QTRY_COMPARE_WITH_TIMEOUT(log.count(line), page, 5000);
        }
        QCOMPARE(log.at({QtInfoMsg}), QStringList{line});
        QCOMPARE(log.at({QtWarningMsg}), QStringList());
        if (!busThere)
            return;

        // A service that comes later is used.
        QVERIFY2(m_daemon.startDaemon(), qPrintable(m_daemon.error()));
        notices.show(notice(PageNotice::Kind::Sent));
        QCOMPARE(notifyCalls(1).value(0).value(Summary).toString(), QStringLiteral("Page sent"));
    }

    void switchedOffItCallsNothing()
    {
        QVERIFY(m_daemon.setCapabilities(withActions));
        LogLines log(category);
        DesktopNotices notices(m_daemon.bus());
        notices.setEnabled(false);
        QVERIFY(!notices.isEnabled());
        notices.show(notice(PageNotice::Kind::Failed));
        notices.show(notice(PageNotice::Kind::Owed));

        // Calls of one sender come in order: one made while off would be
        // logged before the call of the notice shown once on again.
        notices.setEnabled(true);
        notices.show(notice(PageNotice::Kind::Sent));
        const QList<QVariantList> calls = notifyCalls(1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(Summary).toString(), QStringLiteral("Page sent"));
        QCOMPARE(m_daemon.calls(QStringLiteral("GetCapabilities")).size(), 1);
        QCOMPARE(log.at({QtInfoMsg, QtWarningMsg}), QStringList());
    }

    void switchedOffWhileWaitingDropsWhatWaits()
    {
        QVERIFY(m_daemon.scriptSlowCapabilities(500ms));
        DesktopNotices notices(m_daemon.bus());
        notices.show(notice(PageNotice::Kind::Failed));
        notices.setEnabled(false);
        // The question is out; the failure that waits for its answer is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(m_daemon.calls(QStringLiteral("GetCapabilities")).size(), 1, 5000);
        notices.setEnabled(true);
        notices.show(notice(PageNotice::Kind::Sent));
        const QList<QVariantList> calls = notifyCalls(1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(Summary).toString(), QStringLiteral("Page sent"));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopNotices)
#include "tst_desktopnotices.moc"
