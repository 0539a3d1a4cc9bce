// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DialMarker.h"

#include "DialLog.h"
#include "SafeFile.h"
#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>

namespace {

// Keeps the record of one dialled activation as text on disk and compares such records. Writing
// goes from the fields through toText to the file; reading comes back through fromText, which
// rejects a record that lacks an identifying value. Both directions walk the kFields table, so
// they agree on the keys. NetworkManagerDialUp writes the record once a dial has yielded a handle,
// and on a later dial compares it by sameAs with the connection it finds up.
const QByteArray kHeading = "# Quen Korvelle: the dial-up connection it brought up and has not taken down yet.\n";
// A marker is a few short lines; anything larger is not one.
constexpr qint64 kMaxFileBytes = 64 * 1024;

struct Field
{
    const char *key;
    QString DialledActivation::*value;
};

// A key must hold no blank, since fromText ends it at the first one. After a key is renamed, its
// value in files already written is ignored.
constexpr Field kFields[] = {
    {"profile", &DialledActivation::profileName},
    {"uuid", &DialledActivation::profileUuid},
    {"active", &DialledActivation::activeConnection},
    {"service", &DialledActivation::serviceOwner},
    {"boot", &DialledActivation::boot},
};

} // namespace

bool DialledActivation::sameAs(const DialledActivation &other) const
{
    // Empty identifiers never match, not even each other. Two empty boot ids do, and then the
    // other three values decide.
    return !profileUuid.isEmpty() && !activeConnection.isEmpty() && !serviceOwner.isEmpty()
        && profileUuid == other.profileUuid && activeConnection == other.activeConnection
        && serviceOwner == other.serviceOwner && boot == other.boot;
}

QByteArray DialledActivation::toText() const
{
    QByteArray text = kHeading;
    // Encoding turns a blank or line break inside a value into %20 or %0A, so each field stays on
    // one line; "/" and ":" stay legible, as in ":1.42".
    for (const Field &field : kFields)
        text += QByteArray(field.key) + ' ' + QUrl::toPercentEncoding(this->*field.value, "/:") + '\n';
    return text;
}

std::optional<DialledActivation> DialledActivation::fromText(const QByteArray &text)
{
    DialledActivation activation;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype blank = line.indexOf(' ');
        // An empty value is written as "boot " and trimmed to "boot": no blank is found, so the
        // whole line is the key and the value is empty.
        const QByteArray key = blank < 0 ? line : line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        for (const Field &field : kFields) {
            if (key == field.key)
                activation.*field.value = QUrl::fromPercentEncoding(value);
        }
    }
    if (activation.profileUuid.isEmpty() || activation.activeConnection.isEmpty()
        || activation.serviceOwner.isEmpty())
        return std::nullopt;
    return activation;
}

QString currentBootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(64).trimmed());
}

QString DialMarker::defaultPath()
{
    return SettingsStore::folderPath() + QLatin1String("/Dialled Connection");
}

std::optional<DialledActivation> DialMarker::read() const
{
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    QString why;
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
    } else if (file.size() > kMaxFileBytes) {
        why = QStringLiteral("it is larger than %1 bytes").arg(kMaxFileBytes);
    } else if (auto activation = DialledActivation::fromText(file.readAll())) {
        return activation;
    } else {
        why = QStringLiteral("it does not name an activation");
    }
    qCWarning(lcDialUp).noquote() << "The dial-up connection left up by an earlier run, in" << m_path
                                  << "could not be read (" + why + "); a profile found up is left up";
    return std::nullopt;
}

QString DialMarker::write(const DialledActivation &activation) const
{
    const QString error = writeOwnerOnlyFileMakingFolder(m_path, activation.toText());
    if (!error.isEmpty())
        qCWarning(lcDialUp).noquote() << "Cannot note the dial-up connection in" << m_path << "(" + error
                                             + "); should this run end before it hangs up, the next one leaves it up";
    return error;
}

bool DialMarker::remove() const
{
    QFile file(m_path);
    // A file that is already gone counts as removed.
    if (!file.exists() || file.remove())
        return true;
    qCWarning(lcDialUp).noquote() << "Cannot remove" << m_path << "(" + file.errorString() + ")";
    return false;
}
