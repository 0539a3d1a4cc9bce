// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CheckRecord.h"

#include <QObject>

#include <deque>

// The last checks, newest first, kept in memory only: what the Last Checks
// window shows. Checks that never started (one already running, settings
// incomplete) are not added; a check that failed is, with its failure.
class CheckHistory final : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxChecks = 20;

    explicit CheckHistory(QObject *parent = nullptr) : QObject(parent) {}

    // Adds a check that has ended, numbered after the last one; the oldest
    // goes when there are more than MaxChecks.
    void add(CheckRecord record);
    // What happened to pages between checks (a repeat, an escalation, an
    // answer), told under the newest check; none is kept before the first.
    void addToNewest(const QStringList &deliveries);

    // Newest first.
    const std::deque<CheckRecord> &checks() const { return m_checks; }

Q_SIGNALS:
    void added();

private:
    std::deque<CheckRecord> m_checks;
    quint64 m_lastSerial = 0;
};
