// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SecretServiceLock.h"

#include "Wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>

// Asks the Secret Service over the session bus which items match, whether the default collection
// is locked, and to unlock objects. Each request goes through call(), which waits for the reply
// and sorts the outcome into an Answer; the public methods read the reply's arguments only when
// that is Answered. unlock() may need a second stage: the service hands back a prompt object,
// which is started with one call and reports its end by a signal. Events run during the waits, so
// other code of the program can run before a method returns.
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Names of D-Bus errors that mean nobody serves the Secret Service.
bool meansAbsent(const QString &errorName)
{
    // The first two concern the service's name, the last two the connection to the bus. Other
    // errors come out as Failed, with the error's name and message as text.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.NoServer")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// `message` is empty when there was no bus or the wait ran out, and holds the error when the
// service refused, so its arguments count only with Answered.
struct Reply
{
    SecretServiceLock::Answer answer = SecretServiceLock::Answer::Failed;
    QDBusMessage message;
    QString error;
};

// One call, awaited while events run, for at most `limit`.
Reply call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
           std::chrono::milliseconds limit)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {SecretServiceLock::Answer::Absent, {}, QStringLiteral("no session bus")};
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    // The call may start the service (D-Bus activation), as a desktop starts gnome-keyring.
    const QDBusPendingCall pending = bus.asyncCall(message, int(limit.count()));
    QDBusPendingCallWatcher watcher(pending);
    // The same limit is given to the D-Bus call and to this wait; whichever runs out first, the
    // caller sees TimedOut.
    if (!waitUntil([&] { return watcher.isFinished(); }, QDeadlineTimer(limit)))
        return {SecretServiceLock::Answer::TimedOut, {}, QStringLiteral("no answer in time")};
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // QtDBus reports its own expired timeout as this error, so it must be told apart before
        // the general error case.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            return {SecretServiceLock::Answer::TimedOut, reply, QStringLiteral("no answer in time")};
        return {meansAbsent(reply.errorName()) ? SecretServiceLock::Answer::Absent : SecretServiceLock::Answer::Failed,
                reply, reply.errorName() + QLatin1String(": ") + reply.errorMessage()};
    }
    return {SecretServiceLock::Answer::Answered, reply, {}};
}

// An array of object paths arrives still marshalled inside the variant, and qdbus_cast unpacks it.
// An invalid variant gives an empty list.
QStringList pathsIn(const QVariant &value)
{
    QStringList paths;
    const QList<QDBusObjectPath> list = qdbus_cast<QList<QDBusObjectPath>>(value);
    for (const QDBusObjectPath &path : list)
        paths.append(path.path());
    return paths;
}

// Unlock takes an array of object paths; a plain string list would be sent with another D-Bus
// signature.
QList<QDBusObjectPath> objectPaths(const QStringList &paths)
{
    QList<QDBusObjectPath> list;
    for (const QString &path : paths)
        list.append(QDBusObjectPath(path));
    return list;
}

} // namespace

void SecretPromptWatcher::onCompleted(bool wasDismissed, const QDBusVariant &)
{
    completed = true;
    dismissed = wasDismissed;
}

SecretServiceLock::SecretServiceLock(std::chrono::milliseconds replyLimit, std::chrono::milliseconds promptLimit)
    : m_replyLimit(replyLimit), m_promptLimit(promptLimit)
{
    // QtDBus can send the attribute map of search() only once its type is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

QString SecretServiceLock::defaultCollectionPath()
{
    return QStringLiteral("/org/freedesktop/secrets/aliases/default");
}

SecretServiceLock::Items SecretServiceLock::search(const QMap<QString, QString> &attributes) const
{
    const Reply reply = call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                             {QVariant::fromValue(attributes)}, m_replyLimit);
    Items items;
    items.answer = reply.answer;
    items.error = reply.error;
    if (reply.answer == Answer::Answered) {
        // SearchItems returns the unlocked items first, then the locked ones. value() gives an
        // invalid variant for a missing argument, which leaves that list empty.
        const QVariantList values = reply.message.arguments();
        items.unlocked = pathsIn(values.value(0));
        items.locked = pathsIn(values.value(1));
    }
    return items;
}

SecretServiceLock::Lock SecretServiceLock::defaultCollection() const
{
    const Reply reply = call(defaultCollectionPath(), kProperties, QStringLiteral("Get"),
                             {kCollectionInterface, QStringLiteral("Locked")}, m_replyLimit);
    Lock lock;
    lock.answer = reply.answer;
    lock.error = reply.error;
    if (reply.answer == Answer::Answered)
        lock.locked = reply.message.arguments().value(0).value<QDBusVariant>().variant().toBool();
    return lock;
}

SecretServiceLock::Unlock SecretServiceLock::unlock(const QStringList &paths, bool mayPrompt, bool &prompted,
                                                   QString &error) const
{
    // Set first, so that each return before the prompt is started leaves it false. `error` is
    // written only where the result is Failed.
    prompted = false;
    const Reply reply = call(kServicePath, kServiceInterface, QStringLiteral("Unlock"),
                             {QVariant::fromValue(objectPaths(paths))}, m_replyLimit);
    if (reply.answer == Answer::TimedOut)
        return Unlock::TimedOut;
    if (reply.answer != Answer::Answered) {
        error = reply.error;
        return Unlock::Failed;
    }
    // The second return value is the prompt's path; "/" stands for no prompt needed.
    const QString prompt = reply.message.arguments().value(1).value<QDBusObjectPath>().path();
    if (prompt.isEmpty() || prompt == QLatin1String("/"))
        return Unlock::Unlocked; // it needed no password (gnome-keyring's empty-password collection)

    if (!mayPrompt) {
        // The prompt object is not wanted: it goes away unanswered.
        call(prompt, kPromptInterface, QStringLiteral("Dismiss"), {}, m_replyLimit);
        return Unlock::WouldPrompt;
    }

    // Lives on the stack, so every branch below runs on to the disconnect at the end instead of
    // returning early.
    SecretPromptWatcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // QtDBus subscribes to a bus signal only by the slot's name. Subscribed
    // before Prompt is called, so a prompt that completes at once is not missed.
    bus.connect(kService, prompt, kPromptInterface, QStringLiteral("Completed"), &watcher,
                SLOT(onCompleted(bool, QDBusVariant)));
    prompted = true;
    qCInfo(lcKeyring) << "Asking for the keyring's password to unlock it";
    const Reply shown = call(prompt, kPromptInterface, QStringLiteral("Prompt"), {QString()}, m_replyLimit);
    // Up to four limits add up here: with 5 s for replies and 60 s for the prompt, Unlock, Prompt,
    // the user's wait and Dismiss can take about 5 + 5 + 60 + 5 = 75 s.
    Unlock result = Unlock::Dismissed;
    // Prompt's reply only says that the prompt was started. The user's decision comes with
    // Completed, which has the longer wait of its own under m_promptLimit.
    if (shown.answer == Answer::TimedOut) {
        result = Unlock::TimedOut;
    } else if (shown.answer != Answer::Answered) {
        error = shown.error;
        result = Unlock::Failed;
    } else if (!waitUntil([&] { return watcher.completed; }, QDeadlineTimer(m_promptLimit))) {
        // Takes the prompt back once nobody waits for it; the outcome is TimedOut whatever Dismiss
        // answers.
        call(prompt, kPromptInterface, QStringLiteral("Dismiss"), {}, m_replyLimit);
        result = Unlock::TimedOut;
    } else {
        result = watcher.dismissed ? Unlock::Dismissed : Unlock::Unlocked;
    }
    bus.disconnect(kService, prompt, kPromptInterface, QStringLiteral("Completed"), &watcher,
                   SLOT(onCompleted(bool, QDBusVariant)));
    return result;
}
