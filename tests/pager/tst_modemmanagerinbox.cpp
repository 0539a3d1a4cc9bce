// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// Received texts through ModemManager, against our ModemManager template
// for python3-dbusmock on a private bus.

#include "LogLines.h"
#include "ModemManagerInbox.h"
#include "ModemManagerMock.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimeZone>
#include <QtTest>

using namespace std::chrono_literals;
using Kind = ModemManagerTexts::Kind;

Q_DECLARE_METATYPE(ModemManagerTexts::Kind)

namespace {

const QString imei = QStringLiteral("861234560000017");
const QString messaging = QStringLiteral("org.freedesktop.ModemManager1.Modem.Messaging");

QVariantMap quectel(int state = 8)
{
    return {{QStringLiteral("Manufacturer"), QStringLiteral("Quectel")},
            {QStringLiteral("Model"), QStringLiteral("EC25")},
            {QStringLiteral("EquipmentIdentifier"), imei},
            {QStringLiteral("State"), state}};
}

} // namespace

class tst_ModemManagerInbox final : public QObject
{
    Q_OBJECT

private:
    ModemManagerMock m_mm;
    ModemManagerSmsLimits m_limits{5s, 5s};

    // A text the program itself would create to send: stored, not received.
    QString createOutgoing(const QString &modem)
    {
        QDBusMessage create = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ModemManager1"), modem,
                                                             messaging, QStringLiteral("Create"));
        create << QVariantMap{{QStringLiteral("number"), QStringLiteral("+4917000001")},
                              {QStringLiteral("text"), QStringLiteral("page")}};
        const QDBusMessage reply = m_mm.bus().call(create);
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_mm.startBus(), qPrintable(m_mm.error()));
        QVERIFY2(m_mm.startModemManager(), qPrintable(m_mm.error()));
    }
    void init() { QVERIFY2(m_mm.reset(), qPrintable(m_mm.error())); }

    void readsReceivedTextsAndDeletesThem()
    {
        const QString modem = m_mm.addModem(quectel());
        QVERIFY(!modem.isEmpty());
        const QString first = m_mm.addIncomingText(modem, QStringLiteral("+491711234567"), QStringLiteral("1 on it"),
                                                   QStringLiteral("2026-03-04T05:06:07+01:00"));
        const QString second = m_mm.addIncomingText(modem, QStringLiteral("+4930998877"), QStringLiteral("Grüße"),
                                                    QStringLiteral("2026-03-04T05:07:00Z"));
        const QString arriving = m_mm.addIncomingText(modem, QStringLiteral("+4930998877"), QStringLiteral("part"),
                                                      QStringLiteral("2026-03-04T05:08:00Z"), 2);
        const QString outgoing = createOutgoing(modem);
        QVERIFY(!first.isEmpty() && !second.isEmpty() && !arriving.isEmpty() && !outgoing.isEmpty());

        LogLines log("korvelle.pager.modemmanager");
        ModemManagerInbox inbox(m_mm.bus(), m_limits);
        const ModemManagerTexts texts = inbox.readAll(imei);
        QVERIFY2(texts.read(), qPrintable(texts.description));
        QCOMPARE(texts.texts.size(), 2);
        QCOMPARE(texts.texts.at(0).path, first);
        QCOMPARE(texts.texts.at(0).number, QStringLiteral("+491711234567"));
        QCOMPARE(texts.texts.at(0).text, QStringLiteral("1 on it"));
        QCOMPARE(texts.texts.at(0).time, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone(3600)));
        QCOMPARE(texts.texts.at(1).text, QStringLiteral("Grüße"));
        QCOMPARE(texts.texts.at(1).time, QDateTime(QDate(2026, 3, 4), QTime(5, 7), QTimeZone::utc()));
        QVERIFY(texts.texts.at(0).deleted && texts.texts.at(1).deleted);
        QCOMPARE(m_mm.storedMessages(modem), (QStringList{arriving, outgoing}));
        QVERIFY(m_mm.history().contains(QStringLiteral("Delete %1 %2").arg(modem, first)));
        const QString logged = log.text();
        QVERIFY2(logged.contains(QLatin1String("A text from ...4567 of 7 characters read and deleted")), qPrintable(logged));
        QVERIFY2(logged.contains(QLatin1String("(1 still arriving)")), qPrintable(logged));
        QVERIFY(!logged.contains(QLatin1String("on it")) && !logged.contains(QLatin1String("491711234567")));

        // Once ModemManager has all its parts, the next reading takes it.
        QVERIFY(m_mm.setSmsState(arriving, 3));
        const ModemManagerTexts later = inbox.readAll(modem);
        QCOMPARE(later.texts.size(), 1);
        QCOMPARE(later.texts.constFirst().path, arriving);
        QCOMPARE(m_mm.storedMessages(modem), QStringList{outgoing});
    }

    void hearsOfReceivedTextsOnly()
    {
        const QString modem = m_mm.addModem(quectel());
        ModemManagerInbox inbox(m_mm.bus(), m_limits);
        QVERIFY(inbox.follow(imei));
        QCOMPARE(inbox.followedModem(), modem);
        QSignalSpy added(&inbox, &ModemManagerInbox::textAdded);
        QVERIFY(!createOutgoing(modem).isEmpty()); // announced with received false
        const QString reply = m_mm.addIncomingText(modem, QStringLiteral("+491711234567"), QStringLiteral("1"),
                                                   QStringLiteral("2026-03-04T05:06:07+01:00"));
        QVERIFY(added.wait(5000));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.constFirst().constFirst().toString(), reply);

        // Read from where the signal is heard, as a caller would.
        ModemManagerTexts read;
        connect(&inbox, &ModemManagerInbox::textAdded, this, [&] { read = inbox.readAll(imei); });
        m_mm.addIncomingText(modem, QStringLiteral("+491711234567"), QStringLiteral("2"), {});
        QTRY_COMPARE_WITH_TIMEOUT(read.texts.size(), 2, 5000);
        QVERIFY(!read.texts.at(1).time.isValid());

        // Stopped, it hears nothing more, while another one still does.
        inbox.stopFollowing();
        ModemManagerInbox other(m_mm.bus(), m_limits);
        QVERIFY(other.follow(modem));
        QSignalSpy heard(&other, &ModemManagerInbox::textAdded);
        m_mm.addIncomingText(modem, QStringLiteral("+491711234567"), QStringLiteral("3"), {});
        QVERIFY(heard.wait(5000));
        QCOMPARE(added.size(), 2);
    }

    void noModemToReadFrom_data()
    {
        QTest::addColumn<int>("state"); // 0: no modem at all
        QTest::addColumn<Kind>("kind");
        QTest::newRow("not plugged in") << 0 << Kind::NoSuchModem;
        QTest::newRow("locked: no messaging") << 2 << Kind::ModemNotReady;
    }
    void noModemToReadFrom()
    {
        QFETCH(int, state);
        QFETCH(Kind, kind);
        if (state != 0)
            QVERIFY(!m_mm.addModem(quectel(state)).isEmpty());
        ModemManagerInbox inbox(m_mm.bus(), m_limits);
        QCOMPARE(inbox.readAll(imei).kind, kind);
        QVERIFY(!inbox.follow(imei));
    }
};

QTEST_GUILESS_MAIN(tst_ModemManagerInbox)
#include "tst_modemmanagerinbox.moc"
