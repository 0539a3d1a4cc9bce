// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "HeadlessWeston.h"
#include "PrivateBus.h"
#include "ProgramProcess.h"
#include "TestWorld.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtTest>

// The real program as a native Wayland client of a weston of the test's own,
// where the only tray is a StatusNotifier one: the real watcher
// (status-notifier-watcher) on a private session bus, and this test as the
// host, which reads the item as a panel would and activates it as a panel
// does on a click. Wayland has no XEmbed tray, so an icon that does not
// become a StatusNotifier item is not seen at all. Whether the settings
// window reached the screen is read from weston's own record of what the
// program asked of it.

namespace {

constexpr int kLimit = 20'000;
const QString kCaption = QStringLiteral("Quen Korvelle 3.0");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");

// What of the tray runs before the program starts; the rest comes after it.
enum class Before { WatcherAndHost, WatcherOnly, Nothing };

// A picture as a StatusNotifier item sends it: width, height, ARGB32 bytes.
struct Pixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

QList<Pixmap> pixmapsOf(const QDBusArgument &argument)
{
    QList<Pixmap> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
        argument.endStructure();
        pixmaps << pixmap;
    }
    argument.endArray();
    return pixmaps;
}

// Whether the item sends a picture of its own: a named icon, or one pixmap
// of the size it says whose pixels are not all transparent.
bool hasPicture(const QVariantMap &item)
{
    if (!item.value(QStringLiteral("IconName")).toString().isEmpty())
        return true;
    for (const Pixmap &pixmap : pixmapsOf(item.value(QStringLiteral("IconPixmap")).value<QDBusArgument>())) {
        if (pixmap.width <= 0 || pixmap.bytes.size() != qsizetype(pixmap.width) * pixmap.height * 4)
            continue;
        for (qsizetype alpha = 0; alpha < pixmap.bytes.size(); alpha += 4)
            if (pixmap.bytes.at(alpha) != 0)
                return true;
    }
    return false;
}

// The tool tip's title: the second of (icon name, pixmaps, title, text).
QString toolTipTitle(const QVariantMap &item)
{
    const QDBusArgument argument = item.value(QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString iconName;
    QString title;
    argument.beginStructure();
    argument >> iconName;
    pixmapsOf(argument);
    argument >> title;
    argument.endStructure();
    return title;
}

} // namespace

Q_DECLARE_METATYPE(Before)

class tst_TrayWayland : public QObject
{
    Q_OBJECT

private:
    // The items the watcher knows, each "service" or "service/path".
    QStringList registeredItems()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, kWatcherPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << kWatcher << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = m_bus->connection().call(get, QDBus::Block, PrivateBus::CallLimitMs);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    }

    bool startWatcher()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        m_watcher.setProcessEnvironment(environment);
        m_watcher.setProcessChannelMode(QProcess::ForwardedChannels);
        PrivateBus::dieWithParent(m_watcher);
        m_watcher.start(QStringLiteral("status-notifier-watcher"), {});
        if (!m_watcher.waitForStarted(PrivateBus::CallLimitMs)) {
            qWarning("status-notifier-watcher (Debian haskell-status-notifier-item-utils) does not start");
            return false;
        }
        return m_bus->waitForService(kWatcher, true, &m_watcher);
    }

    // A host is whoever registers as one: here this test's own connection.
    // The error the watcher answers, or nothing when it took the host.
    QString registerHost()
    {
        QDBusMessage registration = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher,
                                                                   QStringLiteral("RegisterStatusNotifierHost"));
        registration << m_bus->connection().baseService();
        const QDBusMessage reply = m_bus->connection().call(registration, QDBus::Block, PrivateBus::CallLimitMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {};
        return reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = HeadlessWeston::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("No Wayland desktop can run here; missing: ") + missing));
    }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_weston = std::make_unique<HeadlessWeston>();
        QVERIFY2(m_weston->start(), qPrintable(m_weston->error()));
        m_bus = std::make_unique<PrivateBus>(QStringLiteral("tst_tray_wayland"));
        QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
    }

    // Every path out of a row ends the program before its desktop.
    void cleanup()
    {
        m_program.reset();
        PrivateBus::stopProcess(m_watcher);
        m_bus.reset();
        m_weston.reset();
        m_home.reset();
    }

    void activatingTheIconShowsTheSettingsWindow_data()
    {
        QTest::addColumn<Before>("before");
        QTest::newRow("watcher and host run before the program") << Before::WatcherAndHost;
        QTest::newRow("the host registers after the program") << Before::WatcherOnly;
        QTest::newRow("watcher and host start after the program, as at login") << Before::Nothing;
    }

    void activatingTheIconShowsTheSettingsWindow()
    {
        QFETCH(Before, before);
        ProgramSettingRecord settings = completeSettings();
        settings.Interval = QStringLiteral("60"); // no check comes during the test
        storeValues(storedForm(settings));

        if (before != Before::Nothing)
            QVERIFY(startWatcher());
        // The watcher takes its name on the bus a moment before it answers there.
        if (before == Before::WatcherAndHost)
            QTRY_COMPARE_WITH_TIMEOUT(registerHost(), QString(), kLimit);

        QProcessEnvironment environment = m_weston->clientEnvironment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvelle.tray.debug=true"));
        m_program = std::make_unique<ProgramProcess>(QStringLiteral(PROGRAM_FILE), environment);
        QVERIFY2(m_program->waitFor(QStringLiteral("Watching the mailbox"), kLimit), qPrintable(m_program->output()));
        QCOMPARE(m_weston->shownWindows(), QStringList());

        if (before != Before::WatcherAndHost) {
            QVERIFY2(m_program->output().contains(QStringLiteral("No notification area is running")),
                     qPrintable(m_program->output()));
            if (before == Before::Nothing)
                QVERIFY(startWatcher());
            QTRY_COMPARE_WITH_TIMEOUT(registerHost(), QString(), kLimit);
        }

        // The item Qt registered with the watcher: "service" or "service/path".
        QStringList items;
        QTRY_VERIFY2_WITH_TIMEOUT((items = registeredItems()).size() == 1, qPrintable(m_program->output()), kLimit);
        const QString item = items.first();
        const qsizetype slash = item.indexOf(QLatin1Char('/'));
        const QString service = slash < 0 ? item : item.left(slash);
        const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);

        // What a panel reads to draw the item.
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll << kItem;
        const QDBusMessage properties = m_bus->connection().call(getAll, QDBus::Block, PrivateBus::CallLimitMs);
        QCOMPARE(properties.type(), QDBusMessage::ReplyMessage);
        const QVariantMap values = qdbus_cast<QVariantMap>(properties.arguments().value(0));
        QVERIFY(!values.value(QStringLiteral("Id")).toString().isEmpty());
        QCOMPARE(values.value(QStringLiteral("Title")).toString(), QStringLiteral("Quen Korvelle"));
        QCOMPARE(values.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QVERIFY(hasPicture(values));
        QCOMPARE(toolTipTitle(values), kCaption);
        QCOMPARE(m_weston->shownWindows(), QStringList());

        // One click on the panel's icon: one activation.
        QDBusMessage activate = QDBusMessage::createMethodCall(service, path, kItem, QStringLiteral("Activate"));
        activate << 0 << 0;
        QCOMPARE(m_bus->connection().call(activate, QDBus::Block, PrivateBus::CallLimitMs).type(),
                 QDBusMessage::ReplyMessage);

        QVERIFY2(m_program->waitFor(QStringLiteral("Showing the settings window"), kLimit),
                 qPrintable(m_program->output()));
        // On the screen, as weston saw it: so the window is a Wayland one.
        QTRY_COMPARE_WITH_TIMEOUT(m_weston->shownWindows(), QStringList{kCaption}, kLimit);
        QVERIFY2(m_program->output().contains(QStringLiteral("Tray kind: StatusNotifier")),
                 qPrintable(m_program->output()));
        QCOMPARE(m_program->output().count(QStringLiteral("Acting on Trigger")), 1);
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<HeadlessWeston> m_weston;
    std::unique_ptr<PrivateBus> m_bus;
    QProcess m_watcher;
    std::unique_ptr<ProgramProcess> m_program;
};

QTEST_GUILESS_MAIN(tst_TrayWayland)
#include "tst_tray_wayland.moc"
