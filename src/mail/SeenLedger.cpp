// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SeenLedger.h"

#include "SafeFile.h"
#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSeen, "korvelle.mail.seen")

namespace {

const QByteArray kHeading = "# Quen Korvelle: unique ids of the messages already examined, by mail account.\n";
const QByteArray kAccount = "account ";
// Every account at its most, with room to spare; a larger file is none of ours.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

} // namespace

bool isUniqueId(QByteArrayView id)
{
    if (id.isEmpty() || id.size() > SeenLedger::MaxIdLength)
        return false;
    for (const char c : id) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

QString SeenLedger::defaultPath()
{
    return SettingsStore::folderPath() + QLatin1String("/Seen Messages");
}

QString SeenLedger::accountKey(const QString &user, const QString &host)
{
    return user + QLatin1Char('@') + host;
}

QSet<QByteArray> SeenLedger::seen(const QString &account)
{
    load();
    const QList<QByteArray> ids = m_accounts.value(account);
    return QSet<QByteArray>(ids.begin(), ids.end());
}

QList<QByteArray> SeenLedger::ids(const QString &account)
{
    load();
    return m_accounts.value(account);
}

QString SeenLedger::remember(const QString &account, const QList<QByteArray> &ids, bool settled)
{
    load();
    const auto it = m_accounts.constFind(account);
    if (it == m_accounts.cend() ? ids.isEmpty() : *it == ids)
        return {};
    QSet<QByteArray> unsettled = m_unsettled.value(account);
    unsettled.intersect(QSet<QByteArray>(ids.begin(), ids.end()));
    if (!settled) {
        const QSet<QByteArray> known =
            it == m_accounts.cend() ? QSet<QByteArray>() : QSet<QByteArray>(it->begin(), it->end());
        for (const QByteArray &id : ids) {
            if (!known.contains(id))
                unsettled.insert(id);
        }
    }
    if (unsettled.isEmpty())
        m_unsettled.remove(account);
    else
        m_unsettled.insert(account, unsettled);
    // An empty mailbox leaves nothing to remember: no entry, as for an account never checked.
    if (ids.isEmpty())
        m_accounts.remove(account);
    else
        m_accounts.insert(account, ids);
    return save();
}

QString SeenLedger::settle()
{
    if (m_unsettled.isEmpty())
        return {};
    m_unsettled.clear();
    return save();
}

QByteArray SeenLedger::toText() const
{
    QByteArray text = kHeading;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        const QSet<QByteArray> unsettled = m_unsettled.value(it.key());
        QByteArray lines;
        for (const QByteArray &id : *it) {
            if (!unsettled.contains(id))
                lines += id + '\n';
        }
        if (lines.isEmpty())
            continue;
        // Blanks, '%' and line ends in a user name would break the line apart.
        text += kAccount + QUrl::toPercentEncoding(it.key(), "@:[]") + '\n' + lines;
    }
    return text;
}

QMap<QString, QList<QByteArray>> SeenLedger::fromText(const QByteArray &text, QStringList *problems)
{
    QMap<QString, QList<QByteArray>> accounts;
    QString account;      // the account whose ids follow; none before the first
    bool inAccount = false;
    bool bad = false;     // the current account (or the lines before any) had a bad line
    QList<QByteArray> ids;
    const auto problem = [problems](const QString &why) {
        if (problems)
            problems->append(why);
    };
    const auto finish = [&] {
        if (inAccount && !bad && !ids.isEmpty())
            accounts.insert(account, ids);
        ids.clear();
        bad = false;
    };
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArrayView line(lines[n]);
        if (line.endsWith('\r'))
            line.chop(1);
        // Comments start with "# "; an id holds no blank, so none is taken for one.
        if (line.isEmpty() || line.startsWith("# "))
            continue;
        if (line.startsWith(kAccount)) {
            finish();
            account = QUrl::fromPercentEncoding(line.sliced(kAccount.size()).toByteArray());
            inAccount = true;
            if (account.isEmpty() || accounts.contains(account)) {
                problem(QStringLiteral("line %1 names no account or one named before").arg(n + 1));
                bad = true;
            }
            continue;
        }
        if (bad)
            continue;
        if (!inAccount || !isUniqueId(line)) {
            problem(QStringLiteral("line %1 is no unique id%2")
                        .arg(n + 1)
                        .arg(inAccount ? QString() : QStringLiteral(" of an account")));
            bad = true;
        } else if (ids.size() == MaxIdsPerAccount) {
            problem(QStringLiteral("line %1 is more than %2 ids for one account").arg(n + 1).arg(MaxIdsPerAccount));
            bad = true;
        } else {
            ids.append(line.toByteArray());
        }
    }
    finish();
    return accounts;
}

void SeenLedger::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QFile file(m_path);
    if (!file.exists())
        return;
    QStringList problems;
    if (!file.open(QIODevice::ReadOnly))
        problems.append(file.errorString());
    else if (file.size() > kMaxFileBytes)
        problems.append(QStringLiteral("it is larger than %1 bytes").arg(kMaxFileBytes));
    else
        m_accounts = fromText(file.readAll(), &problems);
    if (!problems.isEmpty()) {
        // One line however many are bad; each account named there is checked
        // as if for the first time, which pages for new mail rather than miss it.
        qCWarning(lcSeen).noquote() << "The messages already examined, in" << m_path
                                    << "could not all be read (" + problems.constFirst()
                                           + (problems.size() > 1 ? QStringLiteral(", and %1 more problems")
                                                                        .arg(problems.size() - 1)
                                                                  : QString())
                                           + "); the accounts concerned are checked as if for the first time";
    }
}

QString SeenLedger::save() const
{
    const QString error = writeOwnerOnlyFileMakingFolder(m_path, toText());
    if (!error.isEmpty())
        qCWarning(lcSeen).noquote() << "The messages already examined could not be written to" << m_path
                                    << "(" + error + ")";
    return error;
}
