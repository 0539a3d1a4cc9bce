// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The file of the SIM PINs a card refused, as a later run reads it: what it
// wrote holds; what is damaged or none of its own costs each PIN at most
// one more try, never a crash or a refusal of a PIN nobody refused.

#include "LogLines.h"
#include "SafeFile.h"
#include "SimPinGuard.h"
#include "TestHome.h"

#include <QFile>
#include <QtTest>

namespace {

const QString kModem = QStringLiteral("/dev/ttyUSB2");
const QString kPin = QStringLiteral("739146");

QByteArray fileText()
{
    QFile file(SimPinGuard::defaultPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_SimPinGuard final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterRunReadsIt_data()
    {
        QTest::addColumn<QByteArray>("append"); // after what the first run wrote
        QTest::addColumn<QByteArray>("replace"); // what is cut out of it
        QTest::addColumn<bool>("held");

        QTest::newRow("as written") << QByteArray() << QByteArray() << true;
        QTest::newRow("a line of another program's") << QByteArray("colour blue\n") << QByteArray() << true;
        QTest::newRow("a line cut short by a crash of an editor") << QByteArray("refused 12ab") << QByteArray() << true;
        QTest::newRow("no salt: nothing can be told") << QByteArray() << QByteArray("salt ") << false;
        QTest::newRow("larger than any of its own") << QByteArray(20'000, '#') << QByteArray() << false;
    }

    void laterRunReadsIt()
    {
        QFETCH(QByteArray, append);
        QFETCH(QByteArray, replace);
        QFETCH(bool, held);
        TestHome home;
        QCOMPARE(SimPinGuard(SimPinGuard::defaultPath()).refused(kModem, kPin, QStringLiteral("wrong PIN")), QString());
        QByteArray text = fileText();
        if (!replace.isEmpty())
            text.replace(replace, "pepper ");
        QCOMPARE(writeOwnerOnlyFile(SimPinGuard::defaultPath(), text + append), QString());
        LogLines log("korvelle.pager.sim");

        SimPinGuard later(SimPinGuard::defaultPath());
        QCOMPARE(later.refusalOf(kModem, kPin).has_value(), held);
        if (held)
            QCOMPARE(*later.refusalOf(kModem, kPin), QStringLiteral("wrong PIN"));
        QVERIFY(!later.refusalOf(kModem, QStringLiteral("739147")));
        QCOMPARE(log.count(QStringLiteral("could not be read whole")), append.isEmpty() && replace.isEmpty() ? 0 : 1);
    }

    // Refusals of many PINs keep the newest; forgetting them all leaves no file.
    void boundedAndForgotten()
    {
        TestHome home;
        SimPinGuard guard(SimPinGuard::defaultPath());
        for (int pin = 1000; pin < 1000 + SimPinGuard::MostRefusals + 3; ++pin)
            guard.refused(kModem, QString::number(pin), QStringLiteral("wrong PIN"));
        SimPinGuard later(SimPinGuard::defaultPath());
        QVERIFY(!later.refusalOf(kModem, QStringLiteral("1002")));
        QVERIFY(later.refusalOf(kModem, QStringLiteral("1003")));
        QVERIFY(later.refusalOf(kModem, QString::number(1000 + SimPinGuard::MostRefusals + 2)));
        QCOMPARE(later.forgetAll(), QString());
        QVERIFY(!QFile::exists(SimPinGuard::defaultPath()));
        QVERIFY(!SimPinGuard(SimPinGuard::defaultPath()).refusalOf(kModem, QStringLiteral("1003")));
    }
};

QTEST_GUILESS_MAIN(tst_SimPinGuard)
#include "tst_simpinguard.moc"
