// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

// The locks of the Secret Service (org.freedesktop.secrets on the session
// bus), seen and opened over D-Bus. QtKeychain reads through libsecret, which
// opens an unlock prompt by itself whenever an entry is locked; asking here
// first keeps the choice of prompting with the program.
class SecretServiceLock final
{
public:
    SecretServiceLock(std::chrono::milliseconds replyLimit, std::chrono::milliseconds promptLimit);

    enum class Answer {
        Answered,
        Absent,   // no Secret Service on the session bus (or no session bus)
        TimedOut,
        Failed,   // `error` says what
    };

    // Items whose attributes hold these values, unlocked and locked.
    struct Items
    {
        Answer answer = Answer::Failed;
        QStringList unlocked;
        QStringList locked;
        QString error;
    };
    Items search(const QMap<QString, QString> &attributes) const;

    // Whether the collection new entries go to is locked.
    struct Lock
    {
        Answer answer = Answer::Failed;
        bool locked = false;
        QString error;
    };
    Lock defaultCollection() const;
    static QString defaultCollectionPath();

    enum class Unlock {
        Unlocked,     // unlocked, with or without the user's password
        WouldPrompt,  // it needs the user's password and asking was not allowed
        Dismissed,    // the user (or a missing prompter) dismissed the prompt
        TimedOut,
        Failed,
    };
    // Unlocks the objects; shows the service's prompt only when `mayPrompt`.
    // `prompted` tells whether a prompt was shown.
    Unlock unlock(const QStringList &paths, bool mayPrompt, bool &prompted, QString &error) const;

private:
    std::chrono::milliseconds m_replyLimit;
    std::chrono::milliseconds m_promptLimit;
};

// Receives a prompt's Completed signal.
class SecretPromptWatcher final : public QObject
{
    Q_OBJECT
public:
    bool completed = false;
    bool dismissed = true;

public Q_SLOTS:
    void onCompleted(bool wasDismissed, const QDBusVariant &result);
};
