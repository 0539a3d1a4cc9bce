// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Seams.h"

#include <QString>
#include <QStringList>

#include <functional>

// Stand-ins for the dial-up layer and the pager as the check cycle sees them.
// Each notes what was asked of it in a shared event list, so a test can state
// the order: "dial", "hang up", "page".

class RecordingDialUp final : public DialUp
{
public:
    explicit RecordingDialUp(QStringList &events) : m_events(events) {}
    qint32 EnumConnections(QStringList &entries) override
    {
        entries = names;
        return listResult;
    }
    QString DialConnection(const QString &entryName) override
    {
        dialled.append(entryName);
        m_events.append(QStringLiteral("dial"));
        return refusal;
    }
    void HangUp() override { m_events.append(QStringLiteral("hang up")); }

    // What DialConnection answers; "" means the connection is up.
    QString refusal;
    // What EnumConnections lists, and its result.
    QStringList names;
    qint32 listResult = 0;
    QStringList dialled;

private:
    QStringList &m_events;
};

class RecordingPager final : public Pager
{
public:
    explicit RecordingPager(QStringList &events) : m_events(events) {}
    PageOutcome SendPage(const QString &sequence, const ModemPort &port) override
    {
        ++pages;
        sequences.append(sequence);
        ports.append(port.device);
        m_events.append(QStringLiteral("page"));
        if (duringPage)
            duringPage();
        return outcome;
    }

    int pages = 0;
    QStringList sequences;
    QStringList ports;
    PageOutcome outcome;
    // Runs while the page is "under way".
    std::function<void()> duringPage;

private:
    QStringList &m_events;
};
