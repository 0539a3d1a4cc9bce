#include "MailCheck.h"

#include "Application.h"
#include "Failure.h"
#include "ListFile.h"
#include "ListMatcher.h"
#include "MailText.h"
#include "MessageBoxes.h"
#include "NumericText.h"
#include "SharedValues.h"
#include "Wait.h"

#include <QLoggingCategory>

#include <limits>

// One line of outcome per check at info level; debug lines are off unless asked for.
Q_LOGGING_CATEGORY(lcMail, "korvelle.mail", QtInfoMsg)

namespace {

// Whether a message's value passes a filter of the given mode; a mode the
// program does not know never passes.
bool passes(const QString &mode, bool match)
{
    if (mode == QLatin1String("1"))
        return true;
    if (mode == QLatin1String("2"))
        return match;
    if (mode == QLatin1String("3"))
        return !match;
    return false;
}

QString captionFor(qint32 count)
{
    const QString program = Application::programCaption();
    if (count == 0)
        return program;
    if (count == 1)
        return program + QLatin1String(" - Your Mailbox has 1 mail");
    return program + QLatin1String(" - Your Mailbox has ") + QString::number(count) + QLatin1String(" mails");
}

// A list that cannot be read counts with the entries read before the failure.
void readEntries(const QString &fileName, QStringList &entries)
{
    if (!ListFile::listExists(fileName))
        return;
    try {
        ListFile::readList(fileName, entries);
    } catch (const Failure &failure) {
        qCWarning(lcMail).noquote() << "The list" << fileName << "could not be read whole (" + failure.boxText()
                                           + "); using the" << entries.size() << "entries read before";
    }
}

} // namespace

struct MailCheck::Outcome
{
    bool page = false;
    qint32 count = 0;
    qint32 before = 0;
    qint64 examined = 0;
    qint64 pagingMessage = 0;
    bool listsEmpty = false;
    bool headersRefused = false; // a TOP answered with -ERR
    bool waitAbandoned = false;  // no further command could be sent
    QString failure;             // why the check came to nothing, for the log
    QString quitNote;
};

MailCheck::MailCheck(SharedValues &shared, MessageBoxes &boxes, MainWindowView &window, DialUp &dialUp,
                     Pager &pager)
    : m_shared(shared), m_boxes(boxes), m_window(window), m_dialUp(dialUp), m_pager(pager),
      m_session(shared, boxes, window)
{
}

void MailCheck::setPort(quint16 port)
{
    m_session.setPort(port);
}

void MailCheck::CheckMailbox()
{
    if (m_shared.CheckBusy) {
        qCDebug(lcMail) << "A check or a page is under way; no second check";
        return;
    }
    const ProgramSettingRecord &settings = m_shared.ProgramSetting;
    if (settings.EmailHost.isEmpty() || settings.EmailUserID.isEmpty() || settings.EmailPassword.isEmpty()
        || settings.COMPort.isEmpty() || settings.PageSequence.isEmpty()) {
        qCInfo(lcMail) << "Mail check not started: the settings are incomplete";
        if (m_shared.messagesAllowed())
            m_boxes.show(QStringLiteral("Program Setting not properly configured.\r\nPlease check and try again."),
                         Application::programCaption(), BoxIcon::Stop);
        return;
    }

    Outcome outcome;
    m_shared.CheckBusy = true;
    try {
        runCycle(outcome);
    } catch (const std::exception &e) {
        // Nothing below raises by design; should something, the next check
        // must still be able to run.
        qCWarning(lcMail) << "Mail check ended by an unexpected failure:" << e.what();
        m_session.destroySocket();
    }
    m_shared.CheckBusy = false;
}

void MailCheck::runCycle(Outcome &outcome)
{
    const ProgramSettingRecord &settings = m_shared.ProgramSetting;
    const bool dialled = !settings.Connection.isEmpty();
    if (dialled) {
        const QString refusal = m_dialUp.DialConnection();
        if (!refusal.isEmpty()) {
            m_dialUp.HangUp();
            Pause(3, m_shared.timings);
            m_shared.CheckBusy = false;
            qCInfo(lcMail).noquote() << "Mail check failed: the dial-up connection" << settings.Connection
                                     << "did not come up:" << refusal;
            if (m_shared.messagesAllowed())
                m_boxes.show(refusal, Application::programCaption(), BoxIcon::Exclamation);
            return;
        }
    }

    m_session.createSocket();
    if (m_session.Pop3Connect() == Pop3Session::StateConnected) {
        if (m_session.Pop3Login() == 1) {
            runSession(outcome);
        } else if (m_session.abandoned()) {
            outcome.waitAbandoned = true;
            outcome.failure = QStringLiteral("logon: ") + m_session.waitEndDescription();
        } else {
            outcome.failure = QStringLiteral("logon refused");
        }
        m_session.Pop3Close();
    } else {
        outcome.failure = QStringLiteral("cannot connect: ") + m_session.waitEndDescription();
    }
    m_session.destroySocket();

    if (dialled) {
        m_dialUp.HangUp();
        Pause(3, m_shared.timings);
    }

    const QString host = m_session.host();
    if (!outcome.failure.isEmpty()) {
        qCInfo(lcMail).noquote() << "Mail check of" << host << "failed:" << outcome.failure + QLatin1String("; no page");
    } else {
        QString line = QStringLiteral("Mail check of %1: %2 %3")
                           .arg(host)
                           .arg(outcome.count)
                           .arg(outcome.count == 1 ? QLatin1String("message") : QLatin1String("messages"));
        if (outcome.count == outcome.before) {
            line += QLatin1String(", unchanged");
        } else {
            line += QStringLiteral(" (%1 before)").arg(outcome.before);
            if (outcome.listsEmpty)
                line += QLatin1String(", filter lists empty");
            else if (outcome.examined > 0)
                line += QStringLiteral(", %1 examined").arg(outcome.examined);
        }
        if (outcome.page && outcome.pagingMessage > 0)
            line += QStringLiteral("; page for message %1").arg(outcome.pagingMessage);
        else
            line += outcome.page ? QLatin1String("; page") : QLatin1String("; no page");
        if (!outcome.quitNote.isEmpty())
            line += QLatin1String(" (QUIT: ") + outcome.quitNote + QLatin1Char(')');
        qCInfo(lcMail).noquote() << line;
    }

    if (outcome.waitAbandoned)
        m_session.reportAbandonedWait();
    if (outcome.headersRefused && m_shared.messagesAllowed())
        m_boxes.show(QStringLiteral("Unable to read new mail headers from ") + host
                         + QStringLiteral(".\r\nPlease check the mail server."),
                     Application::programCaption(), BoxIcon::Stop);

    if (outcome.page)
        m_pager.SendPage();
}

void MailCheck::runSession(Outcome &outcome)
{
    const ProgramSettingRecord &settings = m_shared.ProgramSetting;
    outcome.before = m_shared.LastMailCount;
    if (m_session.Pop3Command(QStringLiteral("STAT"), Pop3Session::SingleLine) != Pop3Session::WaitEnd::Complete) {
        outcome.waitAbandoned = true;
        outcome.failure = m_session.waitEndDescription();
        return;
    }

    // A count below zero is no count of messages.
    const auto count = qint32(roundedValue(ReplyField(m_session.ReplyText(), 2), 0,
                                           std::numeric_limits<qint32>::max()));
    outcome.count = count;

    if (count != m_shared.LastMailCount) {
        if (count == 0) {
            // nothing to page for
        } else if (settings.SenderFilter == QLatin1String("1") && settings.SubjectFilter == QLatin1String("1")) {
            outcome.page = true;
        } else {
            examine(count, outcome);
        }
        if (outcome.waitAbandoned)
            return;
        // A message whose headers could not be read must be examined again
        // by the next check, so the count stays as it was.
        if (!outcome.headersRefused) {
            m_shared.LastMailCount = count;
            m_window.setCaption(captionFor(count));
        }
    }

    m_session.Pop3Quit();
    if (m_session.abandoned())
        outcome.quitNote = m_session.waitEndDescription();
}

void MailCheck::examine(qint32 count, Outcome &outcome)
{
    const ProgramSettingRecord &settings = m_shared.ProgramSetting;
    QStringList senderEntries;
    QStringList subjectEntries;
    if (settings.SenderFilter != QLatin1String("1"))
        readEntries(ListFile::senderList(), senderEntries);
    if (settings.SubjectFilter != QLatin1String("1"))
        readEntries(ListFile::subjectList(), subjectEntries);
    if (senderEntries.isEmpty() && subjectEntries.isEmpty()) {
        outcome.listsEmpty = true;
        return;
    }

    m_senderMatcher.build(senderEntries);
    m_subjectMatcher.build(subjectEntries);
    const QString from = QStringLiteral("From:");
    const QString subject = QStringLiteral("Subject:");
    for (qint64 n = std::max<qint64>(qint64(m_shared.LastMailCount) + 1, 1); n <= count; ++n) {
        const Pop3Session::WaitEnd end =
            m_session.Pop3Command(QLatin1String("TOP ") + QString::number(n) + QLatin1String(" 0"),
                                  Pop3Session::MultiLine);
        if (end == Pop3Session::WaitEnd::ErrorReply) {
            outcome.headersRefused = true;
            outcome.failure = m_session.waitEndDescription();
            return;
        }
        if (end != Pop3Session::WaitEnd::Complete) {
            outcome.waitAbandoned = true;
            outcome.failure = m_session.waitEndDescription();
            return;
        }
        ++outcome.examined;
        const QString &reply = m_session.ReplyText();
        const bool senderMatch = m_senderMatcher.matches(DecodeEncodedWords(HeaderValue(reply, from)));
        const bool subjectMatch = m_subjectMatcher.matches(DecodeEncodedWords(HeaderValue(reply, subject)));
        if (passes(settings.SenderFilter, senderMatch) && passes(settings.SubjectFilter, subjectMatch)) {
            outcome.page = true;
            outcome.pagingMessage = n;
            return;
        }
    }
}
