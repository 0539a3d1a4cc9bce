// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DialMarker.h"
#include "LogLines.h"
#include "NetworkManagerDialUp.h"
#include "NetworkManagerMock.h"
#include "SettingsStore.h"
#include "TestHome.h"
#include "Timings.h"

#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(NetworkManagerMock::Signals)

namespace {

const QString unableToRetrieve = QStringLiteral("Unable to retrieve Dialup Connection setting.");

} // namespace

class tst_NetworkManagerDialUp final : public QObject
{
    Q_OBJECT

private:
    NetworkManagerMock m_nm;
    std::unique_ptr<TestHome> m_home;
    Timings m_timings;
    std::unique_ptr<NetworkManagerDialUp> m_dialUp;
    QString m_device;

    NetworkManagerDialUp &dialUp() { return *m_dialUp; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_nm.startBus(), qPrintable(m_nm.error()));
        QVERIFY2(m_nm.startNetworkManager(), qPrintable(m_nm.error()));
    }

    void init()
    {
        QVERIFY2(m_nm.reset(), qPrintable(m_nm.error()));
        m_device = m_nm.addDevice();
        QVERIFY(!m_device.isEmpty());
        m_home = std::make_unique<TestHome>();
        m_timings = {};
        // Far above what the mock needs, far below the real two minutes.
        m_timings.dialActivation = 10s;
        m_dialUp = std::make_unique<NetworkManagerDialUp>(m_timings, m_nm.bus());
    }

    void cleanup()
    {
        m_dialUp.reset();
        m_home.reset();
    }

    void listsEveryProfileInOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList();
        QTest::newRow("one") << QStringList{QStringLiteral("Dial-in")};
        QTest::newRow("several, not sorted")
            << QStringList{QStringLiteral("Zeta ISP"), QStringLiteral("alpha"), QStringLiteral("Mobile 3G"),
                           QStringLiteral("DSL at home")};
        QStringList many;
        for (int i = 257; i > 0; --i)
            many.append(QStringLiteral("Entry %1").arg(i));
        QTest::newRow("257, more than the old list held") << many;
    }

    void listsEveryProfileInOrder()
    {
        QFETCH(QStringList, names);
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(!m_nm.addConnection(names.at(i), i % 2 ? QStringLiteral("pppoe") : QStringLiteral("gsm")).isEmpty());

        QStringList entries{QStringLiteral("left over")};
        QCOMPARE(dialUp().enumConnections(entries), 0);
        QCOMPARE(entries, names);
    }

    void looksUpAnEntryByName()
    {
        m_nm.addConnection(QStringLiteral("Office"), QStringLiteral("pppoe"), {{QStringLiteral("username"), QStringLiteral("desk")}});
        m_nm.addConnection(QStringLiteral("Mobile"), QStringLiteral("gsm"), {{QStringLiteral("username"), QStringLiteral("quen")}});

        QCOMPARE(dialUp().getDialParams(QStringLiteral("Mobile")), 0);
        QCOMPARE(dialUp().dialUserName(), QStringLiteral("quen"));

        QVERIFY(dialUp().getDialParams(QStringLiteral("Nowhere")) != 0);
        QCOMPARE(dialUp().dialUserName(), QString());
    }

    void dialsAndHangsUp()
    {
        m_nm.addConnection(QStringLiteral("Office"), QStringLiteral("pppoe"));
        const QString mobile = m_nm.addConnection(QStringLiteral("Mobile"));
        // A hang-up with nothing to take down leaves 6, so the 0 below is the dial's.
        dialUp().hangUp();
        QCOMPARE(dialUp().lastApiResult(), 6);

        // The template's activation is complete when it answers and sends no
        // signal: the state must be read, not only awaited.
        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QString());
        QCOMPARE(dialUp().lastApiResult(), 0);
        const QStringList active = m_nm.activeConnections();
        QCOMPARE(active.size(), 1);
        QCOMPARE(m_nm.profileOf(active.first()), mobile);
        QCOMPARE(dialUp().dialHandle(), active.first());

        dialUp().hangUp();
        QCOMPARE(dialUp().lastApiResult(), 0);
        QCOMPARE(m_nm.activeConnections(), QStringList());
    }

    void onlyWhatTheDialBroughtUpGoesDown_data()
    {
        QTest::addColumn<QString>("upBefore"); // the profile up before the dial
        QTest::addColumn<quint32>("state");    // its active connection's state
        QTest::addColumn<bool>("used");        // the dial uses it as it is

        QTest::newRow("the profile, activated") << QStringLiteral("Mobile") << 2u << true;
        QTest::newRow("the profile, activating") << QStringLiteral("Mobile") << 1u << false;
        QTest::newRow("the profile, deactivated and still listed") << QStringLiteral("Mobile") << 4u << false;
        QTest::newRow("another profile, activated") << QStringLiteral("Office") << 2u << false;
    }

    void onlyWhatTheDialBroughtUpGoesDown()
    {
        QFETCH(QString, upBefore);
        QFETCH(quint32, state);
        QFETCH(bool, used);

        const QHash<QString, QString> profiles = {
            {QStringLiteral("Office"), m_nm.addConnection(QStringLiteral("Office"), QStringLiteral("pppoe"))},
            {QStringLiteral("Mobile"), m_nm.addConnection(QStringLiteral("Mobile"))},
        };
        const QString before = m_nm.activate(profiles.value(upBefore));
        QVERIFY(!before.isEmpty());
        QVERIFY(m_nm.setActiveState(before, state));

        LogLines log;
        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QString());
        QCOMPARE(dialUp().lastApiResult(), 0);
        const QString dialled = dialUp().dialHandle();
        if (used) {
            QCOMPARE(dialled, QString());
            // The test's own activation only.
            QCOMPARE(m_nm.callLog().count(QLatin1String("ActivateConnection")), 1);
            QVERIFY2(log.text().contains(QLatin1String("\"Mobile\" is already up"))
                         && log.text().contains(QLatin1String("left up")),
                     qPrintable(log.text()));
            QCOMPARE(m_nm.activeConnections(), QStringList{before});
        } else {
            QVERIFY(!dialled.isEmpty() && dialled != before);
            QCOMPARE(m_nm.profileOf(dialled), profiles.value(QStringLiteral("Mobile")));
            QCOMPARE(m_nm.activeConnections(), (QStringList{before, dialled}));
        }

        dialUp().hangUp();
        QCOMPARE(dialUp().lastApiResult(), 0);
        QCOMPARE(m_nm.activeConnections(), QStringList{before});
        QCOMPARE(m_nm.callLog().contains(QLatin1String("DeactivateConnection")), !used);
    }

    void aProfileFoundUpGoesDownOnlyWhenThisProgramBroughtItUp_data()
    {
        QTest::addColumn<QString>("before"); // how the profile came to be up
        QTest::addColumn<bool>("takenDown");

        QTest::newRow("dialled by a run that ended without hanging up") << QStringLiteral("crash") << true;
        QTest::newRow("dialled by a run that ended without hanging up, its marker since damaged")
            << QStringLiteral("crash, marker damaged") << false;
        QTest::newRow("brought up by the user") << QStringLiteral("user") << false;
        // The mock, like NetworkManager after a restart, hands the same path out again.
        QTest::newRow("brought up by the user after the program hung up its own")
            << QStringLiteral("user after hang-up") << false;
        QTest::newRow("brought up by the user after a crash and a restart of NetworkManager")
            << QStringLiteral("user after restart") << false;
    }

    // A crash leaves the dial-up connection up; the next run takes it down
    // after its check, as it would have. Whatever the user brought up stays.
    void aProfileFoundUpGoesDownOnlyWhenThisProgramBroughtItUp()
    {
        QFETCH(QString, before);
        QFETCH(bool, takenDown);
        const QString uuid = QStringLiteral("6a1c3f0e-8d2b-4c55-9e0a-2f7b9d41c8e3");
        QString mobile = m_nm.addConnection(QStringLiteral("Mobile"), QStringLiteral("gsm"), {}, uuid);
        const QString marker = DialMarker::defaultPath();
        QCOMPARE(marker, SettingsStore::folderPath() + QStringLiteral("/Dialled Connection"));

        QString up;
        if (before == QLatin1String("user")) {
            up = m_nm.activate(mobile);
        } else {
            QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QString());
            const QString dialled = dialUp().dialHandle();
            QVERIFY(!dialled.isEmpty());
            QCOMPARE(QFileInfo(marker).permissions(),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
            if (before == QLatin1String("user after hang-up")) {
                dialUp().hangUp();
                QVERIFY(!QFileInfo::exists(marker));
                up = m_nm.activate(mobile);
            } else {
                // Gone without hanging up, as in a crash.
                m_dialUp.reset();
                up = dialled;
                if (before == QLatin1String("crash, marker damaged")) {
                    QFile file(marker);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                    file.write("profile Mobile\nactive\n");
                }
                if (before == QLatin1String("user after restart")) {
                    m_nm.stopNetworkManager();
                    QVERIFY2(m_nm.startNetworkManager(), qPrintable(m_nm.error()));
                    QVERIFY2(m_nm.reset(), qPrintable(m_nm.error()));
                    QVERIFY(!m_nm.addDevice().isEmpty());
                    mobile = m_nm.addConnection(QStringLiteral("Mobile"), QStringLiteral("gsm"), {}, uuid);
                    up = m_nm.activate(mobile);
                    QCOMPARE(up, dialled);
                }
            }
        }
        QVERIFY(!up.isEmpty());
        QCOMPARE(m_nm.activeConnections(), QStringList{up});

        // The next run.
        m_dialUp = std::make_unique<NetworkManagerDialUp>(m_timings, m_nm.bus());
        const qsizetype activations = m_nm.callLog().count(QLatin1String("ActivateConnection"));
        LogLines log;
        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QString());
        QCOMPARE(dialUp().dialHandle(), takenDown ? up : QString());
        QVERIFY2(log.text().contains(takenDown ? QLatin1String("still up from an earlier run") : QLatin1String("left up")),
                 qPrintable(log.text()));
        if (before.contains(QLatin1String("damaged")))
            QVERIFY2(log.text().contains(QLatin1String("could not be read")), qPrintable(log.text()));
        dialUp().hangUp();
        QCOMPARE(dialUp().lastApiResult(), 0);

        QCOMPARE(m_nm.callLog().count(QLatin1String("ActivateConnection")), activations);
        QCOMPARE(m_nm.activeConnections(), takenDown ? QStringList() : QStringList{up});
        if (takenDown)
            QVERIFY(!QFileInfo::exists(marker));
    }

    void aMissingEntryIsNotDialled()
    {
        m_nm.addConnection(QStringLiteral("Mobile"));

        QCOMPARE(dialUp().dialConnection(QStringLiteral("Nowhere")), unableToRetrieve);
        QCOMPARE(m_nm.activeConnections(), QStringList());
        QVERIFY(!m_nm.callLog().contains(QLatin1String("ActivateConnection")));
    }

    void failuresGiveTheirTexts_data()
    {
        using Signals = NetworkManagerMock::Signals;
        QTest::addColumn<int>("deviceReason");
        QTest::addColumn<quint32>("activeReason");
        QTest::addColumn<Signals>("when");
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("text");

        // Active connection reason 3: the device disconnected.
        QTest::newRow("modem busy") << 23 << 3u << Signals::AfterAnswer << 676 << "Error 676: Line Busy";
        QTest::newRow("no dial tone") << 24 << 3u << Signals::AfterAnswer << 680 << "Error 680: No Dialtone";
        QTest::newRow("no carrier") << 25 << 3u << Signals::AfterAnswer << 679 << "Error 679: No Carrier";
        QTest::newRow("dial time-out") << 26 << 3u << Signals::AfterAnswer << 678 << "Error 678: No Answer";
        QTest::newRow("modem init failed") << 28 << 3u << Signals::AfterAnswer << 630
                                           << "Error 630: Modem not responding";
        QTest::newRow("modem not found") << 43 << 3u << Signals::AfterAnswer << 630
                                         << "Error 630: Modem not responding";
        QTest::newRow("device lacks secrets") << 7 << 3u << Signals::AfterAnswer << 691
                                              << "Error 691: Authentication Failure";
        QTest::newRow("wrong SIM PIN") << 59 << 3u << Signals::AfterAnswer << 691
                                       << "Error 691: Authentication Failure";
        QTest::newRow("connection lacks secrets") << -1 << 9u << Signals::AfterAnswer << 691
                                                  << "Error 691: Authentication Failure";
        QTest::newRow("login failed") << -1 << 10u << Signals::AfterAnswer << 691
                                      << "Error 691: Authentication Failure";
        QTest::newRow("connect time-out") << -1 << 6u << Signals::AfterAnswer << 638
                                          << "Error 638: Request Timeout";
        QTest::newRow("PPP failed, unmapped") << 14 << 3u << Signals::AfterAnswer << 651
                                              << "Error 651: Unable To Connect";
        QTest::newRow("unmapped device reason, mapped connection reason")
            << 14 << 10u << Signals::AfterAnswer << 691 << "Error 691: Authentication Failure";
        QTest::newRow("user disconnected, unmapped") << -1 << 2u << Signals::AfterAnswer << 651
                                                     << "Error 651: Unable To Connect";
        QTest::newRow("busy, decided before the answer") << 23 << 3u << Signals::BeforeAnswer << 676
                                                         << "Error 676: Line Busy";
        QTest::newRow("login failed before the answer") << -1 << 10u << Signals::BeforeAnswer << 691
                                                        << "Error 691: Authentication Failure";
    }

    void failuresGiveTheirTexts()
    {
        QFETCH(int, deviceReason);
        QFETCH(quint32, activeReason);
        QFETCH(NetworkManagerMock::Signals, when);
        QFETCH(qint32, code);
        QFETCH(QString, text);

        m_nm.addConnection(QStringLiteral("Mobile"));
        m_nm.scriptFailure(deviceReason, activeReason, when);

        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), text);
        QCOMPARE(dialUp().lastApiResult(), code);

        // A failed dial still has a handle, and the hang-up takes it down.
        QVERIFY(!dialUp().dialHandle().isEmpty());
        QCOMPARE(m_nm.activeConnections(), QStringList{dialUp().dialHandle()});
        dialUp().hangUp();
        QCOMPARE(m_nm.activeConnections(), QStringList());
    }

    void onlyTheActivationsDevicesCount_data()
    {
        using Signals = NetworkManagerMock::Signals;
        QTest::addColumn<int>("ownReason"); // the activation's device; none when negative
        QTest::addColumn<quint32>("otherReason");
        QTest::addColumn<quint32>("activeReason");
        QTest::addColumn<Signals>("when");
        QTest::addColumn<QString>("text");

        // The other device fails last, with a reason of its own (23, modem busy).
        QTest::newRow("own no dial tone, then another busy")
            << 24 << 23u << 3u << Signals::AfterAnswer << "Error 680: No Dialtone";
        QTest::newRow("own no dial tone, then another busy, before the answer")
            << 24 << 23u << 3u << Signals::BeforeAnswer << "Error 680: No Dialtone";
        QTest::newRow("only another busy") << -1 << 23u << 3u << Signals::AfterAnswer << "Error 651: Unable To Connect";
        QTest::newRow("only another busy, login failed, before the answer")
            << -1 << 23u << 10u << Signals::BeforeAnswer << "Error 691: Authentication Failure";
    }

    void onlyTheActivationsDevicesCount()
    {
        QFETCH(int, ownReason);
        QFETCH(quint32, otherReason);
        QFETCH(quint32, activeReason);
        QFETCH(NetworkManagerMock::Signals, when);
        QFETCH(QString, text);

        QVERIFY(!m_nm.addDevice(QStringLiteral("ttyUSB1")).isEmpty());
        m_nm.addConnection(QStringLiteral("Mobile"));
        QList<NetworkManagerMock::DeviceFailure> failures;
        if (ownReason >= 0)
            failures.append({0, quint32(ownReason)});
        failures.append({1, otherReason});
        m_nm.scriptFailure(failures, activeReason, when);

        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), text);
        dialUp().hangUp();
        QCOMPARE(m_nm.activeConnections(), QStringList());
    }

    void aRefusalSaysWhy_data()
    {
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("message");
        QTest::newRow("PolicyKit") << QStringLiteral("org.freedesktop.NetworkManager.PermissionDenied")
                                   << QStringLiteral("Not authorized to control networking.");
        QTest::newRow("no device") << QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice")
                                   << QStringLiteral("No suitable device found for this connection "
                                                     "(device ttyUSB0 not available).");
    }

    void aRefusalSaysWhy()
    {
        QFETCH(QString, errorName);
        QFETCH(QString, message);
        const QString password = QStringLiteral("S3cret-Pass");
        m_nm.addConnection(QStringLiteral("Mobile"), QStringLiteral("gsm"),
                           {{QStringLiteral("username"), QStringLiteral("quen")}, {QStringLiteral("password"), password}});
        m_nm.scriptRefusal(errorName, message);

        LogLines log;
        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")),
                 QStringLiteral("Error 651: Unable To Connect\r\nNetworkManager refused to bring up \"Mobile\": ")
                     + message + QStringLiteral(" (") + errorName + QLatin1Char(')'));
        QCOMPARE(dialUp().lastApiResult(), 651);
        QCOMPARE(dialUp().dialHandle(), QString());

        const QStringList lines = log.copy();
        const bool named = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
            return line.contains(errorName) && line.contains(message);
        });
        QVERIFY2(named, qPrintable(log.text()));
        QVERIFY(!log.text().contains(password));

        dialUp().hangUp();
        QCOMPARE(m_nm.activeConnections(), QStringList());
    }

    void anActivationWithoutOutcomeEndsAtTheLimit()
    {
        m_nm.addConnection(QStringLiteral("Mobile"));
        m_nm.scriptNoOutcome();
        m_timings.dialActivation = 500ms;

        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QStringLiteral("Error 638: Request Timeout"));
        QCOMPARE(dialUp().lastApiResult(), 638);
        // The hang-up takes the activation down; on a machine too busy for the
        // mock to answer within the limit, the dial-up layer does it itself.
        dialUp().hangUp();
        QTRY_COMPARE(m_nm.activeConnections(), QStringList());
    }

    void anAnswerAfterTheLimitIsTakenDown()
    {
        m_nm.addConnection(QStringLiteral("Mobile"));
        m_nm.scriptLateAnswer(800ms);
        m_timings.dialActivation = 200ms;

        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QStringLiteral("Error 638: Request Timeout"));
        // Nothing to hang up yet: the connection comes only after the dial gave up ...
        QCOMPARE(dialUp().dialHandle(), QString());
        dialUp().hangUp();
        QCOMPARE(dialUp().lastApiResult(), 6);
        // ... and is then taken down by the dial-up layer itself.
        QTRY_VERIFY_WITH_TIMEOUT(m_nm.callLog().contains(QLatin1String("DeactivateConnection")), 10000);
        QCOMPARE(m_nm.activeConnections(), QStringList());
    }

    void dialBlocksEvents()
    {
        m_nm.addConnection(QStringLiteral("Mobile"));
        m_nm.scriptDelayedSuccess(200ms);

        bool ticked = false;
        bool posted = false;
        QTimer tick;
        tick.setSingleShot(true);
        connect(&tick, &QTimer::timeout, this, [&ticked] { ticked = true; });
        tick.start(0);
        QMetaObject::invokeMethod(this, [&posted] { posted = true; }, Qt::QueuedConnection);

        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QString());
        QVERIFY(!ticked);
        QVERIFY(!posted);
        QTRY_VERIFY(ticked && posted);
        dialUp().hangUp();
    }

    void secretsStayWithNetworkManager()
    {
        const QString password = QStringLiteral("S3cret-Pass");
        m_nm.addConnection(QStringLiteral("Mobile"), QStringLiteral("gsm"),
                           {{QStringLiteral("username"), QStringLiteral("quen")}, {QStringLiteral("password"), password}});

        LogLines log;
        QStringList entries;
        QCOMPARE(dialUp().enumConnections(entries), 0);
        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QString());
        dialUp().hangUp();

        QVERIFY(log.text().contains(QLatin1String("Dialling")));
        QVERIFY(!log.text().contains(password));
        QVERIFY(!m_nm.callLog().contains(QLatin1String("GetSecrets")));
    }

    void aHandleIsHungUpOnlyOnce()
    {
        m_nm.addConnection(QStringLiteral("Mobile"));
        const QString office = m_nm.addConnection(QStringLiteral("Office"));
        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), QString());
        const QString handle = dialUp().dialHandle();
        dialUp().hangUp();

        // Another program's connection now has the path the dial had.
        QCOMPARE(m_nm.activate(office), handle);

        QCOMPARE(dialUp().dialConnection(QStringLiteral("Gone")), unableToRetrieve);
        dialUp().hangUp();
        QCOMPARE(dialUp().lastApiResult(), 6);
        QCOMPARE(m_nm.activeConnections(), QStringList{handle});
    }

    void withoutNetworkManager()
    {
        m_nm.addConnection(QStringLiteral("Mobile"));
        m_nm.stopNetworkManager();
        const auto restart = qScopeGuard([this] { QVERIFY(m_nm.startNetworkManager()); });

        QStringList entries{QStringLiteral("left over")};
        QVERIFY(dialUp().enumConnections(entries) != 0);
        QCOMPARE(entries, QStringList());
        QVERIFY(dialUp().getDialParams(QStringLiteral("Mobile")) != 0);
        QCOMPARE(dialUp().dialConnection(QStringLiteral("Mobile")), unableToRetrieve);
        dialUp().hangUp();
        QCOMPARE(dialUp().lastApiResult(), 6);
    }

    void errorTexts_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("text");
        const QList<std::pair<qint32, const char *>> table = {
            {601, "Invalid Port Handle"},
            {602, "Port Already Open"},
            {606, "Port Not Connected"},
            {615, "Port Not Found"},
            {621, "Cannot Open Phonebook"},
            {622, "Cannot Load Phonebook"},
            {623, "Cannot Find Phonebook Entry"},
            {625, "Corrupt Phonebook"},
            {629, "Remote Disconnection"},
            {630, "Modem not responding"},
            {633, "Port Not Available"},
            {636, "Wrong Device Attached"},
            {638, "Request Timeout"},
            {646, "Restricted Logon Hours"},
            {647, "Acct Disabled"},
            {648, "Password Expired"},
            {649, "No Dialin Permission"},
            {660, "No Response"},
            {665, "Port Not Configured"},
            {666, "Device Not Ready"},
            {676, "Line Busy"},
            {677, "Voice Answer"},
            {678, "No Answer"},
            {679, "No Carrier"},
            {680, "No Dialtone"},
            {691, "Authentication Failure"},
            {708, "Acctount Expired"},
            {739, "Cannot Use Logon Credentials"},
            {743, "Remote Requires Encryption"},
            // Not in the table
            {603, "Unable To Connect"},
            {651, "Unable To Connect"},
            {0, "Unable To Connect"},
            {-1, "Unable To Connect"},
        };
        for (const auto &[code, text] : table) {
            QTest::addRow("%d", code) << code
                                      << QStringLiteral("Error %1: %2").arg(code).arg(QLatin1String(text));
        }
    }

    void errorTexts()
    {
        QFETCH(qint32, code);
        QFETCH(QString, text);
        QCOMPARE(NetworkManagerDialUp::rasErrorText(code), text);
    }
};

QTEST_GUILESS_MAIN(tst_NetworkManagerDialUp)
#include "tst_NetworkManagerDialUp.moc"
