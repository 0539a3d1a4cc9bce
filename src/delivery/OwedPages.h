// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "DeliveryState.h"
#include "HeldBy.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What holds an owed page back: the setting its failure lay on, and a
// fingerprint of the value that setting had then (salted, never the value
// itself: the SIM PIN is among them), so that the page is let go once the
// setting holds another value, however it came to change.
struct OwedPageHold
{
    HeldBy setting = HeldBy::PageSettings;
    QByteArray salt;
    QByteArray fingerprint;

    friend bool operator==(const OwedPageHold &, const OwedPageHold &) = default;
};

// A page that did not go out: owed to the user until it does, or until it is
// given up after the number of attempts the settings allow.
struct OwedPage
{
    enum class Kind { Mail };

    OwedPage() = default;
    OwedPage(Kind kind, QString account, QDateTime since, qint64 attempts, QString lastResult, qint64 messages = 1)
        : kind(kind), account(std::move(account)), since(std::move(since)), attempts(attempts),
          lastResult(std::move(lastResult)), messages(messages)
    {
    }

    Kind kind = Kind::Mail;
    QString account;          // "user@host" of the check that decided it
    QDateTime since;          // when its first attempt failed
    qint64 attempts = 0;      // attempts made so far, the first one included
    QString lastResult;       // how the last attempt ended, in short words
    qint64 messages = 1;      // messages it pages for; later pages join an owed one
    QString text;             // what a text page says (of the first message); empty for a numeric page
    QString sender;           // the first message's sender and subject, for the desktop's notice
    QString subject;
    // Its last failure is one that trying again cannot heal (a SIM PIN the
    // card refused, a number or pager ID the service does not know): it is
    // not tried again until the user changes the settings.
    bool held = false;
    // What holds it; none in a file from a version that did not say.
    std::optional<OwedPageHold> hold;
    // The delivery policy's orders it carries out: its own and those of the
    // pages that joined it; one call that goes out settles them all. The
    // first and the newest only (OwedPages::mostOrders in all): an order
    // beyond them is handed back to be given up.
    QList<qint64> orderIds;

    friend bool operator==(const OwedPage &, const OwedPage &) = default;
};

// What an owed page says and of which mail, where it is known, and the
// delivery policy's order it carries out (0 none).
struct OwedPageWords
{
    QString text;
    QString sender;
    QString subject;
    qint64 orderId = 0;
};

// The pages owed, kept in "Owed Pages" beside the settings (mode 0600) so
// that a restart, a crash or a logout does not lose one. A numeric page says
// only that mail came, so a page that fails while one is owed joins it: one
// call that goes out settles both.
class OwedPages final
{
public:
    explicit OwedPages(QString path = defaultPath()) : m_path(std::move(path)) {}
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // The page owed, if any; the file is read at the first call.
    std::optional<OwedPage> owed();

    // A page that was decided did not go out (`result` says how it ended;
    // `attempted`: it was tried, rather than kept back because the modem
    // had just failed or the program is ending). It is owed from now on,
    // joining the page owed already. Written to the file before it returns;
    // "" when written, otherwise why not (logged).
    using Words = OwedPageWords;
    // `held`: its failure does not heal, and `hold` says what holds it.
    QString add(const QString &account, const QString &result, const QDateTime &now, bool attempted = true,
                const Words &words = {}, bool held = false, const std::optional<OwedPageHold> &hold = {});
    // The owed page was tried once more and did not go out either; `held`
    // and `hold` as for add().
    QString failedAgain(const QString &result, bool held = false, const std::optional<OwedPageHold> &hold = {});
    // The orders add() let go since the last call, the oldest joined ones
    // first, to be given up with the policy: the page owed keeps its first
    // order (whose text it says) and the newest, so that its file stays
    // small however many pages join it.
    QList<qint64> takeDroppedOrders();
    static constexpr qsizetype mostOrders = kMostAwaitingAnswers;
    // What holds the page held, learnt later (for a file that did not say).
    QString holdBy(const OwedPageHold &hold);
    // What held the page changed (`why`, for the log): it is tried again.
    QString release(const QString &why = QStringLiteral("The settings changed"));
    // The owed page went out, or was given up: nothing is owed any more.
    QString settle();

    // The file's text and its reading. A file that cannot be read stands for
    // a page owed since the file was written: missing a page is worse than
    // sending one more.
    static QByteArray toText(const std::optional<OwedPage> &page);
    static std::optional<OwedPage> fromText(const QByteArray &text, QString *problem = nullptr);

private:
    void load();
    QString save();

    QString m_path;
    bool m_loaded = false;
    std::optional<OwedPage> m_page;
    QList<qint64> m_dropped;
};

// "page owed since 14:02, attempt 3: BUSY", as Last Checks and the log have it.
QString owedPageText(const OwedPage &page);
// What the owed page says when it is tried again: its text, with the
// messages that joined it counted ("… (+2 more)").
QString owedPageMessage(const OwedPage &page);
// "14:02" while it is today, else the date and the time.
QString owedSinceText(const OwedPage &page);
