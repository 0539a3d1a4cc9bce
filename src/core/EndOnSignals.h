// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (the session's logout, a shutdown), SIGINT (Ctrl+C) and
// SIGHUP (its terminal or session gone) into a signal of the event loop, so
// that the program ends the way it ends on its own: waits given up, the
// modem's port closed, files left whole. The handler only writes one byte to
// a socket pair; everything else happens in the event loop.
class EndOnSignals final : public QObject
{
    Q_OBJECT
public:
    explicit EndOnSignals(QObject *parent = nullptr);
    ~EndOnSignals() override;
    EndOnSignals(const EndOnSignals &) = delete;
    EndOnSignals &operator=(const EndOnSignals &) = delete;

    // The handlers could be installed.
    bool isValid() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // `signalNumber` came; emitted once per signal received.
    void endRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

// What the program does when one of them came, as on its own Exit: every wait
// given up (a check or a page under way winds up, a page that did not go out
// is owed) and every event loop left. exit() rather than quit(): no window is
// asked whether it may close, as nobody may be there to answer; a list editor
// left open this way keeps its unsaved changes for next time.
void endOnSignal(int signalNumber);

// "SIGTERM", "SIGINT", "SIGHUP", or the number.
QString signalName(int signalNumber);
