// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The part of SmsModem that reads the messages a GSM modem received and
// deletes them from its store.

#include "SmsModem.h"

#include "LogText.h"
#include "SmsModemFailure.h"

#include <QByteArrayList>

namespace {

using Kind = SmsModemOutcome::Kind;

// Messages read at most in one exchange, for a modem that keeps announcing.
constexpr int mostMessages = 255;

// Enough of a sender for the log to tell replies apart, not a whole number.
QString senderShown(const SmsDeliver &message)
{
    if (message.from.isEmpty())
        return QStringLiteral("an unknown sender");
    if (message.alphanumericSender)
        return QStringLiteral("a sender with a name");
    return QStringLiteral("...") + message.from.right(4);
}

bool isReceived(int status)
{
    return status == 0 || status == 1;
}

// The fields after the colon of "+CMGL: 3,0,,24" or "+CMGR: 0,,24". The
// alpha field may be quoted and hold commas, but it is never the first
// nor the last, and only those are read.
QByteArrayList fieldsOf(const QByteArray &line)
{
    return line.mid(line.indexOf(':') + 1).split(',');
}

std::optional<int> numberIn(const QByteArray &field)
{
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

IncomingTexts SmsModem::readAll(const ModemPort &port, const QString &simPin, bool simNetwork)
{
    IncomingTexts texts;
    Step failure = start(port, simPin);
    if (!failure) {
        const Answer answer = command("AT+CMGF=0", {}, m_limits.answer);
        if (!answer.final || answer.final->kind != AtReplyEvent::Kind::Ok)
            failure = failureOf(answer, QStringLiteral("PDU mode (AT+CMGF=0)"));
    }
    if (!failure) {
        // Store what arrives and say where (mt 1), buffered while the line
        // is busy (mode 2); no cell broadcasts, no status reports. A modem
        // that has no buffer takes mode 1. One that takes neither is still
        // read at every check.
        Answer indicate = command("AT+CNMI=2,1,0,0,0", {}, m_limits.answer);
        if (indicate.final && indicate.final->kind != AtReplyEvent::Kind::Ok)
            indicate = command("AT+CNMI=1,1,0,0,0", {}, m_limits.answer);
        if (!indicate.final)
            failure = failureOf(indicate, QStringLiteral("AT+CNMI"));
        else if (indicate.final->kind != AtReplyEvent::Kind::Ok)
            qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device
                                    << "does not announce new messages (AT+CNMI refused); its store is read at each check";
    }
    if (!failure && simNetwork) {
        // Not knowing it is no failure of the read: numbers in national form
        // then answer nothing.
        const Answer imsi = command("AT+CIMI", {}, m_limits.answer);
        if (!imsi.final)
            failure = failureOf(imsi, QStringLiteral("AT+CIMI"));
        else if (imsi.final->kind == AtReplyEvent::Kind::Ok && !imsi.information.isEmpty())
            texts.simNetwork = QString::fromLatin1(imsi.information.constFirst().first(5));
        else
            qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "does not tell its SIM's network (AT+CIMI)";
    }
    QList<int> listedIndexes;
    qsizetype heardBeforeListed = 0;
    if (!failure) {
        const Answer listed = command("AT+CMGL=4", "+CMGL:", m_limits.listing, false, false, true);
        heardBeforeListed = m_heard.size();
        if (!listed.final || listed.final->kind != AtReplyEvent::Kind::Ok)
            failure = failureOf(listed, QStringLiteral("the list of messages (AT+CMGL=4)"));
        for (qsizetype i = 0; !failure && i < listed.information.size(); ++i) {
            const QByteArrayList fields = fieldsOf(listed.information.at(i));
            const std::optional<int> index = numberIn(fields.value(0));
            const std::optional<int> status = fields.size() >= 2 ? numberIn(fields.at(1)) : std::nullopt;
            if (!index || !status) {
                qCWarning(lcGsm).noquote() << "The GSM modem on" << m_device << "listed a message that cannot be read:"
                                           << escapedForLog(listed.information.at(i), 60);
                continue;
            }
            listedIndexes.append(*index);
            readStored(*index, *status, listed.pdus.at(i), texts);
            if (m_lostEvent != 0 || !m_port.isOpen())
                failure = portLost();
        }
    }
    // What arrived while the store was read or emptied is read one by one:
    // an index announced before the listing and listed is read already, one
    // announced after it is a new message, even where a deleted one was.
    for (qsizetype next = 0; !failure && next < m_heard.size() && texts.messages.size() < mostMessages; ++next) {
        const int index = m_heard.at(next);
        if (next < heardBeforeListed && listedIndexes.contains(index))
            continue;
        const Answer one = command("AT+CMGR=" + QByteArray::number(index), "+CMGR:", m_limits.answer, false, false, true);
        if (!one.final) {
            failure = failureOf(one, QStringLiteral("a message (AT+CMGR)"));
        } else if (one.final->kind != AtReplyEvent::Kind::Ok || one.information.isEmpty()) {
            // Already read and deleted, or in another memory than the one listed.
            qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "has no message at" << index;
        } else {
            const std::optional<int> status = numberIn(fieldsOf(one.information.constFirst()).value(0));
            readStored(index, status.value_or(-1), one.pdus.constFirst(), texts);
            if (m_lostEvent != 0 || !m_port.isOpen())
                failure = portLost();
        }
    }
    closePort();

    const qsizetype deleted = std::count_if(texts.messages.cbegin(), texts.messages.cend(), [](const StoredSms &stored) { return stored.deleted; });
    if (failure) {
        texts.outcome = *failure;
        qCWarning(lcGsm).noquote() << "Reading the messages of the GSM modem on"
                                   << (m_device.isEmpty() ? QStringLiteral("no port") : m_device) + QStringLiteral(":")
                                   << texts.outcome.summary << QStringLiteral("(%1 read before)").arg(texts.messages.size());
    } else {
        texts.outcome.summary = QStringLiteral("read");
        qCInfo(lcGsm).noquote() << "Read" << texts.messages.size()
                                << (texts.messages.size() == 1 ? "received message" : "received messages")
                                << "from the GSM modem on" << m_device
                                << QStringLiteral("(%1 deleted)").arg(deleted);
    }
    texts.outcome.announcedMessages = m_announced;
    return texts;
}

void SmsModem::readStored(int index, int status, const QByteArray &pdu, IncomingTexts &texts)
{
    if (!isReceived(status))
        return; // a message the user keeps to send: not this program's to delete
    StoredSms stored;
    stored.index = index;
    stored.status = status;
    stored.message = readSmsDeliver(pdu);
    if (stored.message.isText()) {
        const QString part = stored.message.isPart()
            ? QStringLiteral(" (part %1 of %2)").arg(stored.message.part).arg(stored.message.total)
            : QString();
        qCInfo(lcGsm).noquote() << "A text from" << senderShown(stored.message) << "of" << stored.message.text.size()
                                << "characters at" << QString::number(index) + part;
    } else {
        qCWarning(lcGsm).noquote() << "An unreadable message from" << senderShown(stored.message) << "at" << index
                                   << QStringLiteral("(%1), deleted unread").arg(stored.message.why);
    }
    stored.deleted = deleteStored(index);
    texts.messages.append(stored);
}

bool SmsModem::deleteStored(int index)
{
    const Answer answer = command("AT+CMGD=" + QByteArray::number(index), {}, m_limits.answer);
    if (answer.final && answer.final->kind == AtReplyEvent::Kind::Ok)
        return true;
    const SmsModemOutcome why = failureOf(answer, QStringLiteral("AT+CMGD"));
    qCWarning(lcGsm).noquote() << "The GSM modem on" << m_device << "did not delete the message at" << QString::number(index) + QLatin1Char(':')
                               << why.summary;
    return false;
}
