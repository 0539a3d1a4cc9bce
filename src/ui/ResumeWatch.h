// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine has woken from a suspend or a hibernation, as
// logind announces it on the system bus. Qt's timers stand still while the
// machine sleeps, so a timer armed before it fires a sleep's length late.
// Without logind there is nothing to hear, and nothing fails.
class ResumeWatch final : public QObject
{
    Q_OBJECT
public:
    explicit ResumeWatch(const QDBusConnection &systemBus, QObject *parent = nullptr);

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
};
