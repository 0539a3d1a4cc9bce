// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>

class QDBusPendingCallWatcher;

// What became of one page, as a desktop notice tells it. It holds only what
// the user may read on the screen: there is no field for a password or PIN.
struct PageNotice
{
    enum class Kind {
        Sent,    // the page went out
        Owed,    // it did not go out and is tried again later
        Failed,  // it did not go out and will not be tried again
        GivenUp, // an owed page was tried as often as allowed
    };
    static constexpr int KindCount = 4;

    Kind kind = Kind::Sent;
    QString channel; // how it went, in the user's words: "Text message (SMS)", "Numeric page"
    QString sender;  // of the mail it pages for; may be empty
    QString subject; // may be empty
    QString reason;  // why it did not go out, in the user's words; not shown for Sent
};

struct DesktopNoticeLimits
{
    // How long the notification service may take to answer one call. A
    // notice that waits longer is dropped: it is not worth holding a page for.
    std::chrono::milliseconds call{5000};
};

// Tells the user on the desktop, through org.freedesktop.Notifications, that
// a page went out, failed or is owed. It never waits: every call is answered
// in the background, and a service that is missing, slow or refuses costs a
// line in the log and nothing else. The newest notice of each kind replaces
// the one before it, so a run of failures shows one notice, not a pile.
class DesktopNotices final : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotices(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                            DesktopNoticeLimits limits = {}, QObject *parent = nullptr);
    ~DesktopNotices() override;

    // Off, nothing reaches the bus at all, and notices waiting to go are dropped.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // Returns at once; the notice appears when the service has answered.
    void show(const PageNotice &notice);

    // The notice's texts as plain text (the body is escaped on its way out
    // to a service that reads markup).
    static QString summaryOf(PageNotice::Kind kind);
    static QString bodyOf(const PageNotice &notice);

    // The program's icon, as packaging installs it and the desktop entry names it.
    static QString iconName();

Q_SIGNALS:
    // The user clicked "Last Checks" on one of our notices.
    void lastChecksRequested();

private Q_SLOTS:
    // QtDBus connects bus signals by slot signature only.
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    // One notice of a kind on the screen, and at most one waiting for it.
    struct Slot
    {
        uint id = 0;       // the service's id of the one shown, 0 when none
        bool sending = false;
        std::optional<PageNotice> waiting;
    };
    enum class Capabilities { Unknown, Asking, Known };

    Slot &slotOf(PageNotice::Kind kind) { return m_slots[size_t(kind)]; }
    void askCapabilities();
    void capabilitiesAnswered(QDBusPendingCallWatcher *call, int generation);
    void sendWaiting();
    void send(PageNotice::Kind kind);
    void notifyAnswered(QDBusPendingCallWatcher *call, PageNotice::Kind kind, int generation);
    void serviceOwnerChanged(const QString &newOwner);
    void dropWaiting();
    // Logs a failed call about the notices with these summaries.
    void logFailure(const QDBusPendingCallWatcher &call, const QStringList &summaries);
    void logAbsence(const QString &why);

    QDBusConnection m_bus;
    DesktopNoticeLimits m_limits;
    QDBusServiceWatcher m_watcher;
    bool m_enabled = true;
    Capabilities m_capabilitiesState = Capabilities::Unknown;
    QStringList m_capabilities;
    std::array<Slot, PageNotice::KindCount> m_slots;
    // Counts the services seen: answers from one that has gone are stale.
    int m_generation = 0;
    bool m_absenceLogged = false;
};
