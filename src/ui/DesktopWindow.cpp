// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DesktopWindow.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcDesktop, "korvelle.desktop", QtInfoMsg)

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

bool isMapped(xcb_connection_t *connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

// The launcher shows its busy feedback until it hears that the start it made
// has ended: a "remove" message of the start-up notification protocol, text
// sent to the root window in pieces of 20 bytes, the last one ending in NUL.
// The message names a window of the sender's; one of its own, made for it,
// so that no window of the program's carries an id it did not come up with.
void endStartupFeedback(xcb_connection_t *connection, xcb_window_t root, const QByteArray &startupId)
{
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    QByteArray quoted = startupId;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray text = "remove: ID=\"" + quoted + "\"" + '\0';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, text.constData() + at, size_t(std::min<qsizetype>(20, text.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
    xcb_destroy_window(connection, window);
}

// On X11 the start-up id goes on the window, where the window manager reads
// it (and its time, which its focus-stealing prevention weighs against what
// the user did since), and the activation carries the launcher's time.
void bringToFrontOnX11(QWidget &window, const QByteArray &startupId)
{
    xcb_connection_t *const connection = x11Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_window_t root = rootOf(connection, id);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_STARTUP_ID"),
                        atom(connection, "UTF8_STRING"), 8, quint32(startupId.size()), startupId.constData());
    const std::optional<quint32> time = startupIdTime(startupId);
    if (time && isMapped(connection, id) && root != XCB_WINDOW_NONE) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1; // asked by an application
        event.data.data32[1] = *time;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    } else {
        window.activateWindow();
    }
    if (root != XCB_WINDOW_NONE)
        endStartupFeedback(connection, root, startupId);
    xcb_flush(connection);
}

} // namespace

void keepOffTheTaskbar(QWidget &window)
{
    xcb_connection_t *const connection = x11Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    // Qt adds its own states to what it finds on a window it maps.
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    std::vector<xcb_atom_t> states;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    if (std::find(states.begin(), states.end(), skipTaskbar) != states.end())
        return;
    states.push_back(skipTaskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, quint32(states.size()),
                        states.data());
    xcb_flush(connection);
}

void bringToFront(QWidget &window, const QByteArray &activationToken)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    if (activationToken.isEmpty()) {
        window.activateWindow();
        return;
    }
    qCInfo(lcDesktop).noquote() << "Coming to the front with the activation token"
                                << QString::fromUtf8(activationToken);
    if (onWayland()) {
        // Qt hands this token to the compositor with its next activation request.
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
        window.activateWindow();
        return;
    }
    if (x11Connection()) {
        bringToFrontOnX11(window, activationToken);
        return;
    }
    window.activateWindow();
}

void endLaunchFeedback(const QByteArray &startupId)
{
    xcb_connection_t *const connection = x11Connection();
    if (!connection || startupId.isEmpty())
        return;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (screen.rem > 0)
        endStartupFeedback(connection, screen.data->root, startupId);
    xcb_flush(connection);
}

QByteArray launchToken(const QByteArray &xdgActivationToken, const QByteArray &startupId)
{
    return onWayland() ? xdgActivationToken : startupId;
}

std::optional<quint32> startupIdTime(const QByteArray &startupId)
{
    static const QRegularExpression time(QStringLiteral("_TIME(\\d+)$"));
    const QRegularExpressionMatch match = time.match(QString::fromUtf8(startupId));
    bool ok = false;
    const quint32 value = match.hasMatch() ? match.captured(1).toUInt(&ok) : 0;
    return ok ? std::optional<quint32>(value) : std::nullopt;
}
