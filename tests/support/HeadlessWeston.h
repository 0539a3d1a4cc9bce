// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A Wayland desktop of the test's own: weston with its headless back end and
// its desktop shell, listening in a private runtime folder. Weston records
// every Wayland request and event in its log, so a test can see from the
// compositor's side which windows a client put on the screen. Weston is a
// child of the test and ends with this object (or with the test process).
class HeadlessWeston final
{
public:
    static constexpr int StartLimitMs = 20'000;

    HeadlessWeston();
    ~HeadlessWeston();
    HeadlessWeston(const HeadlessWeston &) = delete;
    HeadlessWeston &operator=(const HeadlessWeston &) = delete;

    // What is missing for a Wayland desktop here (weston, Qt's Wayland
    // platform plugin), or empty when both are installed.
    static QString missing();

    // Starts weston and waits until it listens; false with the reason in error().
    bool start();
    QString error() const { return m_error; }

    // `base` made into a Wayland client's environment: this desktop's socket
    // in its runtime folder, Qt's Wayland platform with no fallback, and no
    // X display to fall back to.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base) const;

    // The titles of the top-level windows that are on the screen now: given
    // the shell role, and entered into an output by the compositor.
    QStringList shownWindows() const;
    // The compositor's log, for a failure message.
    QString log() const;

private:
    QTemporaryDir m_dir;
    QString m_runtime;
    QProcess m_weston;
    QString m_error;
};
