// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// Whether the text is a unique id as POP3 servers give them (RFC 1939): 1 to
// 70 characters, each printable ASCII from '!' to '~'.
bool isUniqueId(QByteArrayView id);

// The unique ids (UIDL) of the messages the checks have already examined, per
// mail account, so that a message is judged once however the message count
// moves, and a restart neither repeats a page nor skips one. Kept in "Seen
// Messages" in the settings folder, mode 0600, replaced whole or not at all,
// and only when it changed.
class SeenLedger final
{
public:
    // A mailbox holding more messages than this is left to the count.
    static constexpr qsizetype MaxIdsPerAccount = 100'000;
    static constexpr qsizetype MaxIdLength = 70;

    explicit SeenLedger(QString path = defaultPath()) : m_path(std::move(path)) {}
    static QString defaultPath();
    const QString &path() const { return m_path; }
    // "user@host", the host as the settings give it (with its port, if any).
    static QString accountKey(const QString &user, const QString &host);

    // The ids seen for the account: none for an account never checked, or
    // whose entry in the file could not be read. The file is read at the
    // first call.
    QSet<QByteArray> seen(const QString &account);
    // The same ids in the order the server listed them.
    QList<QByteArray> ids(const QString &account);
    // After a check that ran to its end: exactly the ids the server listed
    // count as seen for the account, so that ids of deleted mail go. Writes
    // the file when that changed; "" when written or not needed, otherwise
    // why not (logged; the ids are kept in memory all the same).
    // Not `settled`: what became of the new ones is not on the disk yet, so
    // they count as seen in memory only, and the file leaves them out until
    // settle(): a restart examines them again.
    QString remember(const QString &account, const QList<QByteArray> &ids, bool settled = true);
    // What became of the ids remembered unsettled is on the disk now: the
    // file counts them as seen too.
    QString settle();

    // The file's text: a comment line, then per account a line "account "
    // and its key (percent-encoded where it needs it), followed by its ids one
    // a line, in the order the server listed them (less those unsettled).
    QByteArray toText() const;
    // Reads that text back. An account with a line that is neither an id nor
    // the start of an account (or with too many ids) is left out, and
    // `problems` says why; the other accounts are read.
    static QMap<QString, QList<QByteArray>> fromText(const QByteArray &text, QStringList *problems = nullptr);

private:
    void load();
    QString save() const;

    QString m_path;
    bool m_loaded = false;
    // The account key to its ids, in the order the server listed them.
    QMap<QString, QList<QByteArray>> m_accounts;
    // Of those, per account, the ids the file leaves out until settle().
    QMap<QString, QSet<QByteArray>> m_unsettled;
};
