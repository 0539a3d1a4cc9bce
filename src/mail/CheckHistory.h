// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CheckRecord.h"

#include <QObject>
#include <QStringList>

#include <deque>

// The last checks, newest first, kept in memory only: what the Last Checks
// window shows. Checks that never started (one already running, settings
// incomplete) are not added; a check that failed is, with its failure.
class CheckHistory final : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxChecks = 20;
    static constexpr qsizetype MostBeforeFirst = 500;

    explicit CheckHistory(QObject *parent = nullptr) : QObject(parent) {}

    // Adds a check that has ended, numbered after the last one; the oldest
    // goes when there are more than MaxChecks.
    void add(CheckRecord record);
    // What happened to pages between checks (a repeat, an escalation, an
    // answer, a text that answered nothing), told under the newest check;
    // before the first check, kept for it and shown on their own meanwhile,
    // since a text read from the modem is nowhere else to be seen.
    void addToNewest(const QStringList &deliveries);

    // Newest first.
    const std::deque<CheckRecord> &checks() const { return m_checks; }
    // What addToNewest told before any check ended.
    const QStringList &beforeFirstCheck() const { return m_beforeFirst; }

Q_SIGNALS:
    void added();

private:
    std::deque<CheckRecord> m_checks;
    QStringList m_beforeFirst;
    quint64 m_lastSerial = 0;
};
