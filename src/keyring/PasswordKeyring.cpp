// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PasswordKeyring.h"

#include "SecretServiceLock.h"
#include "Timings.h"
#include "Wait.h"

#include <qt6keychain/keychain.h>

#include <QLoggingCategory>
#include <QPointer>

// Debug lines (each operation and its outcome) are off unless asked for.
Q_LOGGING_CATEGORY(lcKeyring, "korvelle.keyring", QtInfoMsg)

namespace {

// What QtKeychain's Secret Service backend (libsecret) says when nothing
// serves the keyring: the D-Bus errors, or no session bus at all.
bool meansNoKeyring(const QString &text)
{
    // Parts of messages, not whole ones: the text
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." matches the first sign although
    // it begins differently.
    static const char *const kSigns[] = {
        "org.freedesktop.DBus.Error.ServiceUnknown",
        "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.NoServer",
        "org.freedesktop.DBus.Error.Disconnected",
        "not provided by any .service files",
        "Could not connect",
        "autolaunch",
        "D-Bus is not running",
    };
    for (const char *sign : kSigns) {
        if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Success becomes Done for every kind of job; read() turns it into Found once it has the password.
// The switch has no default, so a compiler can warn when QtKeychain gains an error code.
KeyringOutcome outcomeOf(QKeychain::Error error, const QString &text)
{
    switch (error) {
    case QKeychain::NoError:
        return {KeyringOutcome::Result::Done, {}, {}};
    case QKeychain::EntryNotFound:
        return {KeyringOutcome::Result::NotFound, {}, text};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {KeyringOutcome::Result::Locked, {}, text};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {KeyringOutcome::Result::NoKeyring, {}, text};
    // These codes do not say what went wrong, so the text decides after the switch between a
    // missing keyring and a plain error.
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return {meansNoKeyring(text) ? KeyringOutcome::Result::NoKeyring : KeyringOutcome::Result::Error, {}, text};
}

// Starts the job and waits for it while events run, at most `limit`. A job
// that does not end in time is left to end on its own (it deletes itself).
KeyringOutcome run(QKeychain::Job *job, std::chrono::milliseconds limit, QString *text = nullptr)
{
    bool finished = false;
    KeyringOutcome outcome;
    QObject context; // ends the connection when this returns
    // Connected before the job starts, so an early finish is not missed. The lambda refers to
    // locals of this function; with `context` as receiver the connection ends on return, and a job
    // that finishes after the time limit cannot write to them.
    QObject::connect(job, &QKeychain::Job::finished, &context, [&](QKeychain::Job *done) {
        finished = true;
        outcome = outcomeOf(done->error(), done->error() == QKeychain::NoError ? QString() : done->errorString());
        // The cast holds only for a read job, so `text` may be passed with no other kind.
        if (text && done->error() == QKeychain::NoError)
            *text = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
    });
    // The job deletes itself after finishing, so it must not be touched once the wait is over.
    // What is needed from it is copied in the lambda.
    job->setAutoDelete(true);
    job->start();
    if (!waitUntil([&] { return finished; }, QDeadlineTimer(limit)))
        return {KeyringOutcome::Result::TimedOut, {}, QStringLiteral("no answer in time")};
    return outcome;
}

const char *resultName(KeyringOutcome::Result result)
{
    switch (result) {
    case KeyringOutcome::Result::Done:
        return "done";
    case KeyringOutcome::Result::Found:
        return "found";
    case KeyringOutcome::Result::NotFound:
        return "not found";
    case KeyringOutcome::Result::NoKeyring:
        return "no keyring";
    case KeyringOutcome::Result::Locked:
        return "locked";
    case KeyringOutcome::Result::TimedOut:
        return "timed out";
    case KeyringOutcome::Result::Error:
        break;
    }
    return "error";
}

} // namespace

// Gives, for example, "locked (the unlock prompt was dismissed)", or just "done" when there is no
// error text. The password is left out, which is why the log lines use this.
QString KeyringOutcome::summary() const
{
    const QString name = QString::fromLatin1(resultName(result));
    return error.isEmpty() ? name : name + QLatin1String(" (") + error + QLatin1Char(')');
}

// Empty after a success. Only the Error case shows the keyring's own text; the others use fixed
// sentences.
QString KeyringOutcome::reason() const
{
    switch (result) {
    case Result::Done:
    case Result::Found:
        return {};
    case Result::NotFound:
        return QStringLiteral("The keyring holds no password for this account. "
                              "Enter the password in the settings window and click OK.");
    case Result::NoKeyring:
        return QStringLiteral("No keyring service is running.");
    case Result::Locked:
        return QStringLiteral("The keyring is locked. Unlock it and the next check will try again.");
    case Result::TimedOut:
        return QStringLiteral("The keyring did not answer in time.");
    case Result::Error:
        break;
    }
    return QStringLiteral("The keyring reported an error: ") + error;
}

PasswordKeyring::PasswordKeyring(const Timings &timings) : m_timings(timings) {}

PasswordKeyring::~PasswordKeyring() = default;

// Part of what identifies a stored entry, and also searched for as the "server" attribute in
// unlockFor. With another text, passwords saved earlier would no longer be found.
QString PasswordKeyring::service()
{
    return QStringLiteral("Quen Korvelle");
}

QString PasswordKeyring::account(const QString &user, const QString &host)
{
    return user + QLatin1Char('@') + host;
}

bool PasswordKeyring::unlockFor(const QString &account, bool forReading, KeyringAsking asking,
                                KeyringOutcome &failure)
{
    const SecretServiceLock lock(m_timings.keyringReply, m_timings.keyringPrompt);
    QStringList locked;
    // A read asks about the entry itself, which may lie outside the default collection. Writing
    // and removing go straight to the check of the default collection.
    if (forReading) {
        // The attributes QtKeychain's entries carry (libsecret schema org.qt.keychain).
        const SecretServiceLock::Items items =
            lock.search({{QStringLiteral("user"), account}, {QStringLiteral("server"), service()}});
        if (items.answer != SecretServiceLock::Answer::Answered)
            return true; // no Secret Service here (KWallet, or none): QtKeychain answers for itself
        // One readable match is enough, even if other matches are locked.
        if (!items.unlocked.isEmpty())
            return true;
        locked = items.locked;
    }
    // Reached by a write or removal, and by a read whose search found nothing at all.
    if (locked.isEmpty()) {
        // Where new entries go; a locked collection may hide its entries.
        const SecretServiceLock::Lock collection = lock.defaultCollection();
        // True here means only that nothing needs unlocking or that the lock state is unknown; the
        // QtKeychain job that follows reports any real failure.
        if (collection.answer != SecretServiceLock::Answer::Answered || !collection.locked)
            return true;
        locked = {SecretServiceLock::defaultCollectionPath()};
    }

    // Both conditions are needed. After a dismissed prompt m_asked is true, so the next call with
    // Allowed still gets false here and fails as locked without showing a prompt.
    const bool mayPrompt = asking == KeyringAsking::Allowed && !m_asked;
    bool prompted = false;
    QString error;
    const SecretServiceLock::Unlock unlocked = lock.unlock(locked, mayPrompt, prompted, error);
    // Set whatever the prompt led to, even an unlock; only settle() clears it again.
    if (prompted)
        m_asked = true;
    switch (unlocked) {
    case SecretServiceLock::Unlock::Unlocked:
        qCInfo(lcKeyring) << "The keyring was locked and is unlocked now";
        return true;
    // Unlocking needs the user's password but no prompt was permitted, so the keyring is left
    // locked and the operation is not tried.
    case SecretServiceLock::Unlock::WouldPrompt:
        failure = {KeyringOutcome::Result::Locked, {}, QStringLiteral("not asking for its password now")};
        break;
    case SecretServiceLock::Unlock::Dismissed:
        failure = {KeyringOutcome::Result::Locked, {}, QStringLiteral("the unlock prompt was dismissed")};
        break;
    case SecretServiceLock::Unlock::TimedOut:
        failure = {KeyringOutcome::Result::TimedOut, {}, QStringLiteral("unlocking took too long")};
        break;
    case SecretServiceLock::Unlock::Failed:
        failure = {KeyringOutcome::Result::Error, {}, error};
        break;
    }
    return false;
}

KeyringOutcome PasswordKeyring::settle(KeyringOutcome outcome)
{
    // NotFound is not a success, so a read that finds no entry leaves the once-only rule in force.
    // Each operation ends here, whichever way it went.
    if (outcome.succeeded())
        m_asked = false;
    return outcome;
}

KeyringOutcome PasswordKeyring::read(const QString &account, KeyringAsking asking)
{
    KeyringOutcome outcome;
    // When unlocking fails, no job is created and `outcome` already holds the reason.
    if (unlockFor(account, true, asking, outcome)) {
        auto *job = new QKeychain::ReadPasswordJob(service());
        job->setKey(account);
        // Without this QtKeychain could fall back to unencrypted settings when no keyring is
        // available; this way the job fails instead.
        job->setInsecureFallback(false);
        QString password;
        outcome = run(job, m_timings.keyringReply, &password);
        // An empty stored password also counts as Found, so callers should go by the result and
        // not by whether the text is empty.
        if (outcome.result == KeyringOutcome::Result::Done)
            outcome = {KeyringOutcome::Result::Found, password, {}};
    }
    qCDebug(lcKeyring).noquote() << "Reading the password for" << account << "from the keyring:" << outcome.summary();
    return settle(outcome);
}

KeyringOutcome PasswordKeyring::write(const QString &account, const QString &password, KeyringAsking asking)
{
    KeyringOutcome outcome;
    // False selects the check of the default collection, where a new entry will be placed.
    if (unlockFor(account, false, asking, outcome)) {
        auto *job = new QKeychain::WritePasswordJob(service());
        job->setKey(account);
        // Set before the job runs, so that a missing keyring makes the write fail rather than
        // leave the password in a plain settings file.
        job->setInsecureFallback(false);
        job->setTextData(password);
        outcome = run(job, m_timings.keyringReply);
    }
    qCDebug(lcKeyring).noquote() << "Writing the password for" << account << "to the keyring:" << outcome.summary();
    return settle(outcome);
}

KeyringOutcome PasswordKeyring::remove(const QString &account, KeyringAsking asking)
{
    KeyringOutcome outcome;
    if (unlockFor(account, false, asking, outcome)) {
        auto *job = new QKeychain::DeletePasswordJob(service());
        job->setKey(account);
        job->setInsecureFallback(false);
        // An account without an entry comes back as NotFound, not Done, so a caller for whom
        // "already gone" is good enough has to accept both.
        outcome = run(job, m_timings.keyringReply);
    }
    qCDebug(lcKeyring).noquote() << "Removing the password for" << account << "from the keyring:" << outcome.summary();
    return settle(outcome);
}
