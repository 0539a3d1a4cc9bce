#pragma once

#include "Seams.h"
#include "SharedValues.h"

#include <QString>
#include <QStringList>

#include <functional>

// Stand-ins for the main window, the dial-up layer and the pager as the check
// cycle sees them. Each notes what was asked of it in a shared event list, so
// a test can state the order: "dial", "hang up", "page", "caption ...".

class RecordingWindow final : public MainWindowView
{
public:
    explicit RecordingWindow(QStringList &events) : m_events(events) {}
    void setCaption(const QString &caption) override
    {
        captions.append(caption);
        m_events.append(QStringLiteral("caption ") + caption);
    }
    void refresh() override { ++refreshes; }

    QStringList captions;
    int refreshes = 0;

private:
    QStringList &m_events;
};

class RecordingDialUp final : public DialUp
{
public:
    explicit RecordingDialUp(QStringList &events) : m_events(events) {}
    qint32 EnumConnections(QStringList &entries) override
    {
        entries.clear();
        return 0;
    }
    QString DialConnection() override
    {
        m_events.append(QStringLiteral("dial"));
        return refusal;
    }
    void HangUp() override { m_events.append(QStringLiteral("hang up")); }

    // What DialConnection answers; "" means the connection is up.
    QString refusal;

private:
    QStringList &m_events;
};

class RecordingPager final : public Pager
{
public:
    RecordingPager(SharedValues &shared, QStringList &events) : m_shared(shared), m_events(events) {}
    void SendPage() override
    {
        ++pages;
        m_events.append(QStringLiteral("page"));
        busyWhilePaging = m_shared.CheckBusy;
    }

    int pages = 0;
    bool busyWhilePaging = false;

private:
    SharedValues &m_shared;
    QStringList &m_events;
};
