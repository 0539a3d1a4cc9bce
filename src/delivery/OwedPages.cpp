// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "OwedPages.h"

#include "PageText.h"
#include "SafeFile.h"
#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QUrl>

#include <utility>

Q_LOGGING_CATEGORY(lcOwed, "korvelle.delivery", QtInfoMsg)

namespace {

const QByteArray kHeading = "# Quen Korvelle: a page that did not go out, tried again at every check.\n";
// What it keeps of each text, so that its file stays far below the limit it
// is read with however many pages join it: a page text as long as the
// longest text message, a sender, subject or result of a line or two.
constexpr qsizetype kMostTextChars = 1600;
constexpr qsizetype kMostWordChars = 500;
// Some 35 kilobytes at its largest (a character may take nine bytes
// encoded); anything larger is none of ours.
constexpr qint64 kMaxFileBytes = 64 * 1024;

QString kept(const QString &text, qsizetype most)
{
    return cutText(text, most, QStringLiteral("\u2026"));
}

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text, "@:[]/ ");
}

QString decoded(const QByteArray &text)
{
    return QUrl::fromPercentEncoding(text);
}

// The words of the file for what holds a page.
constexpr std::pair<HeldBy, const char *> kHoldWords[] = {
    {HeldBy::PageSettings, "settings"},
    {HeldBy::SimPin, "pin"},
    {HeldBy::Number, "number"},
    {HeldBy::PagerId, "pager"},
};

QByteArray holdText(const OwedPageHold &hold)
{
    for (const auto &[setting, word] : kHoldWords) {
        if (setting == hold.setting)
            return QByteArray(word) + ' ' + hold.salt.toHex() + ' ' + hold.fingerprint.toHex();
    }
    return {};
}

std::optional<OwedPageHold> readHold(const QByteArray &text)
{
    const QList<QByteArray> fields = text.split(' ');
    if (fields.size() != 3 || fields.at(1).isEmpty() || fields.at(2).isEmpty())
        return std::nullopt;
    for (const auto &[setting, word] : kHoldWords) {
        if (fields.at(0) != word)
            continue;
        OwedPageHold hold{setting, QByteArray::fromHex(fields.at(1)), QByteArray::fromHex(fields.at(2))};
        // Hexadecimal both, or it is none of ours.
        if (hold.salt.toHex() != fields.at(1).toLower() || hold.fingerprint.toHex() != fields.at(2).toLower())
            return std::nullopt;
        return hold;
    }
    return std::nullopt;
}

} // namespace

QString OwedPages::defaultPath()
{
    return SettingsStore::folderPath() + QLatin1String("/Owed Pages");
}

std::optional<OwedPage> OwedPages::owed()
{
    load();
    return m_page;
}

QString OwedPages::add(const QString &account, const QString &result, const QDateTime &now, bool attempted,
                       const Words &words, bool held, const std::optional<OwedPageHold> &hold)
{
    load();
    if (m_page) {
        if (attempted)
            ++m_page->attempts;
        ++m_page->messages;
        m_page->lastResult = kept(result, kMostWordChars);
        // The first message's words stay: the count says more came.
        if (m_page->text.isEmpty() && m_page->sender.isEmpty() && m_page->subject.isEmpty()) {
            m_page->text = kept(words.text, kMostTextChars);
            m_page->sender = kept(words.sender, kMostWordChars);
            m_page->subject = kept(words.subject, kMostWordChars);
        }
        if (words.orderId != 0)
            m_page->orderIds.append(words.orderId);
        // The latest failure that holds says what holds the page.
        if (held)
            m_page->hold = hold;
        m_page->held = m_page->held || held;
    } else {
        m_page = OwedPage{OwedPage::Kind::Mail, kept(account, kMostWordChars), now.toUTC(), attempted ? 1 : 0,
                          kept(result, kMostWordChars), 1};
        m_page->text = kept(words.text, kMostTextChars);
        m_page->sender = kept(words.sender, kMostWordChars);
        m_page->subject = kept(words.subject, kMostWordChars);
        if (words.orderId != 0)
            m_page->orderIds.append(words.orderId);
        m_page->held = held;
        if (held)
            m_page->hold = hold;
    }
    // The first order stays, for the text the page says is its own.
    while (m_page->orderIds.size() > mostOrders)
        m_dropped.append(m_page->orderIds.takeAt(1));
    return save();
}

QList<qint64> OwedPages::takeDroppedOrders()
{
    return std::exchange(m_dropped, {});
}

QString OwedPages::failedAgain(const QString &result, bool held, const std::optional<OwedPageHold> &hold)
{
    load();
    if (!m_page)
        return {};
    ++m_page->attempts;
    m_page->lastResult = kept(result, kMostWordChars);
    m_page->held = held;
    m_page->hold = held ? hold : std::nullopt;
    return save();
}

QString OwedPages::holdBy(const OwedPageHold &hold)
{
    load();
    if (!m_page || !m_page->held)
        return {};
    m_page->hold = hold;
    return save();
}

QString OwedPages::release(const QString &why)
{
    load();
    if (!m_page || !m_page->held)
        return {};
    m_page->held = false;
    m_page->hold.reset();
    qCInfo(lcOwed).noquote() << why + QLatin1Char(';') << "the page owed since" << owedSinceText(*m_page)
                             << "is tried again";
    return save();
}

QString OwedPages::settle()
{
    load();
    if (!m_page && !QFileInfo::exists(m_path))
        return {};
    m_page.reset();
    if (QFile::exists(m_path) && !QFile::remove(m_path)) {
        const QString error = QStringLiteral("\"%1\" could not be removed").arg(m_path);
        qCWarning(lcOwed).noquote() << "The page owed is settled, but" << error;
        return error;
    }
    return {};
}

QByteArray OwedPages::toText(const std::optional<OwedPage> &page)
{
    QByteArray text = kHeading;
    if (!page)
        return text;
    text += "kind mail\n";
    text += "account " + encoded(page->account) + '\n';
    text += "since " + page->since.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    text += "attempts " + QByteArray::number(page->attempts) + '\n';
    text += "messages " + QByteArray::number(page->messages) + '\n';
    text += "last " + encoded(page->lastResult) + '\n';
    if (!page->text.isEmpty())
        text += "text " + encoded(page->text) + '\n';
    if (!page->sender.isEmpty())
        text += "sender " + encoded(page->sender) + '\n';
    if (!page->subject.isEmpty())
        text += "subject " + encoded(page->subject) + '\n';
    if (page->held)
        text += "held 1\n";
    if (page->held && page->hold)
        text += "heldby " + holdText(*page->hold) + '\n';
    if (!page->orderIds.isEmpty()) {
        QByteArrayList ids;
        for (const qint64 id : page->orderIds)
            ids.append(QByteArray::number(id));
        text += "orders " + ids.join(' ') + '\n';
    }
    return text;
}

std::optional<OwedPage> OwedPages::fromText(const QByteArray &text, QString *problem)
{
    OwedPage page;
    bool any = false;
    QStringList problems;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        any = true;
        const qsizetype blank = line.indexOf(' ');
        const QByteArray key = blank < 0 ? line : line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        bool ok = true;
        if (key == "kind") {
            ok = value == "mail";
        } else if (key == "account") {
            page.account = decoded(value);
        } else if (key == "since") {
            page.since = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
            ok = page.since.isValid();
        } else if (key == "attempts") {
            page.attempts = value.toLongLong(&ok);
            ok = ok && page.attempts >= 0;
        } else if (key == "messages") {
            page.messages = value.toLongLong(&ok);
            ok = ok && page.messages >= 1;
        } else if (key == "last") {
            page.lastResult = decoded(value);
        } else if (key == "text") {
            page.text = decoded(value);
        } else if (key == "sender") {
            page.sender = decoded(value);
        } else if (key == "subject") {
            page.subject = decoded(value);
        } else if (key == "orders") {
            for (const QByteArray &id : value.split(' ')) {
                const qint64 order = id.toLongLong(&ok);
                if (!ok)
                    break;
                page.orderIds.append(order);
            }
        } else if (key == "held") {
            // Anything unreadable here tries the page again, the safe side.
            page.held = value == "1";
        } else if (key == "heldby") {
            // Unreadable, it stands for a hold of an earlier version: the
            // check decides what to make of that.
            page.hold = readHold(value);
            ok = page.hold.has_value();
        } else {
            ok = false;
        }
        if (!ok)
            problems.append(QStringLiteral("line %1 cannot be read").arg(i + 1));
    }
    if (problem)
        *problem = problems.join(QLatin1String(", "));
    if (!any)
        return std::nullopt;
    // What could not be read takes the safe side: owed, counted from now on.
    if (page.attempts < 0)
        page.attempts = 0;
    if (page.messages < 1)
        page.messages = 1;
    if (!page.held)
        page.hold.reset();
    return page;
}

void OwedPages::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const SmallFileRead read = readSmallFile(m_path, kMaxFileBytes);
    if (!read.exists)
        return;
    QString problem = read.problem;
    if (problem.isEmpty()) {
        m_page = fromText(read.bytes, &problem);
        if (problem.isEmpty())
            return;
    }
    const QFileInfo info(m_path);
    // A page may be owed that the file no longer tells of: one is sent.
    if (!m_page)
        m_page = OwedPage{OwedPage::Kind::Mail, {}, info.lastModified().toUTC(), 0, {}, 1};
    if (!m_page->since.isValid())
        m_page->since = info.lastModified().toUTC();
    qCWarning(lcOwed).noquote() << QStringLiteral("\"%1\" could not be read whole (%2); a page is taken to be owed")
                                       .arg(m_path, problem);
}

QString OwedPages::save()
{
    const QString error = writeOwnerOnlyFileMakingFolder(m_path, toText(m_page));
    if (!error.isEmpty())
        qCWarning(lcOwed).noquote() << "The page owed could not be written down:" << error;
    return error;
}

QString owedSinceText(const OwedPage &page)
{
    const QDateTime since = page.since.toLocalTime();
    // The time of day alone while it is today's, as the user reads a clock.
    return since.date() == QDate::currentDate() ? QLocale().toString(since.time(), QLocale::ShortFormat)
                                                : QLocale().toString(since, QLocale::ShortFormat);
}

QString owedPageMessage(const OwedPage &page)
{
    if (page.messages <= 1 || page.text.isEmpty())
        return page.text;
    return page.text + QStringLiteral(" (+%1 more)").arg(page.messages - 1);
}

QString owedPageText(const OwedPage &page)
{
    QString text = QStringLiteral("page owed since %1, attempt %2").arg(owedSinceText(page)).arg(page.attempts);
    if (!page.lastResult.isEmpty())
        text += QLatin1String(": ") + page.lastResult;
    if (page.held)
        text += QStringLiteral(" (waits for %1 to change)").arg(heldByWords(page.hold ? page.hold->setting
                                                                                    : HeldBy::PageSettings));
    return text;
}
