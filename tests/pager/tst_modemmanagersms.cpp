// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogLines.h"
#include "ModemManagerMock.h"
#include "ModemManagerSms.h"
#include "SimPinGuard.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

using namespace std::chrono_literals;
using Kind = ModemManagerSmsOutcome::Kind;

Q_DECLARE_METATYPE(Kind)

namespace {

const QString imei = QStringLiteral("861234560000017");
const QString number = QStringLiteral("+4917012345678");
const QString modemPrefix = QStringLiteral("/org/freedesktop/ModemManager1/Modem/");

QVariantMap quectel(const QString &equipmentId = imei)
{
    return {{QStringLiteral("Manufacturer"), QStringLiteral("Quectel")},
            {QStringLiteral("Model"), QStringLiteral("EC25")},
            {QStringLiteral("PrimaryPort"), QStringLiteral("ttyUSB2")},
            {QStringLiteral("EquipmentIdentifier"), equipmentId}};
}

QString created(const QString &modem, const QString &text)
{
    return QStringLiteral("Create %1 {number='%2', text='%3'}").arg(modem, number, text);
}

} // namespace

class tst_ModemManagerSms final : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void stopModemManagerAtSend(const QString &method, const QVariantList &)
    {
        if (method == QLatin1String("Send"))
            m_mm.stopModemManager();
    }

private:
    ModemManagerMock m_mm;
    // Far above what the mock needs, far below the real limits.
    ModemManagerSmsLimits m_limits{5s, 5s};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
    }

    void init() { QVERIFY2(m_mm.reset(), qPrintable(m_mm.error())); }

    void listsTheModems_data()
    {
        QTest::addColumn<QList<QVariantMap>>("added");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("equipmentIds");
        QTest::addColumn<QList<bool>>("messaging");

        QTest::newRow("none") << QList<QVariantMap>{} << QStringList{} << QStringList{} << QList<bool>{};
        QVariantMap huawei{{QStringLiteral("Manufacturer"), QStringLiteral("huawei")},
                           {QStringLiteral("Model"), QStringLiteral("huawei E3372")},
                           {QStringLiteral("PrimaryPort"), QStringLiteral("ttyUSB0")},
                           {QStringLiteral("EquipmentIdentifier"), QStringLiteral("355555000000123")},
                           {QStringLiteral("State"), 2}};
        QTest::newRow("two, one locked")
            << QList<QVariantMap>{quectel(), huawei}
            << QStringList{QStringLiteral("Quectel EC25 (ttyUSB2)"), QStringLiteral("huawei E3372 (ttyUSB0)")}
            << QStringList{imei, QStringLiteral("355555000000123")} << QList<bool>{true, false};
    }

    void listsTheModems()
    {
        QFETCH(QList<QVariantMap>, added);
        QFETCH(QStringList, names);
        QFETCH(QStringList, equipmentIds);
        QFETCH(QList<bool>, messaging);
        QStringList paths;
        for (const QVariantMap &properties : added)
            paths.append(m_mm.addModem(properties));

        ModemManagerSms sms(m_mm.bus(), m_limits);
        const ModemManagerListing listing = sms.modems();
        QCOMPARE(listing.kind, ModemManagerListing::Kind::Listed);
        QStringList gotPaths, gotNames, gotIds;
        QList<bool> gotMessaging;
        for (const ModemManagerModem &modem : listing.modems) {
            gotPaths.append(modem.path);
            gotNames.append(modem.name());
            gotIds.append(modem.equipmentId);
            gotMessaging.append(modem.messaging);
            QCOMPARE(modem.ports, QStringList{modem.primaryPort});
        }
        QCOMPARE(gotPaths, paths);
        QCOMPARE(gotNames, names);
        QCOMPARE(gotIds, equipmentIds);
        QCOMPARE(gotMessaging, messaging);
    }

    // The modem is named the way settings keep it, or by the path a listing
    // gave; the text goes out as given, ModemManager splitting a long one.
    void sendsOneText_data()
    {
        QTest::addColumn<bool>("byPath");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ModemManagerMock::Send>("how");
        QTest::newRow("by equipment id") << false << QStringLiteral("Mail from boss@example.org: Server down")
                                         << ModemManagerMock::Send::Sent;
        QTest::newRow("by object path") << true << QStringLiteral("Server down") << ModemManagerMock::Send::Sent;
        QTest::newRow("long, not in GSM's alphabet")
            << false << QStringLiteral("Grüße – ") + QString(300, QLatin1Char('x')) << ModemManagerMock::Send::Sent;
        QTest::newRow("sent after Send answered") << false << QStringLiteral("Later") << ModemManagerMock::Send::Later;
        QTest::newRow("sent before Send answered, unannounced")
            << false << QStringLiteral("Silent") << ModemManagerMock::Send::Silent;
    }

    void sendsOneText()
    {
        QFETCH(bool, byPath);
        QFETCH(QString, text);
        QFETCH(ModemManagerMock::Send, how);
        m_mm.addModem({{QStringLiteral("EquipmentIdentifier"), QStringLiteral("869999990000001")}});
        const QString modem = m_mm.addModem(quectel());
        QVERIFY(m_mm.scriptSend(how, {}, {}, 200ms));

        LogLines log("korvelle.pager");
        ModemManagerSms sms(m_mm.bus(), m_limits);
        const ModemManagerSmsOutcome outcome = sms.send(byPath ? modem : imei, number, text);

        QCOMPARE(outcome.kind, Kind::Sent);
        QVERIFY(outcome.errorName.isEmpty());
        QCOMPARE(m_mm.history(), (QStringList{created(modem, text), QStringLiteral("Send /org/freedesktop/ModemManager1/SMS/0"),
                                              QStringLiteral("Delete %1 /org/freedesktop/ModemManager1/SMS/0").arg(modem)}));
        QCOMPARE(m_mm.storedMessages(modem), QStringList());
        QCOMPARE(log.at({QtInfoMsg}), QStringList{QStringLiteral("Text sent through the modem Quectel EC25 (ttyUSB2)")});
    }

    void sendFailsWithTheModemsError_data()
    {
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("errorMessage");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<QString>("summary");

        QTest::newRow("the network did not answer")
            << QStringLiteral("org.freedesktop.ModemManager1.Error.Message.NetworkTimeout")
            << QStringLiteral("Network timeout") << QStringLiteral("The mobile network did not answer the modem in time.")
            << true << QStringLiteral("text not sent: Message.NetworkTimeout");
        QTest::newRow("no message centre on the SIM")
            << QStringLiteral("org.freedesktop.ModemManager1.Error.Message.SmscAddressUnknown")
            << QStringLiteral("SMSC address unknown")
            << QStringLiteral("The SIM card holds no number of its message centre (SMSC), so the modem cannot send "
                              "the text. Your mobile provider can tell you the message centre's number.")
            << true << QStringLiteral("text not sent: Message.SmscAddressUnknown");
        QTest::newRow("no network, from the equipment")
            << QStringLiteral("org.freedesktop.ModemManager1.Error.MobileEquipment.NoNetwork")
            << QStringLiteral("No network service")
            << QStringLiteral("The modem has no mobile network to send the text through.") << true
            << QStringLiteral("text not sent: MobileEquipment.NoNetwork");
        QTest::newRow("not this user's to send")
            << QStringLiteral("org.freedesktop.ModemManager1.Error.Core.Unauthorized")
            << QStringLiteral("PolicyKit authorization failed")
            << QStringLiteral("The system does not allow this user to send texts through ModemManager.") << true
            << QStringLiteral("text not sent: Core.Unauthorized");
        QTest::newRow("an error this program does not know")
            << QStringLiteral("org.example.Strange") << QStringLiteral("Something odd happened")
            << QStringLiteral("The modem could not send the text: Something odd happened") << true
            << QStringLiteral("text not sent: org.example.Strange");
    }

    void sendFailsWithTheModemsError()
    {
        QFETCH(QString, errorName);
        QFETCH(QString, errorMessage);
        QFETCH(QString, description);
        QFETCH(bool, transient);
        QFETCH(QString, summary);
        const QString modem = m_mm.addModem(quectel());
        QVERIFY(m_mm.scriptSend(ModemManagerMock::Send::Fail, errorName, errorMessage));

        ModemManagerSms sms(m_mm.bus(), m_limits);
        const ModemManagerSmsOutcome outcome = sms.send(imei, number, QStringLiteral("Server down"));

        QCOMPARE(outcome.kind, Kind::SendFailed);
        QCOMPARE(outcome.errorName, errorName);
        QCOMPARE(outcome.errorMessage, errorMessage);
        QCOMPARE(outcome.description, description);
        QCOMPARE(outcome.transient, transient);
        QCOMPARE(outcome.summary(), summary);
        QCOMPARE(m_mm.history().value(2), QStringLiteral("Delete %1 /org/freedesktop/ModemManager1/SMS/0").arg(modem));
        QCOMPARE(m_mm.storedMessages(modem), QStringList());
    }

    void createRefused()
    {
        const QString modem = m_mm.addModem(quectel());
        QVERIFY(m_mm.scriptCreateRefusal(modem, QStringLiteral("org.freedesktop.ModemManager1.Error.Core.InvalidArgs"),
                                         QStringLiteral("Invalid number")));

        ModemManagerSms sms(m_mm.bus(), m_limits);
        const ModemManagerSmsOutcome outcome = sms.send(imei, QStringLiteral("#31#"), QStringLiteral("Server down"));

        QCOMPARE(outcome.kind, Kind::Refused);
        QCOMPARE(outcome.errorName, QStringLiteral("org.freedesktop.ModemManager1.Error.Core.InvalidArgs"));
        QCOMPARE(outcome.description, QStringLiteral("ModemManager does not accept the number or the text."));
        QVERIFY(outcome.transient);
        QCOMPARE(outcome.summary(), QStringLiteral("text refused: Core.InvalidArgs"));
        QCOMPARE(m_mm.history(), QStringList());
        QCOMPARE(m_mm.storedMessages(modem), QStringList());
    }

    void textStuckInSendingEndsAtTheLimit()
    {
        const QString modem = m_mm.addModem(quectel());
        QVERIFY(m_mm.scriptSend(ModemManagerMock::Send::Stuck));
        ModemManagerSms sms(m_mm.bus(), {5s, 400ms});

        QElapsedTimer clock;
        clock.start();
        const ModemManagerSmsOutcome outcome = sms.send(imei, number, QStringLiteral("Server down"));
        const qint64 took = clock.elapsed();

        QCOMPARE(outcome.kind, Kind::TimedOut);
        QVERIFY(outcome.transient);
        QCOMPARE(outcome.description,
                 QStringLiteral("The modem Quectel EC25 (ttyUSB2) did not report the text as sent within 1 second."));
        QVERIFY2(took >= 400 && took < 3000, qPrintable(QString::number(took)));
        QCOMPARE(m_mm.storedMessages(modem), QStringList());
    }

    void modemThatCannotSendIsNotAsked_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("transient");
        QTest::newRow("SIM locked") << 2
                                    << QStringLiteral("The SIM card of the modem Quectel EC25 (ttyUSB2) is locked: it "
                                                      "needs its PIN before the modem can send texts.")
                                    << true;
        QTest::newRow("switched off") << 3 << QStringLiteral("The modem Quectel EC25 (ttyUSB2) is switched off.")
                                      << true;
    }

    void modemThatCannotSendIsNotAsked()
    {
        QFETCH(int, state);
        QFETCH(QString, description);
        QFETCH(bool, transient);
        QVariantMap properties = quectel();
        properties[QStringLiteral("State")] = state;
        m_mm.addModem(properties);

        ModemManagerSms sms(m_mm.bus(), m_limits);
        const ModemManagerSmsOutcome outcome = sms.send(imei, number, QStringLiteral("Server down"));

        QCOMPARE(outcome.kind, Kind::ModemNotReady);
        QCOMPARE(outcome.description, description);
        QCOMPARE(outcome.transient, transient);
        QCOMPARE(m_mm.history(), QStringList());
    }

    // A modem whose SIM waits for its PIN is unlocked with the PIN on the
    // Modem tab (SendPin), when ModemManager tells of more than one try left;
    // the last try is left to the user, and a blocked card is not asked.
    void lockedModemUnlockedWithThePin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<uint>("retries");
        QTest::addColumn<int>("pinsSent");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("description"); // empty: sent

        const QString modem = QStringLiteral("Quectel EC25 (ttyUSB2)");
        QTest::newRow("the right PIN, three tries: unlocked, sent") << QStringLiteral("2468") << 3u << 1 << Kind::Sent
                                                                    << QString();
        QTest::newRow("the right PIN, two tries: unlocked, sent") << QStringLiteral("2468") << 2u << 1 << Kind::Sent
                                                                  << QString();
        QTest::newRow("one try left: left to the user")
            << QStringLiteral("2468") << 1u << 0 << Kind::PinNotEntered
            << ModemManagerSmsOutcome::pinLeftToTheUser(modem).description;
        QTest::newRow("a wrong PIN: refused by the card")
            << QStringLiteral("1357") << 3u << 1 << Kind::PinRefused
            << QStringLiteral("The SIM card of the modem Quectel EC25 (ttyUSB2) refused the PIN "
                              "(MobileEquipment.IncorrectPassword). Please check the SIM PIN on the Modem tab. The "
                              "program does not try it again by itself: after a few wrong PINs the card is blocked.");
        QTest::newRow("no PIN set: not unlocked")
            << QString() << 3u << 0 << Kind::ModemNotReady
            << QStringLiteral("The SIM card of the modem Quectel EC25 (ttyUSB2) is locked: it needs its PIN before "
                              "the modem can send texts.");
        QTest::newRow("blocked, it asks for its PUK")
            << QStringLiteral("2468") << 0u << 0 << Kind::ModemNotReady
            << QStringLiteral("The SIM card of the modem Quectel EC25 (ttyUSB2) is blocked: it asks for its PUK. "
                              "Please unblock it with the PUK from your network operator, in a phone.");
    }

    void lockedModemUnlockedWithThePin()
    {
        QFETCH(QString, pin);
        QFETCH(uint, retries);
        QFETCH(int, pinsSent);
        QFETCH(Kind, kind);
        QFETCH(QString, description);
        QVariantMap properties = quectel();
        properties[QStringLiteral("State")] = 2;
        const QString modem = m_mm.addModem(properties);
        QVERIFY(!m_mm.lockSim(modem, QStringLiteral("2468"), retries).isEmpty());

        ModemManagerSms sms(m_mm.bus(), m_limits);
        const ModemManagerSmsOutcome outcome = sms.send(imei, number, QStringLiteral("Server down"), {}, pin);

        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.description, description);
        // Without a PIN of ours the user may unlock the card through
        // ModemManager at any time: the page is tried again, not held.
        QCOMPARE(outcome.transient, pin.isEmpty());
        const QStringList history = m_mm.history();
        QCOMPARE(history.filter(QStringLiteral("SendPin ")).size(), pinsSent);
        QCOMPARE(history.filter(QStringLiteral("Send /")).size(), kind == Kind::Sent ? 1 : 0);
    }

    // A PIN the card refused is not sent again to that modem, by this sender
    // or another over the same guard, until it is another PIN; the card keeps
    // its tries.
    void refusedPinNotSentAgain()
    {
        QVariantMap properties = quectel();
        properties[QStringLiteral("State")] = 2;
        const QString modem = m_mm.addModem(properties);
        m_mm.lockSim(modem, QStringLiteral("2468"));
        SimPinGuard guard;
        LogLines log("korvelle.pager");
        const auto pinsSent = [this] { return m_mm.history().filter(QStringLiteral("SendPin ")).size(); };
        {
            ModemManagerSms sms(m_mm.bus(), m_limits, &guard);
            QCOMPARE(sms.send(imei, number, QStringLiteral("Down"), {}, QStringLiteral("1357")).kind, Kind::PinRefused);
            const ModemManagerSmsOutcome again = sms.send(imei, number, QStringLiteral("Down"), {}, QStringLiteral("1357"));
            QCOMPARE(again.kind, Kind::PinNotEntered);
            QCOMPARE(again.description,
                     ModemManagerSmsOutcome::pinRefusedBefore(QStringLiteral("Quectel EC25 (ttyUSB2)")).description);
            QVERIFY(!again.transient);
        }
        ModemManagerSms another(m_mm.bus(), m_limits, &guard);
        QCOMPARE(another.send(imei, number, QStringLiteral("Down"), {}, QStringLiteral("1357")).kind,
                 Kind::PinNotEntered);
        QCOMPARE(pinsSent(), 1);
        const ModemManagerListing listing = another.modems();
        QCOMPARE(listing.modems.value(0).unlockRetries.value(2), 2u);

        QVERIFY(another.send(imei, number, QStringLiteral("Down"), {}, QStringLiteral("2468")).sent());
        QCOMPARE(pinsSent(), 2);
        for (const QString &line : log.everything)
            QVERIFY2(!line.contains(QLatin1String("1357")) && !line.contains(QLatin1String("2468")), qPrintable(line));
    }

    void modemGone_data()
    {
        QTest::addColumn<bool>("whileSending");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("before the page")
            << false << Kind::NoSuchModem
            << QStringLiteral("The modem chosen to send texts (861234560000017) is not plugged in, or ModemManager "
                              "does not know it.");
        QTest::newRow("while sending")
            << true << Kind::ModemGone
            << QStringLiteral("The modem Quectel EC25 (ttyUSB2) went away before the text was sent.");
    }

    void modemGone()
    {
        QFETCH(bool, whileSending);
        QFETCH(Kind, kind);
        QFETCH(QString, description);
        const QString modem = m_mm.addModem(quectel());
        if (whileSending)
            QVERIFY(m_mm.scriptSend(ModemManagerMock::Send::Vanish));
        else
            QVERIFY(m_mm.removeModem(modem));

        ModemManagerSms sms(m_mm.bus(), m_limits);
        QElapsedTimer clock;
        clock.start();
        const ModemManagerSmsOutcome outcome = sms.send(imei, number, QStringLiteral("Server down"));

        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.description, description);
        QVERIFY(outcome.transient);
        QVERIFY2(clock.elapsed() < 2000, "noticed at once, not at the limit");
        // Nothing is left to delete once the modem has gone.
        QCOMPARE(m_mm.history().filter(QStringLiteral("Delete")), QStringList());
    }

    void modemManagerStopsWhileSending()
    {
        m_mm.addModem(quectel());
        QVERIFY(m_mm.scriptSend(ModemManagerMock::Send::Stuck));
        const auto restart = qScopeGuard([this] { QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error())); });
        ModemManagerSms sms(m_mm.bus(), m_limits);
        // Stopped once the text is on its way: as its Send arrives.
        QVERIFY(m_mm.bus().connect(QStringLiteral("org.freedesktop.ModemManager1"), QString(),
                                   QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("MethodCalled"), this,
                                   SLOT(stopModemManagerAtSend(QString,QVariantList))));
        const auto unsubscribe = qScopeGuard([this] {
            m_mm.bus().disconnect(QStringLiteral("org.freedesktop.ModemManager1"), QString(),
                                  QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("MethodCalled"), this,
                                  SLOT(stopModemManagerAtSend(QString,QVariantList)));
        });

        QElapsedTimer clock;
        clock.start();
        const ModemManagerSmsOutcome outcome = sms.send(imei, number, QStringLiteral("Server down"));

        QCOMPARE(outcome.kind, Kind::ModemGone);
        QCOMPARE(outcome.description, QStringLiteral("ModemManager stopped before the text was sent."));
        QVERIFY(outcome.transient);
        QVERIFY2(clock.elapsed() < 4000, "noticed at once, not at the limit");
    }

    void noModemManager_data()
    {
        QTest::addColumn<bool>("busReachable");
        QTest::newRow("not running") << true;
        QTest::newRow("no system bus") << false;
    }

    void noModemManager()
    {
        QFETCH(bool, busReachable);
        m_mm.stopModemManager();
        const auto restart = qScopeGuard([this] {
            QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
            QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
        });
        const QDBusConnection bus = busReachable
            ? m_mm.bus()
            : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/korvelle-no-bus"),
                                            QStringLiteral("no-bus"));
        ModemManagerSms sms(bus, m_limits);

        QElapsedTimer clock;
        clock.start();
        const ModemManagerListing listing = sms.modems();
        const ModemManagerSmsOutcome outcome = sms.send(imei, number, QStringLiteral("Server down"));

        QCOMPARE(listing.kind, ModemManagerListing::Kind::NoModemManager);
        QCOMPARE(listing.description, busReachable
                                          ? QStringLiteral("ModemManager is not running on this computer.")
                                          : QStringLiteral("The system message bus cannot be reached, so "
                                                           "ModemManager cannot be asked."));
        QCOMPARE(outcome.kind, Kind::NoModemManager);
        QCOMPARE(outcome.description, listing.description + QStringLiteral(" The text cannot be sent."));
        QVERIFY(outcome.transient);
        QVERIFY2(clock.elapsed() < 2000, "a clear outcome at once, not a hang");
    }
};

QTEST_GUILESS_MAIN(tst_ModemManagerSms)
#include "tst_modemmanagersms.moc"
