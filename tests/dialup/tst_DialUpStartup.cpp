// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NetworkManagerMock.h"
#include "Program.h"
#include "RecordingMessageBoxes.h"
#include "TestHome.h"
#include "frmKorvelle.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Runs the program's start-up against a mock NetworkManager and compares the connection list in
// the window with the profiles the mock holds. One mock on a private bus serves the whole class:
// it is started once, reset before each test and restarted by the test that stops it. The profiles
// have to be added before Main(), which fills the list.
QStringList connectionList(frmKorvelle &window)
{
    QStringList items;
    // If the combo box is missing, a marker entry is returned, because an empty list would pass
    // where no profiles are expected.
    const auto *combo = window.findChild<QComboBox *>(QStringLiteral("cboConnection"));
    if (!combo)
        return {QStringLiteral("(no cboConnection)")};
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// With no settings saved, start-up shows this box and nothing else.
const QString incompleteSettings = QStringLiteral("The Program Setting is not complete. Please check.");

} // namespace

// The program as built, with NetworkManager on a private bus standing in for
// the system bus.
class tst_DialUpStartup final : public QObject
{
    Q_OBJECT

private:
    NetworkManagerMock m_nm;

private Q_SLOTS:
    void initTestCase()
    {
        // The bus comes first, as its address is needed for the environment variable, and the mock
        // service then joins that bus.
        QVERIFY2(m_nm.startBus(), qPrintable(m_nm.error()));
        // Before anything opens the system bus, which the program connects to once.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_nm.busAddress().toLocal8Bit());
        QVERIFY2(m_nm.startNetworkManager(), qPrintable(m_nm.error()));
    }

    // Runs before each test, so profiles added by one do not show up in the next.
    void init() { QVERIFY2(m_nm.reset(), qPrintable(m_nm.error())); }

    void startUpListsTheProfiles()
    {
        TestHome home;
        // Deliberately not in alphabetical order: the comparison also checks that the order of
        // adding is kept.
        const QStringList names{QStringLiteral("Zeta ISP"), QStringLiteral("alpha"), QStringLiteral("Mobile 3G")};
        for (const QString &name : names)
            m_nm.addConnection(name);

        RecordingMessageBoxes boxes;
        Program program(&boxes);
        program.Main();

        QCOMPARE(program.lastApiResult(), 0);
        QCOMPARE(connectionList(program.mainWindow()), names);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, incompleteSettings);
    }

    void startUpWithoutNetworkManagerListsNothing()
    {
        TestHome home;
        m_nm.addConnection(QStringLiteral("Mobile"));
        m_nm.stopNetworkManager();
        // The mock is shared, so it must be running again for later tests even when a check below
        // returns early.
        const auto restart = qScopeGuard([this] { QVERIFY(m_nm.startNetworkManager()); });

        RecordingMessageBoxes boxes;
        Program program(&boxes);
        program.Main();

        QVERIFY(program.lastApiResult() != 0);
        QCOMPARE(connectionList(program.mainWindow()), QStringList());
        // The failed listing adds no box of its own.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, incompleteSettings);
    }
};

QTEST_MAIN(tst_DialUpStartup)
#include "tst_DialUpStartup.moc"
