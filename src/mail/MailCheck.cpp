#include "MailCheck.h"

#include "Application.h"
#include "ListFile.h"
#include "LogText.h"
#include "MailText.h"
#include "Notice.h"
#include "NumericText.h"
#include "Timings.h"
#include "Wait.h"

#include <QLoggingCategory>
#include <QSet>

#include <deque>
#include <limits>

// One line of outcome per check at info level; debug lines are off unless asked for.
Q_LOGGING_CATEGORY(lcMail, "korvelle.mail", QtInfoMsg)

namespace {

// Keeps a message's record for Last Checks and writes it as a debug line.
void noteMessage(CheckRecord &record, const MessageRecord &message)
{
    qCDebug(lcMail).noquote() << messageLine(message);
    record.addMessage(message);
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

struct MailCheck::Outcome
{
    QString host;
    bool page = false;
    qint32 count = 0;
    qint32 before = 0;
    qint64 examined = 0;
    qint64 pagingMessage = 0;
    bool listsEmpty = false;
    bool statRefused = false;    // STAT answered with something other than +OK
    bool byIds = false;          // new mail was told by unique ids, not by the count
    qint64 unseen = 0;           // with unique ids: the messages not examined before
    QStringList skipped;         // messages whose headers neither TOP nor RETR would give, why
    bool waitAbandoned = false;  // no further command could be sent
    QString failure;             // why the check came to nothing, for the log
    std::optional<CertificateOffer> certificateOffer; // handed back to ask the user
    QString quitNote;
    CheckRecord record;          // what the user can look back at
};

MailCheck::MailCheck(Reporter &reporter, DialUp &dialUp, Pager &pager, const Timings &timings, QObject *parent)
    : QObject(parent), m_reporter(reporter), m_dialUp(dialUp), m_pager(pager), m_timings(timings),
      m_session(timings), m_senderList(ListFile::senderList()), m_subjectList(ListFile::subjectList())
{
}

void MailCheck::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

CheckResult MailCheck::CheckMailbox(const ProgramSettingRecord &settings, const ModemPort &modem,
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
    setBusy(true);
    try {
        runCycle(settings, modem, trust, outcome);
    } catch (const std::exception &e) {
        // Nothing below raises by design; should something, the next check
        // must still be able to run.
        qCWarning(lcMail) << "Mail check ended by an unexpected failure:" << e.what();
        m_session.destroySocket();
        outcome.failure = QStringLiteral("unexpected failure: ") + QString::fromLocal8Bit(e.what());
        outcome.record.outcome = QStringLiteral("Mail check ended by an unexpected failure: ") + QString::fromLocal8Bit(e.what());
        outcome.record.failed = true;
    }
    setBusy(false);
    CheckResult result;
    result.certificateOffer = outcome.certificateOffer;
    result.reach = outcome.failure.isEmpty() ? CheckResult::Reach::MailboxRead : CheckResult::Reach::Failed;
    result.failure = outcome.failure;
    result.record = outcome.record;
    return result;
}

void MailCheck::runCycle(const ProgramSettingRecord &settings, const ModemPort &modem, const CertificateTrust &trust,
                         Outcome &outcome)
{
    const bool messagesAllowed = settings.messagesAllowed();
    const bool dialled = !settings.Connection.isEmpty();
    if (dialled) {
        const QString refusal = m_dialUp.DialConnection(settings.Connection);
        if (!refusal.isEmpty()) {
            m_dialUp.HangUp();
            Pause(3, m_timings);
            // Cleared before the box, so that the icon opens the settings
            // window while the box waits.
            setBusy(false);
            outcome.failure = QStringLiteral("the dial-up connection %1 did not come up: %2")
                                  .arg(settings.Connection, escapedForLog(refusal.toUtf8()));
            outcome.record.outcome = QStringLiteral("Mail check failed: ") + outcome.failure;
            outcome.record.failed = true;
            qCInfo(lcMail).noquote() << outcome.record.outcome;
            m_reporter.report({Notice::Kind::DialFailed, refusal}, messagesAllowed);
            return;
        }
    }

    outcome.host = settings.EmailHost;
    const MailServerAddress address = parseMailServer(settings.EmailHost);
    const ConnectionSecurity security = settings.security();
    const quint16 port = address.port != 0 ? address.port : m_port != 0 ? m_port : defaultMailPort(security);
    TlsOptions tls = m_tls;
    tls.trustedCertificate = trust.pins.pin(address.host, port);
    m_session.createSocket();
    if (!address.valid) {
        outcome.failure = QStringLiteral("the mail server \"%1\" is no host name with an optional port")
                              .arg(escapedForLog(settings.EmailHost.toUtf8()));
        m_reporter.report({Notice::Kind::CannotConnect, outcome.host}, messagesAllowed);
    } else if (m_session.Pop3Connect(address.host, port, security, tls) == Pop3Session::StateConnected) {
        if (m_session.Pop3Login(settings.EmailUserID, settings.EmailPassword) == 1) {
            runSession(settings, outcome);
        } else if (m_session.abandoned()) {
            outcome.waitAbandoned = true;
            outcome.failure = QStringLiteral("logon: ") + m_session.waitEndDescription();
        } else {
            outcome.failure = QStringLiteral("logon refused");
            m_reporter.report({Notice::Kind::LoginRefused, outcome.host}, messagesAllowed);
        }
        m_session.Pop3Close();
    } else if (m_session.certificateRejected()) {
        // Nothing was sent: no USER, no QUIT over a connection that cannot be trusted.
        certificateRefused(address.host, port, trust, messagesAllowed, outcome);
    } else if (m_session.startTlsRefused()) {
        outcome.failure = QStringLiteral("STLS refused: ") + m_session.waitEndDescription();
        m_reporter.report({Notice::Kind::StartTlsRefused, address.host}, messagesAllowed);
    } else {
        outcome.failure = QStringLiteral("cannot connect: ") + m_session.waitEndDescription();
        m_reporter.report({Notice::Kind::CannotConnect, outcome.host}, messagesAllowed);
    }
    m_session.destroySocket();

    if (dialled) {
        m_dialUp.HangUp();
        Pause(3, m_timings);
    }

    outcome.record.outcome = logOutcome(outcome);
    outcome.record.failed = !outcome.failure.isEmpty();
    outcome.record.paged = outcome.page;

    // Told after the hang-up, so that a box left open does not hold the line.
    if (outcome.waitAbandoned)
        reportAbandonedWait(messagesAllowed);
    if (outcome.statRefused)
        m_reporter.report({Notice::Kind::MailboxNotCounted, outcome.host}, messagesAllowed);

    if (outcome.page)
        page(settings.PageSequence, modem, messagesAllowed);
}

void MailCheck::certificateRefused(const QString &host, quint16 port, const CertificateTrust &trust,
                                   bool messagesAllowed, Outcome &outcome)
{
    const QString &problem = m_session.certificateProblem();
    const QSslCertificate &certificate = m_session.rejectedCertificate();
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    const bool changed = m_session.certificateChanged();
    const QString failure = changed
        ? QStringLiteral("the certificate of %1 has changed since it was trusted (now SHA-256 %3) and could not be "
                         "trusted: %2")
        : QStringLiteral("the certificate of %1 could not be trusted: %2 (SHA-256 %3)");
    outcome.failure = failure.arg(host, problem, fingerprintText(digest));
    if (trust.handBackSelfSigned && m_session.certificateTrustable()) {
        outcome.failure += QLatin1String("; the user is asked whether to trust it");
        outcome.certificateOffer = CertificateOffer{host,
                                                    port,
                                                    digest,
                                                    certificate.subjectDisplayName(),
                                                    certificate.issuerDisplayName(),
                                                    certificate.effectiveDate(),
                                                    certificate.expiryDate(),
                                                    problem,
                                                    changed ? trust.pins.pin(host, port) : QByteArray()};
        return;
    }
    const Notice::Kind kind = changed ? Notice::Kind::CertificateChanged : Notice::Kind::CertificateUntrusted;
    m_reporter.report({kind, host, 0, problem}, messagesAllowed);
}

void MailCheck::runSession(const ProgramSettingRecord &settings, Outcome &outcome)
{
    outcome.before = m_lastMailCount;
    if (m_session.Pop3Command(QStringLiteral("STAT"), Pop3Session::SingleLine) != Pop3Session::WaitEnd::Complete) {
        outcome.waitAbandoned = true;
        outcome.failure = m_session.waitEndDescription();
        return;
    }
    const QString &statReply = m_session.ReplyText();
    if (!statReply.startsWith(QLatin1String("+OK"), Qt::CaseInsensitive)) {
        // A refusal holds no count: reading it as 0 would page again, or
        // examine every old message again, at the next good check.
        outcome.statRefused = true;
        outcome.failure = QStringLiteral("STAT answered with \"%1\"")
                              .arg(escapedForLog(statReply.trimmed().toUtf8()));
    } else {
        // A count below zero is no count of messages.
        const auto count = qint32(roundedValue(ReplyField(statReply, 2), 0, std::numeric_limits<qint32>::max()));
        outcome.count = count;

        // Where the server lists unique ids, they tell which messages are new:
        // a message deleted while another arrives leaves the count as it was.
        const std::optional<QList<QByteArray>> ids = listUniqueIds(count, outcome);
        if (outcome.waitAbandoned)
            return;
        const QString account = SeenLedger::accountKey(settings.EmailUserID, settings.EmailHost);
        const bool changed = count != m_lastMailCount;
        Unexamined unexamined;
        if (ids) {
            const QSet<QByteArray> seen = m_seen.seen(account);
            unexamined.isList = true;
            for (qsizetype i = 0; i < ids->size(); ++i) {
                if (!seen.contains(ids->at(i)))
                    unexamined.listed.append(i + 1);
            }
            outcome.byIds = true;
            outcome.unseen = unexamined.size();
        } else if (changed) {
            unexamined.first = std::max<qint64>(qint64(m_lastMailCount) + 1, 1);
            unexamined.last = count;
        }

        if (ids ? unexamined.size() == 0 : !changed || count == 0) {
            // nothing to page for
        } else if (settings.senderMode() == FilterMode::Off && settings.subjectMode() == FilterMode::Off) {
            outcome.page = true;
        } else {
            examine(settings, unexamined, outcome);
        }
        if (outcome.waitAbandoned)
            return;
        // A message the server would not give is not asked for again:
        // one bad message must not blind every later check. So are those
        // after the one that pages, as the count always had it.
        if (ids || count == 0)
            m_seen.remember(account, ids.value_or(QList<QByteArray>()));
        if (changed) {
            m_lastMailCount = count;
            Q_EMIT captionChanged(captionFor(count));
        }
    }

    m_session.Pop3Quit();
    if (m_session.abandoned())
        outcome.quitNote = m_session.waitEndDescription();
}

std::optional<QList<QByteArray>> MailCheck::listUniqueIds(qint32 count, Outcome &outcome)
{
    if (count == 0)
        return std::nullopt;
    if (count > SeenLedger::MaxIdsPerAccount) {
        qCDebug(lcMail) << "More messages than unique ids are kept for; new mail is told by the count";
        return std::nullopt;
    }
    const Pop3Session::WaitEnd end = m_session.Pop3Command(QStringLiteral("UIDL"), Pop3Session::MultiLine);
    if (end == Pop3Session::WaitEnd::ErrorReply) {
        qCDebug(lcMail).noquote() << m_session.waitEndDescription() + QLatin1String("; new mail is told by the count");
        return std::nullopt;
    }
    if (end != Pop3Session::WaitEnd::Complete) {
        outcome.waitAbandoned = true;
        outcome.failure = m_session.waitEndDescription();
        return std::nullopt;
    }
    UniqueIdListing listing = parseUniqueIdListing(m_session.ReplyText());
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

void MailCheck::examine(const ProgramSettingRecord &settings, const Unexamined &messages, Outcome &outcome)
{
    const FilterMode senderMode = settings.senderMode();
    const FilterMode subjectMode = settings.subjectMode();
    const qint64 total = messages.size();
    // The server is asked what it offers whenever a header is to be read:
    // whether it knows TOP matters for one message too. A check with nothing
    // new gets here not at all. It is asked before the lists are read, which
    // then costs no time.
    const bool askCapabilities = total > 0;
    if (askCapabilities)
        m_session.requestCapabilities();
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

    if (total == 0)
        return;
    const bool useTop = m_session.offersTop();
    if (m_session.abandoned()) {
        outcome.waitAbandoned = true;
        outcome.failure = m_session.waitEndDescription();
        return;
    }
    // Without TOP each message is read whole, one at a time, its body dropped.
    const qint64 window = useTop && settings.pipelining() && m_session.offersPipelining() ? PipelineWindow : 1;

    const auto top = [](qint64 n) { return QLatin1String("TOP ") + QString::number(n) + QLatin1String(" 0"); };
    const auto retr = [](qint64 n) { return QLatin1String("RETR ") + QString::number(n); };
    // Replies to TOPs sent ahead of one that was refused, kept for their turn.
    struct Kept
    {
        Pop3Session::WaitEnd end;
        QString text;
    };
    std::deque<Kept> kept;
    const QString from = QStringLiteral("From:");
    const QString subject = QStringLiteral("Subject:");
    // Replies are examined strictly in order, each as if its TOP had been sent
    // alone; the window only decides how many are asked for ahead. After the
    // message that pages, or a refusal, none more is asked for; the replies
    // still owed are read and left unexamined by the QUIT that follows.
    qint64 next = 0; // where in `messages` the next message whose headers are asked for is
    bool sending = useTop;
    for (qint64 i = 0; i < total; ++i) {
        const qint64 n = messages.at(i);
        while (sending && next < total && next - i < window) {
            sending = m_session.sendCommand(top(messages.at(next)), Pop3Session::MultiLine);
            if (sending)
                ++next;
        }
        Pop3Session::WaitEnd end;
        QString reply;
        if (!kept.empty()) {
            end = kept.front().end;
            reply = std::move(kept.front().text);
            kept.pop_front();
        } else if (!useTop) {
            end = m_session.Pop3Command(retr(n), Pop3Session::HeadersOnly);
            reply = m_session.ReplyText();
        } else {
            // A TOP that could not be sent ahead fails now as it would have alone.
            end = i < next ? m_session.awaitNextReply() : m_session.Pop3Command(top(n), Pop3Session::MultiLine);
            reply = m_session.ReplyText();
        }
        if (end == Pop3Session::WaitEnd::ErrorReply && useTop) {
            qCDebug(lcMail).noquote() << QStringLiteral("%1; reading message %2 whole instead")
                                            .arg(m_session.waitEndDescription())
                                            .arg(n);
            // The replies to the TOPs sent ahead come first on the wire.
            while (m_session.pendingReplies() > 0) {
                const Pop3Session::WaitEnd ahead = m_session.awaitNextReply();
                if (m_session.abandoned())
                    break;
                kept.push_back({ahead, m_session.ReplyText()});
            }
            if (!m_session.abandoned()) {
                end = m_session.Pop3Command(retr(n), Pop3Session::HeadersOnly);
                reply = m_session.ReplyText();
            } else {
                end = m_session.lastWaitEnd();
            }
        }
        if (end == Pop3Session::WaitEnd::ErrorReply) {
            // Skipped once and not asked for again; the later messages may still page.
            // Told in the outcome line, which stays the one line of the check.
            outcome.skipped.append(m_session.waitEndDescription());
            ++outcome.examined;
            noteMessage(outcome.record, MessageRecord::unreadableOne(n, m_session.waitEndDescription()));
            continue;
        }
        if (end != Pop3Session::WaitEnd::Complete) {
            outcome.waitAbandoned = true;
            outcome.failure = m_session.waitEndDescription();
            return;
        }
        ++outcome.examined;
        const QString fromValue = DecodeEncodedWords(HeaderValue(reply, from));
        const QString subjectValue = DecodeEncodedWords(HeaderValue(reply, subject));
        const FilterVerdict senderVerdict = FilterVerdict::of(senderMode, senderMatcher, fromValue);
        const FilterVerdict subjectVerdict = FilterVerdict::of(subjectMode, subjectMatcher, subjectValue);
        const bool pages = senderVerdict.passed && subjectVerdict.passed;
        noteMessage(outcome.record,
                    {n, visibleValue(fromValue), visibleValue(subjectValue), senderVerdict, subjectVerdict,
                     pages ? MessageRecord::Decision::Page : MessageRecord::Decision::Next, {}});
        if (pages) {
            outcome.page = true;
            outcome.pagingMessage = n;
            return;
        }
    }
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

void MailCheck::reportAbandonedWait(bool messagesAllowed)
{
    if (const std::optional<Notice> notice = abandonedWaitNotice(m_session))
        m_reporter.report(*notice, messagesAllowed);
}

PageOutcome MailCheck::SendPage(const QString &sequence, const ModemPort &modem, bool messagesAllowed)
{
    if (m_busy) {
        qCInfo(lcMail) << "A check or a page is under way; no page sent";
        return {PageOutcome::Result::Unavailable, 0, QStringLiteral("A check or a page is under way.")};
    }
    setBusy(true);
    const PageOutcome outcome = page(sequence, modem, messagesAllowed);
    setBusy(false);
    return outcome;
}

PageOutcome MailCheck::page(const QString &sequence, const ModemPort &modem, bool messagesAllowed)
{
    Q_EMIT pagingChanged(true);
    const PageOutcome outcome = m_pager.SendPage(sequence, modem);
    Q_EMIT pagingChanged(false);
    if (const std::optional<Notice> notice = pageNotice(outcome))
        m_reporter.report(*notice, messagesAllowed);
    return outcome;
}
