// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <optional>

class QWidget;

// What the settings window asks of the desktop beyond what Qt offers in
// common for every platform: to stay off the taskbar while it can still be
// reached with Alt+Tab, and to come to the front when another start asks.

// On X11, marks the window to be left out of the taskbar and pagers
// (_NET_WM_STATE_SKIP_TASKBAR) while it stays a normal window that the
// window manager lists and Alt+Tab reaches. Call it before every showing of
// the window: a window manager forgets the state when the window is hidden.
// Elsewhere (Wayland has no such state) it does nothing, and the window has
// a taskbar entry while it is open.
void keepOffTheTaskbar(QWidget &window);

// Raises the window and asks for the focus, with the token the start that
// asked for it was launched with: an XDG activation token on Wayland, a
// start-up id (DESKTOP_STARTUP_ID) on X11. The launcher's feedback for that
// start ends with it. An empty token asks as the program itself.
void bringToFront(QWidget &window, const QByteArray &activationToken);

// Ends the launcher's busy feedback for this process's own start when no
// window comes up with it (the program starts hidden when its settings are
// complete). X11 only: Qt ends it by itself once a window shows.
void endLaunchFeedback(const QByteArray &startupId);

// Of the two tokens a start may be launched with, the one this desktop
// speaks: the XDG activation token on Wayland, the start-up id elsewhere.
QByteArray launchToken(const QByteArray &xdgActivationToken, const QByteArray &startupId);

// The X server time a start-up id carries ("..._TIME<time>"), if any.
std::optional<quint32> startupIdTime(const QByteArray &startupId);
