// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DesktopNotices.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcNotices, "korvelle.delivery.notices", QtInfoMsg)

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString appName = QStringLiteral("Quen Korvelle");
const QString lastChecksAction = QStringLiteral("last-checks");
// The program's desktop entry (packaging/quen-korvelle.desktop), by which a
// desktop groups our notices with the program.
const QString desktopEntry = QStringLiteral("quen-korvelle");

// Urgency levels of the notification protocol.
constexpr uchar urgencyNormal = 1;
constexpr uchar urgencyCritical = 2;

// A sender or subject can be as long as a header line; a notice shows a few words.
constexpr qsizetype maxNameLength = 80;
constexpr qsizetype maxReasonLength = 240;

QString clipped(const QString &text, qsizetype length)
{
    const QString simple = text.simplified();
    if (simple.size() <= length)
        return simple;
    return simple.left(length - 1).trimmed() + QChar(0x2026);
}

QString messageText(const QString &sender, const QString &subject)
{
    const QString from = clipped(sender, maxNameLength);
    const QString about = clipped(subject, maxNameLength);
    if (!from.isEmpty() && !about.isEmpty())
        return QStringLiteral("the mail from %1 about \u201c%2\u201d").arg(from, about);
    if (!from.isEmpty())
        return QStringLiteral("the mail from %1").arg(from);
    if (!about.isEmpty())
        return QStringLiteral("the mail about \u201c%1\u201d").arg(about);
    return QStringLiteral("the new mail");
}

// The reason as a sentence of its own after the first one.
QString reasonText(const QString &reason)
{
    QString text = clipped(reason, maxReasonLength);
    if (text.isEmpty())
        return {};
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) && !text.endsWith(QLatin1Char('?'))
        && !text.endsWith(QChar(0x2026)))
        text += QLatin1Char('.');
    return QLatin1Char(' ') + text;
}

// Servers that read markup in the body take these three as markup.
QString escapedMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

bool isFailure(PageNotice::Kind kind)
{
    return kind == PageNotice::Kind::Failed || kind == PageNotice::Kind::GivenUp;
}

// Good news leaves by itself; a page owed stays as long as the desktop keeps
// its notices; a page lost stays until the user has seen it, and since each
// kind replaces its last one, they do not pile up.
int expireTimeoutMs(PageNotice::Kind kind)
{
    switch (kind) {
    case PageNotice::Kind::Sent:
        return 10'000;
    case PageNotice::Kind::Owed:
        return -1;
    case PageNotice::Kind::Failed:
    case PageNotice::Kind::GivenUp:
        return 0;
    }
    return -1;
}

// Errors that say no notification service is there, as opposed to one that
// is there and refuses or is slow.
bool meansAbsent(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return true;
    default:
        return false;
    }
}

int callLimitMs(std::chrono::milliseconds limit)
{
    return int(std::clamp<qint64>(limit.count(), 1, INT_MAX));
}

} // namespace

DesktopNotices::DesktopNotices(const QDBusConnection &bus, DesktopNoticeLimits limits, QObject *parent)
    : QObject(parent),
      m_bus(bus),
      m_limits(limits),
      m_watcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { serviceOwnerChanged(newOwner); });
    // Given by the well-known name, QtDBus takes the signals only from the
    // service's owner of the moment, whoever that is later.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint,QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint,uint)));
}

DesktopNotices::~DesktopNotices()
{
    m_bus.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                     SLOT(actionInvoked(uint,QString)));
    m_bus.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                     SLOT(notificationClosed(uint,uint)));
}

QString DesktopNotices::iconName()
{
    return QStringLiteral("quen-korvelle");
}

QString DesktopNotices::summaryOf(PageNotice::Kind kind)
{
    switch (kind) {
    case PageNotice::Kind::Sent:
        return QStringLiteral("Page sent");
    case PageNotice::Kind::Owed:
        return QStringLiteral("Page not sent yet");
    case PageNotice::Kind::Failed:
        return QStringLiteral("Page failed");
    case PageNotice::Kind::GivenUp:
        return QStringLiteral("Page given up");
    }
    return {};
}

QString DesktopNotices::bodyOf(const PageNotice &notice)
{
    const QString channel = clipped(notice.channel, maxNameLength);
    QString page = QStringLiteral("the page for %1").arg(messageText(notice.sender, notice.subject));
    if (channel.isEmpty())
        page[0] = page[0].toUpper();
    else
        page = channel + QStringLiteral(": ") + page;

    switch (notice.kind) {
    case PageNotice::Kind::Sent:
        return page + QStringLiteral(" went out.");
    case PageNotice::Kind::Owed:
        return page + QStringLiteral(" did not go out.") + reasonText(notice.reason)
               + QStringLiteral(" It will be tried again.");
    case PageNotice::Kind::Failed:
        return page + QStringLiteral(" did not go out.") + reasonText(notice.reason);
    case PageNotice::Kind::GivenUp:
        return page + QStringLiteral(" did not go out and will not be tried again.") + reasonText(notice.reason);
    }
    return page;
}

void DesktopNotices::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        dropWaiting();
}

void DesktopNotices::show(const PageNotice &notice)
{
    if (!m_enabled)
        return;
    if (!m_bus.isConnected()) {
        logAbsence(QStringLiteral("there is no session bus"));
        return;
    }
    // A newer notice of the kind stands for the one still waiting.
    slotOf(notice.kind).waiting = notice;
    sendWaiting();
}

void DesktopNotices::sendWaiting()
{
    if (!m_enabled)
        return;
    bool anyWaiting = false;
    for (const Slot &slot : m_slots)
        anyWaiting = anyWaiting || slot.waiting.has_value();
    if (!anyWaiting)
        return;
    switch (m_capabilitiesState) {
    case Capabilities::Unknown:
        askCapabilities();
        return;
    case Capabilities::Asking:
        return;
    case Capabilities::Known:
        break;
    }
    for (int kind = 0; kind < PageNotice::KindCount; ++kind) {
        const Slot &slot = m_slots[size_t(kind)];
        // One call per kind at a time: the next one needs the id this one gets.
        if (slot.waiting && !slot.sending)
            send(PageNotice::Kind(kind));
    }
}

void DesktopNotices::askCapabilities()
{
    m_capabilitiesState = Capabilities::Asking;
    const QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface,
                                                                QStringLiteral("GetCapabilities"));
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, callLimitMs(m_limits.call)), this);
    const int generation = m_generation;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *done) { capabilitiesAnswered(done, generation); });
}

void DesktopNotices::capabilitiesAnswered(QDBusPendingCallWatcher *call, int generation)
{
    call->deleteLater();
    // The service changed meanwhile, and its successor has been asked.
    if (generation != m_generation)
        return;
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        m_capabilitiesState = Capabilities::Unknown;
        QStringList summaries;
        for (const Slot &slot : m_slots) {
            if (slot.waiting)
                summaries.append(summaryOf(slot.waiting->kind));
        }
        logFailure(*call, summaries);
        dropWaiting();
        return;
    }
    m_capabilities = reply.value();
    m_capabilitiesState = Capabilities::Known;
    qCDebug(lcNotices) << "The notification service offers" << m_capabilities;
    sendWaiting();
}

void DesktopNotices::send(PageNotice::Kind kind)
{
    Slot &slot = slotOf(kind);
    const PageNotice notice = *slot.waiting;
    slot.waiting.reset();
    slot.sending = true;

    QString body = bodyOf(notice);
    if (m_capabilities.contains(QLatin1String("body-markup")))
        body = escapedMarkup(body);
    QStringList actions;
    if (m_capabilities.contains(QLatin1String("actions")))
        actions = {lastChecksAction, QStringLiteral("Last Checks")};
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(isFailure(kind) ? urgencyCritical : urgencyNormal)},
        {QStringLiteral("desktop-entry"), desktopEntry},
    };

    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    message.setArguments({appName, QVariant::fromValue(slot.id), iconName(), summaryOf(kind), body, actions, hints,
                          QVariant::fromValue(qint32(expireTimeoutMs(kind)))});
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, callLimitMs(m_limits.call)), this);
    const int generation = m_generation;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, kind, generation](QDBusPendingCallWatcher *done) { notifyAnswered(done, kind, generation); });
}

void DesktopNotices::notifyAnswered(QDBusPendingCallWatcher *call, PageNotice::Kind kind, int generation)
{
    call->deleteLater();
    Slot &slot = slotOf(kind);
    slot.sending = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        logFailure(*call, {summaryOf(kind)});
    } else if (generation == m_generation) {
        slot.id = reply.value();
        qCDebug(lcNotices).noquote() << QStringLiteral("Desktop notice \"%1\" shown as %2").arg(summaryOf(kind)).arg(slot.id);
    }
    sendWaiting();
}

void DesktopNotices::logFailure(const QDBusPendingCallWatcher &call, const QStringList &summaries)
{
    const QDBusError error = call.error();
    if (meansAbsent(error)) {
        logAbsence(QStringLiteral("no notification service runs on the session bus"));
        return;
    }
    // "the notice "Page sent"", "the notices "Page sent", "Page failed"", or none.
    QString notices;
    if (!summaries.isEmpty()) {
        notices = summaries.size() == 1 ? QStringLiteral("the notice ") : QStringLiteral("the notices ");
        notices += QLatin1Char('"') + summaries.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    }
    QString line;
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout) {
        line = QStringLiteral("The notification service did not answer within %1 ms").arg(m_limits.call.count());
        if (!notices.isEmpty())
            line += QStringLiteral("; %1 %2 not shown").arg(notices, summaries.size() == 1 ? QStringLiteral("was")
                                                                                             : QStringLiteral("were"));
        line += QLatin1Char('.');
    } else {
        line = QStringLiteral("The notification service did not show %1: %2 (%3)")
                   .arg(notices.isEmpty() ? QStringLiteral("notices") : notices, error.message(), error.name());
    }
    qCWarning(lcNotices).noquote() << line;
}

void DesktopNotices::logAbsence(const QString &why)
{
    // Once until a service appears: a desktop without one would otherwise
    // have a line at every page.
    const QString line = QStringLiteral("Desktop notices are not shown: %1.").arg(why);
    if (m_absenceLogged) {
        qCDebug(lcNotices).noquote() << line;
        return;
    }
    m_absenceLogged = true;
    qCInfo(lcNotices).noquote() << line;
}

void DesktopNotices::dropWaiting()
{
    for (Slot &slot : m_slots)
        slot.waiting.reset();
}

void DesktopNotices::serviceOwnerChanged(const QString &newOwner)
{
    // A new service knows nothing of the old one's notices or offers.
    ++m_generation;
    m_capabilitiesState = Capabilities::Unknown;
    m_capabilities.clear();
    for (Slot &slot : m_slots)
        slot.id = 0;
    if (!newOwner.isEmpty())
        m_absenceLogged = false;
    sendWaiting();
}

void DesktopNotices::actionInvoked(uint id, const QString &actionKey)
{
    if (id == 0 || actionKey != lastChecksAction)
        return;
    for (const Slot &slot : m_slots) {
        if (slot.id == id) {
            Q_EMIT lastChecksRequested();
            return;
        }
    }
}

void DesktopNotices::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    for (Slot &slot : m_slots) {
        if (slot.id == id && id != 0)
            slot.id = 0;
    }
}
