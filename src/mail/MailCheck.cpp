// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "MailCheck.h"

#include "Application.h"
#include "Examination.h"
#include "ListFile.h"
#include "LogText.h"
#include "MailCheckOutcome.h"
#include "MailText.h"
#include "Notice.h"
#include "NumericText.h"
#include "Timings.h"
#include "Wait.h"

#include <QLoggingCategory>
#include <QSet>
#include <QSslCertificate>

#include <limits>

using namespace Qt::StringLiterals;

// One line of outcome per check at info level; debug lines are off unless asked for.
Q_LOGGING_CATEGORY(lcMail, "korvelle.mail", QtInfoMsg)

namespace {

using ReplyMode = Pop3Connection::ReplyMode;
using WaitEnd = Pop3Connection::WaitEnd;

// The first line of a reply, for the log.
QString firstLine(const QString &reply)
{
    const qsizetype end = reply.indexOf(QLatin1String("\r\n"));
    return escapedForLog((end < 0 ? reply : reply.left(end)).toUtf8());
}

} // namespace

QString captionFor(qint32 count)
{
    const QString program = Application::programCaption();
    if (count == 0)
        return program;
    if (count == 1)
        return program + QLatin1String(" - Your Mailbox has 1 mail");
    return program + QLatin1String(" - Your Mailbox has ") + QString::number(count) + QLatin1String(" mails");
}

MailCheck::MailCheck(Reporter &reporter, DialUp &dialUp, Pager &pager, const Timings &timings, QObject *parent)
    : QObject(parent), m_reporter(reporter), m_dialUp(dialUp), m_pager(pager), m_timings(timings),
      m_senderList(ListFile::senderList()), m_subjectList(ListFile::subjectList())
{
    // Making a certificate loads the TLS library and its certificate support,
    // a few milliseconds once per process: at start-up, not in the first
    // check, whose connection makes the first socket.
    [[maybe_unused]] const QSslCertificate loadsTls;
}

void MailCheck::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

CheckResult MailCheck::checkMailbox(const ProgramSettingRecord &settings, const ModemPort &modem,
                                     const CertificateTrust &trust)
{
    if (m_busy) {
        qCDebug(lcMail) << "A check or a page is under way; no second check";
        return {};
    }
    if (!settings.isComplete()) {
        qCInfo(lcMail) << "Mail check not started: the settings are incomplete";
        m_reporter.report({Notice::Kind::CheckNotConfigured, {}}, settings.messagesAllowed());
        return {};
    }

    Outcome outcome;
    outcome.record.started = QDateTime::currentDateTime();
    outcome.record.host = settings.EmailHost;
    outcome.record.senderMode = settings.senderMode();
    outcome.record.subjectMode = settings.subjectMode();
    outcome.host = settings.EmailHost;
    outcome.account = SeenLedger::accountKey(settings.EmailUserID, settings.EmailHost);
    setBusy(true);
    try {
        // Before new mail is judged, and before a dial-up line may hold the modem.
        payOwed(settings, modem, outcome);
        runCycle(settings, trust, outcome);
        deliver(settings, modem, outcome);
    } catch (const std::exception &e) {
        // Nothing below raises by design; should something, the next check
        // must still be able to run.
        qCWarning(lcMail) << "Mail check ended by an unexpected failure:" << e.what();
        outcome.failure = QStringLiteral("unexpected failure: ") + QString::fromLocal8Bit(e.what());
        outcome.record.outcome = QStringLiteral("Mail check ended by an unexpected failure: ") + QString::fromLocal8Bit(e.what());
        outcome.record.failed = true;
    }
    outcome.record.pageFailed = !outcome.pageFailure.isEmpty();
    setBusy(false);
    // Told only now: a box that waits for a click holds neither the line nor
    // the next check.
    // A program that is ending shows nothing more.
    const bool messagesAllowed = settings.messagesAllowed();
    if (!waitsEnded()) {
        for (const Notice &notice : std::as_const(outcome.notices))
            m_reporter.report(notice, messagesAllowed);
    }

    CheckResult result;
    result.certificateOffer = outcome.certificateOffer;
    result.reach = outcome.failure.isEmpty() ? CheckResult::Reach::MailboxRead : CheckResult::Reach::Failed;
    result.failure = outcome.failure;
    if (result.failure.isEmpty() && !outcome.pageFailure.isEmpty())
        result.failure = QStringLiteral("the page did not go out: ") + outcome.pageFailure;
    if (result.failure.isEmpty() && outcome.readable == 0 && outcome.examined > 0 && !outcome.page)
        result.failure = QStringLiteral("none of the %1 new messages could be read").arg(outcome.examined);
    result.record = outcome.record;
    return result;
}

void MailCheck::payOwed(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome)
{
    const std::optional<OwedPage> owed = m_owed.owed();
    if (!owed || waitsEnded())
        return;
    const PageOutcome sent = page(settings.PageSequence, modem);
    if (sent.sent()) {
        const QString note = QStringLiteral("The page owed since %1 went out at attempt %2")
                                 .arg(owedSinceText(*owed))
                                 .arg(owed->attempts + 1);
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        m_owed.settle();
        outcome.owedSent = true;
        return;
    }
    outcome.owedFailed = true;
    if (waitsEnded()) {
        // Cut short by the program's end: no attempt of the modem's, still owed.
        outcome.pageFailure = QStringLiteral("the program ended before it went out");
        return;
    }
    outcome.pageFailure = sent.summary();
    m_owed.failedAgain(outcome.pageFailure);
    const QString note = owedPageText(m_owed.owed().value_or(*owed));
    qCWarning(lcMail).noquote() << QStringLiteral("Page still owed: %1").arg(note);
    outcome.record.deliveries.append(note.at(0).toUpper() + note.mid(1));
    stillOwed(settings, pageNotice(sent), outcome);
}

void MailCheck::stillOwed(const ProgramSettingRecord &settings, std::optional<Notice> notice, Outcome &outcome)
{
    const std::optional<OwedPage> owed = m_owed.owed();
    const qint64 allowed = settings.pageAttempts();
    const bool givenUp = owed && allowed > 0 && owed->attempts >= allowed;
    if (notice) {
        notice->pageOwed = owed && !givenUp;
        outcome.notices.append(*notice);
    }
    if (!owed || !givenUp)
        return;
    const QString note = QStringLiteral("The page owed since %1 was given up after %2 %3")
                             .arg(owedSinceText(*owed))
                             .arg(owed->attempts)
                             .arg(owed->attempts == 1 ? QLatin1String("attempt") : QLatin1String("attempts"));
    qCWarning(lcMail).noquote() << note + QLatin1String("; the last: ") + owed->lastResult;
    outcome.record.deliveries.append(note);
    outcome.notices.append({Notice::Kind::PageGivenUp, owedSinceText(*owed), int(owed->attempts), owed->lastResult});
    m_owed.settle();
}

void MailCheck::runCycle(const ProgramSettingRecord &settings, const CertificateTrust &trust, Outcome &outcome)
{
    const bool dialled = !settings.Connection.isEmpty();
    if (dialled) {
        const QString refusal = m_dialUp.dialConnection(settings.Connection);
        if (!refusal.isEmpty()) {
            m_dialUp.hangUp();
            pauseFor(3, m_timings);
            outcome.failure = QStringLiteral("the dial-up connection %1 did not come up: %2")
                                  .arg(settings.Connection, escapedForLog(refusal.toUtf8()));
            outcome.record.outcome = QStringLiteral("Mail check failed: ") + outcome.failure;
            outcome.record.failed = true;
            qCInfo(lcMail).noquote() << outcome.record.outcome;
            outcome.notices.append({Notice::Kind::DialFailed, refusal});
            return;
        }
    }

    Plan plan;
    plan.pipelining = settings.pipelining();
    const MailServerAddress address = parseMailServer(settings.EmailHost);
    const QString server = address.host + u' ' + QString::number(address.port);
    if (m_oneAtATime.contains(server))
        plan.pipelining = false;
    const QHash<QString, int> defeatsBefore = m_defeats;
    talk(settings, trust, plan, outcome);
    // A stall that would come back at every check is worked round at once,
    // on the same line: the check is done again the plain way.
    if (outcome.pipeliningFailed || outcome.uidlAbandoned) {
        if (outcome.pipeliningFailed) {
            plan.pipelining = false;
            if (!m_oneAtATime.contains(server)) {
                m_oneAtATime.insert(server);
                qCInfo(lcMail).noquote()
                    << QStringLiteral("%1 lists PIPELINING but failed at it (%2); it gets one command at a time "
                                      "until the program ends")
                           .arg(outcome.host, outcome.failure);
            }
        } else {
            plan.uniqueIds = false;
            qCInfo(lcMail).noquote() << QStringLiteral("Listing the unique ids of %1 was given up (%2); this check "
                                                       "tells new mail by the count")
                                            .arg(outcome.host, outcome.failure);
        }
        Outcome again;
        again.record = outcome.record;
        again.record.messages.clear();
        again.record.omitted = 0;
        again.host = outcome.host;
        again.account = outcome.account;
        again.owedFailed = outcome.owedFailed;
        again.owedSent = outcome.owedSent;
        again.pageFailure = outcome.pageFailure;
        again.notices = outcome.notices;
        outcome = std::move(again);
        m_defeats = defeatsBefore;
        talk(settings, trust, plan, outcome);
    }

    if (dialled) {
        m_dialUp.hangUp();
        pauseFor(3, m_timings);
    }

    outcome.record.outcome = logOutcome(outcome);
    outcome.record.failed = !outcome.failure.isEmpty();
    outcome.record.paged = outcome.page;
}

void MailCheck::talk(const ProgramSettingRecord &settings, const CertificateTrust &trust, const Plan &plan,
                     Outcome &outcome)
{
    const MailServerAddress address = parseMailServer(settings.EmailHost);
    if (!address.valid) {
        outcome.failure = QStringLiteral("the mail server \"%1\" is no host name with an optional port")
                              .arg(escapedForLog(settings.EmailHost.toUtf8()));
        outcome.notices.append({Notice::Kind::CannotConnect, outcome.host});
        return;
    }
    const ConnectionSecurity security = settings.security();
    const quint16 port = address.port != 0 ? address.port : m_port != 0 ? m_port : defaultMailPort(security);
    TlsOptions tls = m_tls;
    tls.trustedCertificate = trust.pins.pin(address.host, port);
    // The connection lives for this conversation and closes when it ends.
    Pop3Opening opened = Pop3Connection::open(address.host, port, security, tls, m_timings);
    if (const Pop3Refusal *refusal = std::get_if<Pop3Refusal>(&opened))
        refused(*refusal, port, trust, outcome);
    else
        logOn(*std::get<std::unique_ptr<Pop3Connection>>(opened), settings, plan, outcome);
    if (outcome.statRefused)
        outcome.notices.append({Notice::Kind::MailboxNotCounted, outcome.host});
}

void MailCheck::refused(const Pop3Refusal &refusal, quint16 port, const CertificateTrust &trust, Outcome &outcome)
{
    switch (refusal.kind) {
    case Pop3Refusal::Kind::CertificateRefused:
        break;
    case Pop3Refusal::Kind::StartTlsRefused:
        outcome.failure = QStringLiteral("STLS refused: ") + refusal.description;
        outcome.notices.append({Notice::Kind::StartTlsRefused, refusal.host});
        return;
    case Pop3Refusal::Kind::NoConnection:
    case Pop3Refusal::Kind::TimedOut:
    case Pop3Refusal::Kind::ConnectionLost:
    case Pop3Refusal::Kind::TooLarge:
        outcome.failure = QStringLiteral("cannot connect: ") + refusal.description;
        outcome.notices.append({Notice::Kind::CannotConnect, outcome.host});
        return;
    }

    // Nothing was sent: no USER, no QUIT over a connection that cannot be trusted.
    const QString &host = refusal.host;
    const Pop3Refusal::Certificate &refused = *refusal.certificate;
    const QSslCertificate &certificate = refused.certificate;
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    const QString failure = refused.changed
        ? QStringLiteral("the certificate of %1 has changed since it was trusted (now SHA-256 %3) and could not be "
                         "trusted: %2")
        : QStringLiteral("the certificate of %1 could not be trusted: %2 (SHA-256 %3)");
    outcome.failure = failure.arg(host, refused.reason, fingerprintText(digest));
    if (trust.handBackSelfSigned && refused.trustable) {
        outcome.failure += QLatin1String("; the user is asked whether to trust it");
        outcome.certificateOffer = CertificateOffer{host,
                                                    port,
                                                    digest,
                                                    certificate.subjectDisplayName(),
                                                    certificate.issuerDisplayName(),
                                                    certificate.effectiveDate(),
                                                    certificate.expiryDate(),
                                                    refused.reason,
                                                    refused.changed ? trust.pins.pin(host, port) : QByteArray()};
        return;
    }
    const Notice::Kind kind = refused.changed ? Notice::Kind::CertificateChanged : Notice::Kind::CertificateUntrusted;
    outcome.notices.append({kind, host, 0, refused.reason});
}

void MailCheck::logOn(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan,
                      Outcome &outcome)
{
    switch (connection.logIn(settings.EmailUserID, settings.EmailPassword)) {
    case Pop3Connection::LogOn::LoggedOn:
        runSession(connection, settings, plan, outcome);
        break;
    case Pop3Connection::LogOn::Abandoned:
        outcome.waitAbandoned = true;
        outcome.failure = QStringLiteral("logon: ") + connection.waitEndDescription();
        break;
    case Pop3Connection::LogOn::Refused:
        outcome.failure = QStringLiteral("logon refused");
        outcome.notices.append({Notice::Kind::LoginRefused, outcome.host});
        break;
    }
    // A stall that the check works round at once is not told.
    if (outcome.waitAbandoned && !outcome.pipeliningFailed && !outcome.uidlAbandoned) {
        if (const std::optional<Notice> notice = abandonedWaitNotice(connection))
            outcome.notices.append(*notice);
    }
}

void MailCheck::runSession(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan,
                           Outcome &outcome)
{
    outcome.before = m_lastMailCount;
    if (connection.command(QStringLiteral("STAT"), ReplyMode::SingleLine) != WaitEnd::Complete) {
        outcome.waitAbandoned = true;
        outcome.failure = connection.waitEndDescription();
        return;
    }
    const QString &statReply = connection.replyText();
    if (!statReply.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive)) {
        // A refusal holds no count: reading it as 0 would page again, or
        // examine every old message again, at the next good check.
        outcome.statRefused = true;
        outcome.failure = QStringLiteral("STAT answered with \"%1\"")
                              .arg(escapedForLog(statReply.trimmed().toUtf8()));
    } else {
        // A count below zero is no count of messages.
        const auto count = qint32(roundedValue(replyField(statReply, 2), 0, std::numeric_limits<qint32>::max()));
        outcome.count = count;

        // Where the server lists unique ids, they tell which messages are new:
        // a message deleted while another arrives leaves the count as it was.
        const QString &account = outcome.account;
        const std::optional<QList<QByteArray>> ids =
            plan.uniqueIds ? listUniqueIds(connection, count, account, outcome) : std::nullopt;
        if (outcome.waitAbandoned)
            return;
        const bool changed = count != m_lastMailCount;
        const NewMessages unexamined =
            newMessages(count, m_lastMailCount, ids, ids ? m_seen.seen(account) : QSet<QByteArray>());
        if (ids) {
            outcome.byIds = true;
            outcome.unseen = unexamined.size();
        }

        if (!unexamined.anything) {
            // nothing to page for
        } else if (settings.senderMode() == FilterMode::Off && settings.subjectMode() == FilterMode::Off) {
            outcome.page = true;
        } else {
            examine(connection, settings, plan, unexamined, ids, outcome);
        }
        if (outcome.waitAbandoned)
            return;
        // A message the server would not give is not asked for again:
        // one bad message must not blind every later check. So are those
        // after the one that pages, as the count always had it. A message
        // the server may give later is left out, to be asked for again.
        // They count as seen once the page is settled.
        if (ids || count == 0) {
            QList<QByteArray> seen = ids.value_or(QList<QByteArray>());
            if (!outcome.deferredIds.isEmpty())
                seen.removeIf([&outcome](const QByteArray &id) { return outcome.deferredIds.contains(id); });
            outcome.remember = seen;
        }
        // By the count, the next check begins at the first message left for later.
        const qint32 examinedUpTo = outcome.firstDeferred > 0 ? qint32(outcome.firstDeferred - 1) : count;
        if (changed)
            Q_EMIT captionChanged(captionFor(count));
        m_lastMailCount = examinedUpTo;
    }

    connection.quit();
    if (connection.abandoned())
        outcome.quitNote = connection.waitEndDescription();
}

std::optional<QList<QByteArray>> MailCheck::listUniqueIds(Pop3Connection &connection, qint32 count,
                                                          const QString &account, Outcome &outcome)
{
    if (count == 0)
        return std::nullopt;
    if (count > SeenLedger::MaxIdsPerAccount) {
        qCDebug(lcMail) << "More messages than unique ids are kept for; new mail is told by the count";
        return std::nullopt;
    }
    const auto abandon = [&connection, &outcome] {
        outcome.waitAbandoned = true;
        outcome.uidlAbandoned = true;
        outcome.failure = connection.waitEndDescription();
        return std::nullopt;
    };
    // The program deletes nothing, so mailboxes grow long: with as many
    // messages as last time, and the last of them the one seen last, nothing
    // is new, and one line tells it instead of the whole listing.
    const QList<QByteArray> known = m_seen.ids(account);
    if (!known.isEmpty() && known.size() == count) {
        const WaitEnd end =
            connection.command(QStringLiteral("UIDL ") + QString::number(count), ReplyMode::SingleLine);
        if (end != WaitEnd::Complete && end != WaitEnd::ErrorReply)
            return abandon();
        const QString &reply = connection.replyText();
        if (reply.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive)
            && replyField(reply, 2) == QString::number(count)
            && replyField(reply, 3).trimmed().toLatin1() == known.last()) {
            return known;
        }
        qCDebug(lcMail).noquote() << QStringLiteral("UIDL %1 answered \"%2\"; listing every unique id")
                                         .arg(count)
                                         .arg(firstLine(reply));
    }
    const WaitEnd end = connection.command(QStringLiteral("UIDL"), ReplyMode::MultiLine);
    if (end == WaitEnd::ErrorReply) {
        qCDebug(lcMail).noquote() << connection.waitEndDescription() + QLatin1String("; new mail is told by the count");
        return std::nullopt;
    }
    if (end != WaitEnd::Complete)
        return abandon();
    UniqueIdListing listing = parseUniqueIdListing(connection.replyText());
    if (listing.status == UniqueIdListing::Status::Listed && listing.ids.size() != count) {
        listing.status = UniqueIdListing::Status::Malformed;
        listing.problem = QStringLiteral("it lists %1 messages where STAT counted %2").arg(listing.ids.size()).arg(count);
    }
    if (listing.status != UniqueIdListing::Status::Listed) {
        qCDebug(lcMail).noquote() << QStringLiteral("The reply to UIDL cannot be read (%1); new mail is told by the count")
                                         .arg(listing.problem);
        return std::nullopt;
    }
    return listing.ids;
}

void MailCheck::examine(Pop3Connection &connection, const ProgramSettingRecord &settings, const Plan &plan,
                        NewMessages messages, const std::optional<QList<QByteArray>> &ids, Outcome &outcome)
{
    const FilterMode senderMode = settings.senderMode();
    const FilterMode subjectMode = settings.subjectMode();
    // The server is asked what it offers whenever a header is to be read:
    // whether it knows TOP matters for one message too. A check with nothing
    // new gets here not at all. It is asked before the lists are read, which
    // then costs no time.
    if (messages.size() > 0)
        connection.requestCapabilities();
    // A list whose filter is off counts as empty, whatever its file holds.
    static const ListMatcher noList;
    if (senderMode != FilterMode::Off)
        m_senderList.refresh();
    if (subjectMode != FilterMode::Off)
        m_subjectList.refresh();
    const ListMatcher &senderMatcher = senderMode != FilterMode::Off ? m_senderList.matcher() : noList;
    const ListMatcher &subjectMatcher = subjectMode != FilterMode::Off ? m_subjectList.matcher() : noList;
    if (senderMatcher.entryCount() == 0 && subjectMatcher.entryCount() == 0) {
        outcome.listsEmpty = true;
        return;
    }

    Examination examination({senderMode, senderMatcher, subjectMode, subjectMatcher}, m_defeats, ids, outcome);
    messages = examination.withoutDefeated(std::move(messages));
    if (messages.size() == 0)
        return;
    // After the message that pages, or one left for later by the count, none
    // more is asked for.
    HeaderReader reader(connection, messages, plan.pipelining);
    while (reader.hasNext() && examination.take(reader.next(), !messages.isList)) {
    }
}

void MailCheck::deliver(const ProgramSettingRecord &settings, const ModemPort &modem, Outcome &outcome)
{
    const auto rememberSeen = [this, &outcome] {
        if (outcome.remember)
            m_seen.remember(outcome.account, *outcome.remember);
    };
    if (!outcome.page) {
        rememberSeen();
        return;
    }
    const QString what = outcome.pagingMessage > 0 ? QStringLiteral("message %1").arg(outcome.pagingMessage)
                                                   : QStringLiteral("the new mail");
    if (outcome.owedSent) {
        // One call per check: the page that went out moments ago, before
        // the dial-up, sent the user to the mailbox, where this mail is too.
        const QString note = QStringLiteral("The page for %1 went out with the page owed").arg(what);
        qCInfo(lcMail).noquote() << note;
        outcome.record.deliveries.append(note);
        rememberSeen();
        return;
    }
    QString failed;
    std::optional<Notice> notice;
    if (waitsEnded()) {
        failed = QStringLiteral("the program ended before it was sent");
    } else if (outcome.owedFailed) {
        // The modem failed this very check: the page joins the one owed.
        failed = outcome.pageFailure;
    } else {
        const PageOutcome sent = page(settings.PageSequence, modem);
        if (sent.sent()) {
            rememberSeen();
            return;
        }
        if (waitsEnded()) {
            failed = QStringLiteral("the program ended before it went out");
        } else {
            failed = sent.summary();
            notice = pageNotice(sent);
        }
        outcome.pageFailure = failed;
    }
    const bool joined = m_owed.owed().has_value();
    const bool attempted = !waitsEnded() && !outcome.owedFailed;
    const QString written = m_owed.add(outcome.account, failed, QDateTime::currentDateTimeUtc(), attempted);
    const QString note = joined ? QStringLiteral("The page for %1 joins the page owed (%2)").arg(what, failed)
                                : QStringLiteral("The page for %1 did not go out (%2); it is owed and tried again at "
                                                 "the next check")
                                      .arg(what, failed);
    qCWarning(lcMail).noquote() << note;
    outcome.record.deliveries.append(note);
    if (!written.isEmpty()) {
        // Neither sent nor written down: the messages stay new, so that a
        // crash or a restart cannot lose the page; the next check decides it
        // again, and it joins the page owed in memory.
        return;
    }
    rememberSeen();
    if (!waitsEnded())
        stillOwed(settings, notice, outcome);
}

QString MailCheck::logOutcome(const Outcome &outcome) const
{
    if (!outcome.failure.isEmpty()) {
        const QString failed =
            QStringLiteral("Mail check of %1 failed: %2; no page").arg(outcome.host, outcome.failure);
        qCInfo(lcMail).noquote() << failed;
        return failed;
    }
    QString line = QStringLiteral("Mail check of %1: %2 %3")
                       .arg(outcome.host)
                       .arg(outcome.count)
                       .arg(outcome.count == 1 ? QLatin1String("message") : QLatin1String("messages"));
    const auto examination = [&outcome, &line] {
        if (outcome.listsEmpty)
            line += QLatin1String(", filter lists empty");
        else if (outcome.examined > 0)
            line += QStringLiteral(", %1 examined").arg(outcome.examined);
        if (!outcome.skipped.isEmpty())
            line += QStringLiteral(" (skipped as unreadable: %1)").arg(outcome.skipped.join(QLatin1String(", ")));
    };
    if (outcome.byIds) {
        if (outcome.count != outcome.before)
            line += QStringLiteral(" (%1 before)").arg(outcome.before);
        line += QStringLiteral(", %1 unseen").arg(outcome.unseen);
        if (outcome.unseen > 0)
            examination();
    } else if (outcome.count == outcome.before) {
        line += QLatin1String(", unchanged");
    } else {
        line += QStringLiteral(" (%1 before)").arg(outcome.before);
        examination();
    }
    if (outcome.page && outcome.pagingMessage > 0)
        line += QStringLiteral("; page for message %1").arg(outcome.pagingMessage);
    else
        line += outcome.page ? QLatin1String("; page") : QLatin1String("; no page");
    if (!outcome.quitNote.isEmpty())
        line += QLatin1String(" (QUIT: ") + outcome.quitNote + QLatin1Char(')');
    qCInfo(lcMail).noquote() << line;
    return line;
}

PageOutcome MailCheck::sendPage(const QString &sequence, const ModemPort &modem, bool messagesAllowed)
{
    if (m_busy) {
        qCInfo(lcMail) << "A check or a page is under way; no page sent";
        return {PageOutcome::Result::Unavailable, 0, QStringLiteral("A check or a page is under way.")};
    }
    setBusy(true);
    const PageOutcome outcome = page(sequence, modem);
    setBusy(false);
    if (const std::optional<Notice> notice = pageNotice(outcome))
        m_reporter.report(*notice, messagesAllowed);
    return outcome;
}

PageOutcome MailCheck::page(const QString &sequence, const ModemPort &modem)
{
    Q_EMIT pagingChanged(true);
    const PageOutcome outcome = m_pager.sendPage(sequence, modem);
    Q_EMIT pagingChanged(false);
    return outcome;
}

CheckResult MailCheck::failedBeforeStart(const ProgramSettingRecord &settings, const QString &failure) const
{
    Outcome outcome;
    outcome.host = settings.EmailHost;
    outcome.failure = failure;
    outcome.record.started = QDateTime::currentDateTime();
    outcome.record.host = settings.EmailHost;
    outcome.record.outcome = logOutcome(outcome);
    outcome.record.failed = true;
    CheckResult result;
    result.reach = CheckResult::Reach::Failed;
    result.failure = failure;
    result.record = outcome.record;
    return result;
}
