// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// Keeps the program to one copy per user. The first copy holds a lock file in
// the user's runtime folder for as long as it runs and listens on a local
// socket beside it; a later start finds the lock held, asks the running copy
// over the socket to show its settings window, and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        First,      // no other copy runs: this one goes on
        Handed,     // the running copy took the request: this one ends, successfully
        NoAnswer,   // a copy holds the lock but did not answer in time
    };

    // `folder` empty: $XDG_RUNTIME_DIR, or Qt's runtime folder where it is not set.
    explicit SingleInstance(const QString &folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or, when another copy holds it, hands it the request,
    // waiting at most `limit` for its answer. `activationToken` is what this
    // start was launched with (an XDG activation token or an X start-up id):
    // with it the running copy's window may take the focus from the launcher.
    Start start(std::chrono::milliseconds limit = std::chrono::milliseconds(10'000),
                const QByteArray &activationToken = {});

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    // Another start asked this copy to show its settings window, handing
    // over the token it was launched with (empty when it had none).
    void showRequested(const QByteArray &activationToken);

private:
    void listen();
    void answer();
    bool askRunningCopy(std::chrono::milliseconds limit, const QByteArray &activationToken);

    QString m_folder;
    QLockFile m_lock;
    QLocalServer m_server;
};
