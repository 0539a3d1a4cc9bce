// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Seams.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Stand-ins for the dial-up layer and the pager as the check cycle sees them.
// Each notes what was asked of it in a shared event list, so a test can state
// the order: "dial", "hang up", "page". Given the real one (`through`), each
// hands the work on to it and notes the same.

class RecordingDialUp final : public DialUp
{
public:
    explicit RecordingDialUp(QStringList &events) : m_events(events) {}
    qint32 enumConnections(QStringList &entries) override
    {
        if (through)
            return through->enumConnections(entries);
        entries = names;
        return listResult;
    }
    QString dialConnection(const QString &entryName) override
    {
        dialled.append(entryName);
        m_events.append(QStringLiteral("dial"));
        return through ? through->dialConnection(entryName) : refusal;
    }
    void hangUp() override
    {
        m_events.append(QStringLiteral("hang up"));
        if (through)
            through->hangUp();
    }

    // What dialConnection answers; "" means the connection is up.
    QString refusal;
    // What enumConnections lists, and its result.
    QStringList names;
    qint32 listResult = 0;
    QStringList dialled;
    DialUp *through = nullptr;

private:
    QStringList &m_events;
};

class RecordingPager final : public Pager
{
public:
    explicit RecordingPager(QStringList &events) : m_events(events) {}
    PageOutcome sendPage(const QString &sequence, const ModemPort &port) override
    {
        ++pages;
        sequences.append(sequence);
        ports.append(port.device);
        m_events.append(QStringLiteral("page"));
        if (duringPage)
            duringPage();
        outcomes.append(through ? through->sendPage(sequence, port) : outcome);
        return outcomes.constLast();
    }
    // Every page as it was asked for; a numeric one is then noted as sendPage notes it.
    PageOutcome send(const PageRequest &request) override
    {
        requests.append(request);
        if (request.channel == PageChannel::Numeric)
            return sendPage(request.sequence, request.port);
        ++pages;
        m_events.append(QStringLiteral("page"));
        if (duringPage)
            duringPage();
        outcomes.append(through ? through->send(request) : outcome);
        return outcomes.constLast();
    }
    // The texts the modem "received": handed out once, at the next read.
    RepliesRead readReplies(const PageRequest &where) override
    {
        ++replyReads;
        m_events.append(QStringLiteral("read replies"));
        if (through)
            return through->readReplies(where);
        RepliesRead read{readFailure.isEmpty(), readFailure, replies};
        replies.clear();
        return read;
    }
    // Forgets the pages so far.
    void clear()
    {
        pages = 0;
        requests.clear();
        sequences.clear();
        ports.clear();
        outcomes.clear();
    }
    bool lastSent() const { return !outcomes.isEmpty() && outcomes.constLast().sent(); }

    int pages = 0;
    QStringList sequences;
    QStringList ports;
    // Pages that came by send(): text pages only there, numeric ones in both.
    QList<PageRequest> requests;
    QList<ReceivedText> replies;
    // Why the read failed after those texts were deleted; empty: it went through.
    QString readFailure;
    int replyReads = 0;
    // How each page ended.
    QList<PageOutcome> outcomes;
    // What a page answers.
    PageOutcome outcome;
    // Runs while the page is "under way".
    std::function<void()> duringPage;
    Pager *through = nullptr;

private:
    QStringList &m_events;
};
