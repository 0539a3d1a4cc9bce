// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "MailCheck.h"

#include "Application.h"
#include "Examination.h"
#include "HeaderReader.h"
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
      m_senderList(ListFile::senderList()), m_subjectList(ListFile::subjectList()), m_vipList(ListFile::vipList())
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
    Conversation conversation;
    setBusy(true);
    try {
        if (m_policy)
            m_policy->setSettings(policySettingsOf(settings));
        // Before new mail is judged, and before a dial-up line may hold the modem.
        payOwed(settings, modem, outcome);
        readReplies(settings, modem, outcome);
        sendDueOrders(settings, modem, outcome);
        conversation = runCycle(settings, trust, outcome);
        deliver(settings, modem, conversation.reading, outcome);
    } catch (const std::exception &e) {
        // Nothing below raises by design; should something, the next check
        // must still be able to run.
        qCWarning(lcMail) << "Mail check ended by an unexpected failure:" << e.what();
        conversation.ending.failure = QStringLiteral("unexpected failure: ") + QString::fromLocal8Bit(e.what());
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

    return resultOf(outcome, conversation);
}

CheckResult MailCheck::resultOf(const Outcome &outcome, const Conversation &conversation)
{
    const Reading &reading = conversation.reading;
    CheckResult result;
    result.certificateOffer = conversation.ending.certificateOffer;
    result.failure = conversation.ending.failure;
    result.reach = result.failure.isEmpty() ? CheckResult::Reach::MailboxRead : CheckResult::Reach::Failed;
    if (result.failure.isEmpty() && !outcome.pageFailure.isEmpty())
        result.failure = QStringLiteral("the page did not go out: ") + outcome.pageFailure;
    if (result.failure.isEmpty() && reading.readable == 0 && reading.examined > 0 && !reading.page)
        result.failure = QStringLiteral("none of the %1 new messages could be read").arg(reading.examined);
    result.record = outcome.record;
    return result;
}

MailCheck::Conversation MailCheck::runCycle(const ProgramSettingRecord &settings, const CertificateTrust &trust,
                                            Outcome &outcome)
{
    const bool dialled = !settings.Connection.isEmpty();
    if (dialled) {
        const QString refusal = m_dialUp.dialConnection(settings.Connection);
        if (!refusal.isEmpty()) {
            m_dialUp.hangUp();
            pauseFor(3, m_timings);
            Conversation none;
            none.ending.failure = QStringLiteral("the dial-up connection %1 did not come up: %2")
                                      .arg(settings.Connection, escapedForLog(refusal.toUtf8()));
            outcome.record.outcome = QStringLiteral("Mail check failed: ") + none.ending.failure;
            outcome.record.failed = true;
            qCInfo(lcMail).noquote() << outcome.record.outcome;
            outcome.notices.append({Notice::Kind::DialFailed, refusal});
            return none;
        }
    }

    Conversation conversation = talkWorkingRound(settings, trust);
    outcome.notices += conversation.notices;

    if (dialled) {
        m_dialUp.hangUp();
        pauseFor(3, m_timings);
    }

    outcome.record.messages = conversation.reading.record.messages;
    outcome.record.omitted = conversation.reading.record.omitted;
    outcome.record.outcome = logOutcome(outcome.host, conversation);
    outcome.record.failed = !conversation.ending.failure.isEmpty();
    outcome.record.paged = conversation.reading.page;
    return conversation;
}

MailCheck::Conversation MailCheck::talkWorkingRound(const ProgramSettingRecord &settings,
                                                    const CertificateTrust &trust)
{
    Plan plan;
    plan.pipelining = settings.pipelining();
    const MailServerAddress address = parseMailServer(settings.EmailHost);
    const QString server = address.host + u' ' + QString::number(address.port);
    if (m_oneAtATime.contains(server))
        plan.pipelining = false;
    const QHash<QString, int> defeatsBefore = m_defeats;
    Conversation first = talk(settings, trust, plan);
    // A stall that would come back at every check is worked round at once,
    // on the same line: the check is done again the plain way.
    const Ending &stalled = first.ending;
    if (!stalled.pipeliningFailed && !stalled.uidlAbandoned)
        return first;
    if (stalled.pipeliningFailed) {
        plan.pipelining = false;
        if (!m_oneAtATime.contains(server)) {
            m_oneAtATime.insert(server);
            qCInfo(lcMail).noquote()
                << QStringLiteral("%1 lists PIPELINING but failed at it (%2); it gets one command at a time "
                                  "until the program ends")
                       .arg(settings.EmailHost, stalled.failure);
        }
    } else {
        plan.uniqueIds = false;
        qCInfo(lcMail).noquote() << QStringLiteral("Listing the unique ids of %1 was given up (%2); this check "
                                                   "tells new mail by the count")
                                        .arg(settings.EmailHost, stalled.failure);
    }
    // All the first attempt found is dropped, and so are the defeats it
    // counted; what it told stays told.
    m_defeats = defeatsBefore;
    Conversation again = talk(settings, trust, plan);
    again.notices = first.notices + again.notices;
    return again;
}

MailCheck::Conversation MailCheck::talk(const ProgramSettingRecord &settings, const CertificateTrust &trust,
                                        const Plan &plan)
{
    const MailServerAddress address = parseMailServer(settings.EmailHost);
    if (!address.valid) {
        Conversation none;
        none.ending.failure = QStringLiteral("the mail server \"%1\" is no host name with an optional port")
                                  .arg(escapedForLog(settings.EmailHost.toUtf8()));
        none.notices.append({Notice::Kind::CannotConnect, settings.EmailHost});
        return none;
    }
    const ConnectionSecurity security = settings.security();
    const quint16 port = address.port != 0 ? address.port : m_port != 0 ? m_port : defaultMailPort(security);
    TlsOptions tls = m_tls;
    tls.trustedCertificate = trust.pins.pin(address.host, port);
    // The connection lives for this conversation and closes when it ends.
    Pop3Opening opened = Pop3Connection::open(address.host, port, security, tls, m_timings);
    Conversation conversation;
    if (const Pop3Refusal *refusal = std::get_if<Pop3Refusal>(&opened))
        conversation = refused(*refusal, port, trust, settings.EmailHost);
    else
        conversation = logOn(*std::get<std::unique_ptr<Pop3Connection>>(opened), settings, plan);
    if (conversation.mailbox.statRefused)
        conversation.notices.append({Notice::Kind::MailboxNotCounted, settings.EmailHost});
    return conversation;
}

MailCheck::Conversation MailCheck::refused(const Pop3Refusal &refusal, quint16 port, const CertificateTrust &trust,
                                           const QString &mailServer)
{
    Conversation conversation;
    Ending &ending = conversation.ending;
    switch (refusal.kind) {
    case Pop3Refusal::Kind::CertificateRefused:
        break;
    case Pop3Refusal::Kind::StartTlsRefused:
        ending.failure = QStringLiteral("STLS refused: ") + refusal.description;
        conversation.notices.append({Notice::Kind::StartTlsRefused, refusal.host});
        return conversation;
    case Pop3Refusal::Kind::NoConnection:
    case Pop3Refusal::Kind::TimedOut:
    case Pop3Refusal::Kind::ConnectionLost:
    case Pop3Refusal::Kind::TooLarge:
        ending.failure = QStringLiteral("cannot connect: ") + refusal.description;
        conversation.notices.append({Notice::Kind::CannotConnect, mailServer});
        return conversation;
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
    ending.failure = failure.arg(host, refused.reason, fingerprintText(digest));
    if (trust.handBackSelfSigned && refused.trustable) {
        ending.failure += QLatin1String("; the user is asked whether to trust it");
        ending.certificateOffer = CertificateOffer{host,
                                                   port,
                                                   digest,
                                                   certificate.subjectDisplayName(),
                                                   certificate.issuerDisplayName(),
                                                   certificate.effectiveDate(),
                                                   certificate.expiryDate(),
                                                   refused.reason,
                                                   refused.changed ? trust.pins.pin(host, port) : QByteArray()};
        return conversation;
    }
    const Notice::Kind kind = refused.changed ? Notice::Kind::CertificateChanged : Notice::Kind::CertificateUntrusted;
    conversation.notices.append({kind, host, 0, refused.reason});
    return conversation;
}

MailCheck::Conversation MailCheck::logOn(Pop3Connection &connection, const ProgramSettingRecord &settings,
                                         const Plan &plan)
{
    Conversation conversation;
    switch (connection.logIn(settings.EmailUserID, settings.EmailPassword)) {
    case Pop3Connection::LogOn::LoggedOn:
        conversation = runSession(connection, settings, plan);
        break;
    case Pop3Connection::LogOn::Abandoned:
        conversation.ending.waitAbandoned = true;
        conversation.ending.failure = QStringLiteral("logon: ") + connection.waitEndDescription();
        break;
    case Pop3Connection::LogOn::Refused:
        conversation.ending.failure = QStringLiteral("logon refused");
        conversation.notices.append({Notice::Kind::LoginRefused, settings.EmailHost});
        break;
    }
    // A stall that the check works round at once is not told.
    const Ending &ending = conversation.ending;
    if (ending.waitAbandoned && !ending.pipeliningFailed && !ending.uidlAbandoned) {
        if (const std::optional<Notice> notice = abandonedWaitNotice(connection))
            conversation.notices.append(*notice);
    }
    return conversation;
}

MailCheck::Conversation MailCheck::runSession(Pop3Connection &connection, const ProgramSettingRecord &settings,
                                              const Plan &plan)
{
    Conversation conversation;
    if (connection.command(QStringLiteral("STAT"), ReplyMode::SingleLine) != WaitEnd::Complete) {
        conversation.ending = Ending::givenUp(connection);
        return conversation;
    }
    const QString &statReply = connection.replyText();
    if (!statReply.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive)) {
        // A refusal holds no count: reading it as 0 would page again, or
        // examine every old message again, at the next good check.
        conversation.mailbox.statRefused = true;
        conversation.ending.failure = QStringLiteral("STAT answered with \"%1\"")
                                          .arg(escapedForLog(statReply.trimmed().toUtf8()));
    } else {
        // A count below zero is no count of messages.
        const auto count = qint32(roundedValue(replyField(statReply, 2), 0, std::numeric_limits<qint32>::max()));
        conversation = readMailbox(connection, settings, plan, count);
        if (conversation.ending.waitAbandoned)
            return conversation;
    }

    connection.quit();
    if (connection.abandoned())
        conversation.ending.quitNote = connection.waitEndDescription();
    return conversation;
}

MailCheck::Conversation MailCheck::readMailbox(Pop3Connection &connection, const ProgramSettingRecord &settings,
                                               const Plan &plan, qint32 count)
{
    Mailbox mailbox;
    mailbox.count = count;
    mailbox.before = m_lastMailCount;
    // Where the server lists unique ids, they tell which messages are new:
    // a message deleted while another arrives leaves the count as it was.
    const QString account = SeenLedger::accountKey(settings.EmailUserID, settings.EmailHost);
    const std::optional<QList<QByteArray>> ids =
        plan.uniqueIds ? listUniqueIds(connection, count, account) : std::nullopt;
    if (connection.abandoned()) {
        Conversation listingGivenUp{mailbox, {}, Ending::givenUp(connection), {}};
        listingGivenUp.ending.uidlAbandoned = true;
        return listingGivenUp;
    }
    const NewMessages unexamined =
        newMessages(count, m_lastMailCount, ids, ids ? m_seen.seen(account) : QSet<QByteArray>());
    if (ids) {
        mailbox.byIds = true;
        mailbox.unseen = unexamined.size();
    }

    Conversation conversation =
        unexamined.anything ? examine(connection, settings, plan, unexamined, ids, account) : Conversation();
    conversation.mailbox = mailbox;
    if (conversation.ending.waitAbandoned)
        return conversation;
    // A message the server would not give is not asked for again:
    // one bad message must not blind every later check. So are those
    // after the one that pages, as the count always had it. A message
    // the server may give later is left out, to be asked for again.
    // They count as seen once the page is settled.
    Reading &reading = conversation.reading;
    if (ids || count == 0) {
        QList<QByteArray> seen = ids.value_or(QList<QByteArray>());
        if (!reading.deferredIds.isEmpty())
            seen.removeIf([&reading](const QByteArray &id) { return reading.deferredIds.contains(id); });
        reading.remember = seen;
    }
    // By the count, the next check begins at the first message left for later.
    const qint32 examinedUpTo = reading.firstDeferred > 0 ? qint32(reading.firstDeferred - 1) : count;
    if (count != mailbox.before)
        Q_EMIT captionChanged(captionFor(count));
    m_lastMailCount = examinedUpTo;
    return conversation;
}

std::optional<QList<QByteArray>> MailCheck::listUniqueIds(Pop3Connection &connection, qint32 count,
                                                          const QString &account)
{
    if (count == 0)
        return std::nullopt;
    if (count > SeenLedger::MaxIdsPerAccount) {
        qCDebug(lcMail) << "More messages than unique ids are kept for; new mail is told by the count";
        return std::nullopt;
    }
    // The program deletes nothing, so mailboxes grow long: with as many
    // messages as last time, and the last of them the one seen last, nothing
    // is new, and one line tells it instead of the whole listing.
    const QList<QByteArray> known = m_seen.ids(account);
    if (!known.isEmpty() && known.size() == count) {
        const WaitEnd end =
            connection.command(QStringLiteral("UIDL ") + QString::number(count), ReplyMode::SingleLine);
        if (end != WaitEnd::Complete && end != WaitEnd::ErrorReply)
            return std::nullopt; // given up: abandoned() tells it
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
        return std::nullopt; // given up: abandoned() tells it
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

MailCheck::Conversation MailCheck::examine(Pop3Connection &connection, const ProgramSettingRecord &settings,
                                           const Plan &plan, NewMessages messages,
                                           const std::optional<QList<QByteArray>> &ids, const QString &account)
{
    const FilterMode senderMode = settings.senderMode();
    const FilterMode subjectMode = settings.subjectMode();
    const bool noFilter = senderMode == FilterMode::Off && subjectMode == FilterMode::Off;
    // While the policy may hold a page back, every new message is read and
    // decided on its own: in quiet hours a VIP's mail pages whatever came
    // before it, and a flood counts every message.
    const bool everyMatch = m_policy && m_policy->settings().mayHoldMail();
    const bool quietHours = m_policy && !m_policy->settings().quietHours.isEmpty();
    if (quietHours)
        m_vipList.refresh();
    const ListMatcher *vips = quietHours && m_vipList.matcher().entryCount() > 0 ? &m_vipList.matcher() : nullptr;
    if (noFilter && !vips) {
        // Every new message pages; the numeric page reads no header, a text
        // page the first new message's, to say what came.
        Conversation pages = firstMessageFacts(connection, settings, plan, messages);
        pages.reading.page = true;
        pages.reading.newMessages = messages.size();
        return pages;
    }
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
    if (!noFilter && senderMatcher.entryCount() == 0 && subjectMatcher.entryCount() == 0) {
        Conversation nothingToMatch;
        nothingToMatch.reading.listsEmpty = true;
        return nothingToMatch;
    }

    const qint64 newCount = messages.size();
    Examination examination({senderMode, senderMatcher, subjectMode, subjectMatcher, everyMatch, vips, noFilter},
                            m_defeats, ids, account);
    messages = examination.withoutDefeated(std::move(messages));
    if (messages.size() > 0) {
        // After the message that pages, or one left for later by the count,
        // none more is asked for.
        HeaderReader reader(connection, messages, plan.pipelining);
        while (reader.hasNext() && examination.take(reader.next(), !messages.isList)) {
        }
    }
    Conversation found = examination.found();
    found.reading.newMessages = newCount;
    if (noFilter) {
        // Read only to tell the VIPs' mail: every new message pages, those
        // not read (a wait given up) too.
        found.reading.page = true;
        found.reading.matches = std::max(found.reading.matches, messages.size());
    }
    return found;
}

MailCheck::Conversation MailCheck::firstMessageFacts(Pop3Connection &connection, const ProgramSettingRecord &settings,
                                                     const Plan &plan, const NewMessages &messages)
{
    Conversation conversation;
    if (settings.pageChannel() == PageChannel::Numeric || messages.size() == 0)
        return conversation;
    connection.requestCapabilities();
    NewMessages first;
    first.first = messages.at(0);
    first.last = first.first;
    first.anything = true;
    HeaderReader reader(connection, first, plan.pipelining);
    const HeaderRead read = reader.next();
    if (read.kind == HeaderRead::Kind::Headers) {
        PageFacts facts;
        facts.from = decodeEncodedWords(headerValue(read.reply, QStringLiteral("From:")));
        facts.subject = decodeEncodedWords(headerValue(read.reply, QStringLiteral("Subject:")));
        conversation.reading.paging = facts;
    } else if (read.kind == HeaderRead::Kind::Abandoned) {
        // The page still goes out, saying less; the check ends here as any
        // check does at a wait given up.
        conversation.ending = Ending::givenUp(connection);
        conversation.ending.failure = read.description;
    }
    return conversation;
}

QString MailCheck::logOutcome(const QString &host, const Conversation &conversation) const
{
    const Mailbox &mailbox = conversation.mailbox;
    const Reading &reading = conversation.reading;
    const Ending &ending = conversation.ending;
    if (!ending.failure.isEmpty()) {
        const QString failed = QStringLiteral("Mail check of %1 failed: %2; no page").arg(host, ending.failure);
        qCInfo(lcMail).noquote() << failed;
        return failed;
    }
    QString line = QStringLiteral("Mail check of %1: %2 %3")
                       .arg(host)
                       .arg(mailbox.count)
                       .arg(mailbox.count == 1 ? QLatin1String("message") : QLatin1String("messages"));
    const auto examination = [&reading, &line] {
        if (reading.listsEmpty)
            line += QLatin1String(", filter lists empty");
        else if (reading.examined > 0)
            line += QStringLiteral(", %1 examined").arg(reading.examined);
        if (!reading.skipped.isEmpty())
            line += QStringLiteral(" (skipped as unreadable: %1)").arg(reading.skipped.join(QLatin1String(", ")));
    };
    if (mailbox.byIds) {
        if (mailbox.count != mailbox.before)
            line += QStringLiteral(" (%1 before)").arg(mailbox.before);
        line += QStringLiteral(", %1 unseen").arg(mailbox.unseen);
        if (mailbox.unseen > 0)
            examination();
    } else if (mailbox.count == mailbox.before) {
        line += QLatin1String(", unchanged");
    } else {
        line += QStringLiteral(" (%1 before)").arg(mailbox.before);
        examination();
    }
    if (reading.page && reading.pagingMessage > 0)
        line += QStringLiteral("; page for message %1").arg(reading.pagingMessage);
    else
        line += reading.page ? QLatin1String("; page") : QLatin1String("; no page");
    if (!ending.quitNote.isEmpty())
        line += QLatin1String(" (QUIT: ") + ending.quitNote + QLatin1Char(')');
    qCInfo(lcMail).noquote() << line;
    return line;
}

CheckResult MailCheck::failedBeforeStart(const ProgramSettingRecord &settings, const QString &failure) const
{
    Conversation none;
    none.ending.failure = failure;
    CheckRecord record;
    record.started = QDateTime::currentDateTime();
    record.host = settings.EmailHost;
    record.outcome = logOutcome(settings.EmailHost, none);
    record.failed = true;
    CheckResult result;
    result.reach = CheckResult::Reach::Failed;
    result.failure = failure;
    result.record = record;
    return result;
}
