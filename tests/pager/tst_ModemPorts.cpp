// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Settings.h"
#include "SettingsStore.h"
#include "TestHome.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

namespace {

// Writes the given values into a fresh settings file and reads it back the
// way the program does.
LoadResult storedWith(const QList<QPair<QString, QString>> &values)
{
    QDir().mkpath(SettingsStore::folderPath());
    {
        // QSettings writes its pending values when it is destroyed, so this inner block must end
        // before the load below opens the same file.
        QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
        // A slash in a key names the group: "Ports/COM3" is stored as COM3 under [Ports].
        for (const auto &[key, value] : values)
            settings.setValue(key, value);
    }
    return SettingsStore().load(ProgramSettingRecord::defaults());
}

} // namespace

// Which device a page goes to: the port number the COMPort text reads as, and
// the device the group [Ports] gives that number.
class tst_ModemPorts final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name and runs it once for each row, so the two
    // must be renamed together.
    void portNumber_data();
    void portNumber();
    void portDevice_data();
    void portDevice();
};

void tst_ModemPorts::portNumber_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("device"); // with COM3=ttyUSB0 in [Ports]

    const QString usb = QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("3") << "3" << qint64(3) << usb;
    QTest::newRow("2.6 rounds up") << "2.6" << qint64(3) << usb;
    QTest::newRow("3.4 rounds down") << "3.4" << qint64(3) << usb;
    QTest::newRow("3.5 rounds to even") << "3.5" << qint64(4) << "/dev/ttyS3";
    // Together with the 3.5 row this pins the tie rule: rounding halves up would give 3 here, and
    // cutting off the fraction would give 3 for 3.5.
    QTest::newRow("2.5 rounds to even") << "2.5" << qint64(2) << "/dev/ttyS1";
    QTest::newRow("leading blanks and trailing text") << "  3rd" << qint64(3) << usb;
    QTest::newRow("port 0") << "0" << qint64(0) << QString();
    QTest::newRow("no number") << "x" << qint64(0) << QString();
    QTest::newRow("negative") << "-2" << qint64(-2) << QString();
    // The number is clamped, not wrapped: keeping the low 16 bits of 99999 would give -31073. The
    // device is still one below the port, 32767 - 1 = 32766.
    QTest::newRow("above 16 bits") << "99999" << qint64(32767) << "/dev/ttyS32766";
    // Wrapping would turn this into 31073, a positive port with a device.
    QTest::newRow("below 16 bits") << "-99999" << qint64(-32768) << QString();
}

void tst_ModemPorts::portNumber()
{
    QFETCH(QString, comPort);
    QFETCH(qint64, number);
    QFETCH(QString, device);

    TestHome home;
    const LoadResult loaded =
        storedWith({{QStringLiteral("COMPort"), comPort}, {QStringLiteral("Ports/COM3"), QStringLiteral("ttyUSB0")}});
    QVERIFY(!loaded.failure);
    const StoredSettings &stored = loaded.settings;
    // The text must come back as written, blanks and trailing letters included; only portNumber()
    // turns it into a number.
    QCOMPARE(stored.record.COMPort, comPort);
    QCOMPARE(stored.record.portNumber(), number);
    const ModemPort port = stored.ports.port(stored.record.portNumber());
    // The number is kept even where no device belongs to it, as for 0 and -2.
    QCOMPARE(port.number, number);
    QCOMPARE(port.device, device);
}

void tst_ModemPorts::portDevice_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("configured"); // COM2 in [Ports]; null: none
    QTest::addColumn<QString>("device");

    QTest::newRow("COM1") << qint64(1) << QString() << "/dev/ttyS0";
    QTest::newRow("COM9") << qint64(9) << QString() << "/dev/ttyS8";
    QTest::newRow("COM2 given as a path") << qint64(2) << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("COM2 given as a name") << qint64(2) << "ttyACM0" << "/dev/ttyACM0";
    // The literal becomes an empty but not null string, so COM2 is written with no value and the
    // port falls back to its numbered device.
    QTest::newRow("COM2 given empty") << qint64(2) << "" << "/dev/ttyS1";
    QTest::newRow("COM3 beside a COM2") << qint64(3) << "/dev/ttyUSB0" << "/dev/ttyS2";
    QTest::newRow("port 0") << qint64(0) << QString() << QString();
    QTest::newRow("negative") << qint64(-1) << QString() << QString();
}

void tst_ModemPorts::portDevice()
{
    QFETCH(qint64, number);
    QFETCH(QString, configured);
    QFETCH(QString, device);

    TestHome home;
    QList<QPair<QString, QString>> values;
    // Testing isEmpty() here would drop the entry of the "COM2 given empty" row and leave that
    // case untested.
    if (!configured.isNull())
        values.append({QStringLiteral("Ports/COM2"), configured});
    const LoadResult loaded = storedWith(values);
    QVERIFY(!loaded.failure);
    const ModemPort port = loaded.settings.ports.port(number);
    QCOMPARE(port.number, number);
    QCOMPARE(port.device, device);
}

QTEST_MAIN(tst_ModemPorts)
#include "tst_ModemPorts.moc"
