// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "HeadlessWeston.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// Runs weston without a screen as a child process and works out from its protocol log which
// windows a client has on show. start() has to succeed first: it creates the runtime folder that
// clientEnvironment() hands to clients and makes weston write the log that log() and
// shownWindows() read. No window state is kept between calls; shownWindows() replays the log from
// its beginning each time, so its answer is as fresh as the file.
const QString kSocket = QStringLiteral("korvelle-test-wayland");

QString logPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("weston.log"));
}

} // namespace

HeadlessWeston::HeadlessWeston()
{
    // Runs in the child between fork and exec, where only async-signal-safe calls such as prctl()
    // belong. The setting survives exec, so the kernel kills weston even when the test dies
    // without reaching the destructor.
    m_weston.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

HeadlessWeston::~HeadlessWeston()
{
    if (m_weston.state() == QProcess::NotRunning)
        return;
    m_weston.terminate();
    // Gives weston five seconds to end in order, then kills it and waits again so that the process
    // is reaped. This happens before the members go, so weston has stopped using the temporary
    // folder by the time QTemporaryDir removes it.
    if (!m_weston.waitForFinished(5'000)) {
        m_weston.kill();
        m_weston.waitForFinished(5'000);
    }
}

QString HeadlessWeston::missing()
{
    QStringList missing;
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        missing << QStringLiteral("weston (Debian weston)");
    // Asks the Qt that the test runs with for its plugin folder, so a plugin belonging to another
    // Qt installation does not count.
    const QString plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFileInfo::exists(plugin))
        missing << QStringLiteral("Qt's Wayland platform plugin (Debian qt6-wayland)");
    return missing.join(QStringLiteral(", "));
}

bool HeadlessWeston::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    // A Wayland runtime folder must be its owner's alone.
    m_runtime = m_dir.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(m_runtime)
        || !QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("cannot make the runtime folder");
        return false;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    // Weston would otherwise open a window on a display it finds.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // WAYLAND_SOCKET names an already open connection by its descriptor, and libwayland prefers it
    // to WAYLAND_DISPLAY.
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    m_weston.setProcessEnvironment(environment);
    // Merged so that the readAll() in the "weston ended" message also holds what weston wrote to
    // standard error.
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    // The `proto` scope is what puts requests and events into the log; without it shownWindows()
    // would find nothing to parse.
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--shell=desktop-shell.so"),
                    QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"),
                    QStringLiteral("--socket=") + kSocket, QStringLiteral("--log=") + logPath(m_dir),
                    QStringLiteral("--logger-scopes=log,proto")});
    if (!m_weston.waitForStarted(StartLimitMs)) {
        m_error = QStringLiteral("weston does not start: ") + m_weston.errorString();
        return false;
    }

    // It listens once its socket is in the runtime folder.
    const QString socket = QDir(m_runtime).filePath(kSocket);
    // Watcher and connections are in place before the first look at the socket. A change that
    // comes between a look and loop.exec() is then still delivered inside exec() and ends it.
    QFileSystemWatcher folder({m_runtime});
    QEventLoop loop;
    QObject::connect(&folder, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
    QObject::connect(&m_weston, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(StartLimitMs);
    // Each wake-up only leads to another look, because the folder also changes for entries other
    // than the socket.
    while (!QFileInfo::exists(socket)) {
        if (m_weston.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("weston ended: ") + QString::fromUtf8(m_weston.readAll()) + log();
            return false;
        }
        // A single-shot timer is inactive once it has fired, so this means that the time is up.
        // The limit covers the whole wait, not each turn of the loop.
        if (!limit.isActive()) {
            m_error = QStringLiteral("weston does not listen: ") + log();
            return false;
        }
        loop.exec();
    }
    return true;
}

// Call it after start(): until then m_runtime is empty and the client would get an empty runtime
// folder.
QProcessEnvironment HeadlessWeston::clientEnvironment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    base.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    base.remove(QStringLiteral("DISPLAY"));
    base.remove(QStringLiteral("WAYLAND_SOCKET"));
    return base;
}

QString HeadlessWeston::log() const
{
    QFile file(logPath(m_dir));
    // An unreadable log comes back as empty text, which shownWindows() turns into an empty list,
    // the same as no windows.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList HeadlessWeston::shownWindows() const
{
    // One line per message: "[time][proto] client 0x… rq|ev interface@id.message(arguments)".
    static const QRegularExpression message(
        QStringLiteral(R"(\[proto\] client (\S+) (rq|ev) (\w+)@(\d+)\.(\w+)\((.*)\)$)"));
    static const QRegularExpression newId(QStringLiteral(R"(new id \w+@(\d+))"));
    static const QRegularExpression surfaceArgument(QStringLiteral(R"(wl_surface@(\d+))"));
    static const QRegularExpression title(QStringLiteral(R"re(^"(.*)"$)re"));

    struct Toplevel
    {
        QString surface;
        QString title;
    };
    // Links are followed from toplevel to xdg_surface to wl_surface. For client 0x1,
    // get_xdg_surface(new id xdg_surface@8, wl_surface@7) stores 0x1/8 → 0x1/7; get_toplevel(new
    // id xdg_toplevel@9) on xdg_surface@8 then stores toplevel 0x1/9 with surface 0x1/7.
    QHash<QString, QString> surfaceOfXdgSurface; // client/id → client/id
    QHash<QString, Toplevel> toplevels;
    QHash<QString, bool> onOutput; // by surface

    const QStringList lines = log().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = message.match(line);
        if (!m.hasMatch())
            continue;
        // Object ids are unique only within one client, so the client is part of every key.
        const QString client = m.captured(1) + QLatin1Char('/');
        const QString interface = m.captured(3);
        const QString object = client + m.captured(4);
        const QString name = m.captured(5);
        const QString arguments = m.captured(6);
        if (interface == QLatin1String("xdg_wm_base") && name == QLatin1String("get_xdg_surface")) {
            surfaceOfXdgSurface.insert(client + newId.match(arguments).captured(1),
                                       client + surfaceArgument.match(arguments).captured(1));
        } else if (interface == QLatin1String("xdg_surface") && name == QLatin1String("get_toplevel")) {
            // Inserting replaces an older entry, so a reused id starts afresh without a title. A
            // window that never sets one is listed as an empty string.
            toplevels.insert(client + newId.match(arguments).captured(1), {surfaceOfXdgSurface.value(object), {}});
        } else if (interface == QLatin1String("xdg_toplevel") && name == QLatin1String("set_title")) {
            // The check keeps operator[] from creating an entry for a toplevel that is not known,
            // for example one already destroyed.
            if (toplevels.contains(object))
                toplevels[object].title = title.match(arguments).captured(1);
        } else if (interface == QLatin1String("xdg_toplevel") && name == QLatin1String("destroy")) {
            toplevels.remove(object);
        } else if (interface == QLatin1String("wl_surface")) {
            // Destroying counts like leaving, or a new surface that reuses the id would seem to be
            // on the screen at once.
            if (name == QLatin1String("enter"))
                onOutput.insert(object, true);
            else if (name == QLatin1String("leave") || name == QLatin1String("destroy"))
                onOutput.remove(object);
        }
    }

    QStringList shown;
    for (const Toplevel &toplevel : std::as_const(toplevels))
        if (onOutput.value(toplevel.surface))
            shown << toplevel.title;
    // QHash has no fixed order; sorting lets a test compare the list directly. Equal titles stay
    // as separate entries.
    shown.sort();
    return shown;
}
