// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ChannelPager.h"

#include "LogText.h"
#include "PageText.h"
#include "SmsPdu.h"
#include "TapText.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcChannel, "korvelle.pager.channel", QtInfoMsg)

namespace {

using Result = PageOutcome::Result;

// The cut marks of the SMS encoder: "…" is not in the GSM alphabet and would
// turn a GSM 7-bit text into UCS-2 at half the room.
const QString kGsmCutMark = QStringLiteral("...");
const QString kUcs2CutMark = QStringLiteral("\u2026");

// How many of the paging service's messages a box repeats: the last ones
// say what became of the page.
constexpr qsizetype kMostServiceMessagesShown = 4;

// The descriptions of the encoder and of ModemManager say what is wrong, not
// what became of the page.
const QString kPageNotSent = QStringLiteral(" The page did not go out.");

QString portName(const ModemPort &port)
{
    return port.device.isEmpty() ? QStringLiteral("COM%1").arg(port.number) : port.device;
}

PageOutcome textFailed(int code, const QString &description, const QString &failure, bool transient,
                       HeldBy heldBy = HeldBy::PageSettings)
{
    PageOutcome outcome(Result::TextFailed, code, description);
    outcome.failure = failure;
    outcome.transient = transient;
    outcome.heldBy = heldBy;
    return outcome;
}

// The words a log line ends in: the outcome and, for a failure, what becomes
// of the page.
QString ending(const PageOutcome &outcome)
{
    if (outcome.sent())
        return QStringLiteral("sent");
    return QStringLiteral("not sent: %1 (%2)")
        .arg(outcome.summary(), outcome.transient
                 ? QStringLiteral("owed, to be tried again")
                 : QStringLiteral("waits for %1 to change").arg(heldByWords(outcome.heldBy)));
}

void logPage(const PageOutcome &outcome, const QString &what, const QString &detail = {})
{
    const QString line = what + QStringLiteral(": ") + ending(outcome) + detail;
    if (outcome.sent())
        qCInfo(lcChannel).noquote() << line;
    else
        qCWarning(lcChannel).noquote() << line;
}

QString countOf(qsizetype count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// What a read's log line says about the texts: how many, and from whom by
// the last digits; never what they say.
QString textsShown(const QList<ReceivedText> &texts)
{
    QStringList senders;
    for (const ReceivedText &text : texts)
        senders.append(maskedNumber(text.from));
    return countOf(texts.size(), "text", "texts")
        + (senders.isEmpty() ? QString() : QStringLiteral(" (from %1)").arg(senders.join(QStringLiteral(", "))));
}

RepliesRead cannotRead(const QString &failure)
{
    RepliesRead replies;
    replies.failure = failure;
    return replies;
}

} // namespace

QString emptyPageText()
{
    return QStringLiteral("New mail");
}

ChannelPager::ChannelPager(const Timings &timings, const QDBusConnection &systemBus, const ChannelLimits &limits,
                           Now now, const QString &pinRefusals, QString replyPartsPath)
    : m_pinGuard(pinRefusals),
      m_numeric(timings),
      m_sms(limits.sms, &m_pinGuard),
      m_modemManager(systemBus, limits.modemManager, &m_pinGuard),
      m_tap(limits.tap),
      m_inbox(systemBus, limits.modemManager),
      m_now(std::move(now)),
      m_reassembler(limits.replies, std::move(replyPartsPath)),
      m_reference(quint8(QRandomGenerator::global()->bounded(256)))
{
}

ChannelPager::~ChannelPager() = default;

PageOutcome ChannelPager::sendPage(const QString &sequence, const ModemPort &port)
{
    return m_numeric.sendPage(sequence, port);
}

PageOutcome ChannelPager::send(const PageRequest &request)
{
    // The numeric page adds nothing of its own, not even a log line: it stays
    // what it has always been.
    if (request.channel == PageChannel::Numeric)
        return sendPage(request.sequence, request.port);

    // The waits of a page let events run, and one of them may ask for
    // another page; the modem is taken until the first one ends.
    if (m_busy) {
        const PageOutcome outcome = textFailed(
            0, QStringLiteral("Another page is still on its way, so this one did not go out yet."),
            QStringLiteral("another page under way"), true);
        logPage(outcome, channelWords(request.channel));
        return outcome;
    }
    if (m_reading) {
        const PageOutcome outcome = textFailed(
            0, QStringLiteral("The modem was being read for replies, so this page did not go out yet."),
            QStringLiteral("the modem's replies being read"), true);
        logPage(outcome, channelWords(request.channel));
        return outcome;
    }
    m_busy = true;
    const auto notBusy = qScopeGuard([this] { m_busy = false; });

    m_note.clear();
    QString text = request.text;
    if (text.trimmed().isEmpty())
        text = saysEmptyPageText();
    if (request.channel == PageChannel::Tap)
        return sendTap(request, text);
    if (!request.modemManagerModem.isEmpty())
        return sendSmsThroughModemManager(request, text);
    return sendSmsThroughPort(request, text);
}

QString ChannelPager::saysEmptyPageText()
{
    m_note = QStringLiteral(" (the page template gave no text, so the page says \"%1\")").arg(emptyPageText());
    return emptyPageText();
}

ModemManagerListing ChannelPager::modemManagerModems()
{
    return m_modemManager.modems();
}

SmsPduOutcome ChannelPager::pdusOf(const PageRequest &request, const QString &text, quint8 reference)
{
    SmsPduOptions options;
    options.maxParts = request.parts;
    options.serviceCentre = request.serviceCentre;
    options.reference = reference;
    return encodeSmsSubmit(request.number, text, options);
}

PageOutcome ChannelPager::refused(const SmsPduOutcome &encoding, const QString &what)
{
    const PageOutcome outcome =
        textFailed(0, encoding.description + kPageNotSent, encoding.summary(), encoding.transient, encoding.heldBy);
    logPage(outcome, what + m_note);
    return outcome;
}

PageOutcome ChannelPager::sendSmsThroughPort(const PageRequest &request, const QString &text)
{
    const QString what = QStringLiteral("SMS to %1 through %2").arg(maskedNumber(request.number), portName(request.port));
    const SmsPduOutcome encoded = pdusOf(request, text, m_reference++);
    if (!encoded.encoded())
        return refused(encoded, what);
    qCDebug(lcChannel).noquote() << "SMS text:" << text;

    const SmsModemOutcome sent = m_sms.send(request.port, request.simPin, encoded.parts);
    // A text the modem announced during the page (sent.announcedMessages) is
    // in its store, and the next readReplies lists the whole store: reading it
    // now would hold the port for another exchange and mix a failure of that
    // read into the page's outcome.
    if (sent.sent() && !m_refusedKey.isEmpty() && m_refusedKey == keyOf(request)) {
        // The card took this PIN for the page: the modem may be read again.
        m_refusedKey.clear();
        m_refusal.clear();
    } else if (!sent.transient
               && (sent.kind == SmsModemOutcome::Kind::SimPinNeeded || sent.kind == SmsModemOutcome::Kind::SimLocked
                   || sent.kind == SmsModemOutcome::Kind::PinNotEntered
                   || sent.kind == SmsModemOutcome::Kind::ModemError)) {
        // What the SIM refused for the page it refuses for a read too.
        m_refusedKey = keyOf(request);
        m_refusal = sent.summary;
    }
    const PageOutcome outcome = sent.sent()
        ? PageOutcome(Result::Sent)
        : textFailed(sent.code, sent.description, sent.summary, sent.transient, sent.heldBy);
    logPage(outcome, what + m_note, sent.sent() ? QStringLiteral(", ") + encoded.summary() : QString());
    return outcome;
}

PageOutcome ChannelPager::sendSmsThroughModemManager(const PageRequest &request, const QString &text)
{
    const QString what = QStringLiteral("SMS to %1 through ModemManager").arg(maskedNumber(request.number));
    // The same checks as for the modem on a port, so that a number refused
    // there is refused here too, and never owed.
    const SmsPduOutcome checked = pdusOf(request, text, 0);
    if (!checked.encoded())
        return refused(checked, what);

    // ModemManager splits a long text into as many parts as it takes, so it
    // gets only what the parts allowed hold, cut as the encoder would cut it.
    const SmsFit fit = smsFit(text, request.parts);
    const QString fitting = fit.cut
        ? text.left(fit.fitting) + (fit.coding == SmsCoding::Gsm7 ? kGsmCutMark : kUcs2CutMark)
        : text;
    qCDebug(lcChannel).noquote() << "SMS text:" << fitting;

    const ModemManagerSmsOutcome sent = m_modemManager.send(request.modemManagerModem, request.number, fitting,
                                                            request.serviceCentre, request.simPin);
    const PageOutcome outcome = sent.sent()
        ? PageOutcome(Result::Sent)
        : textFailed(0,
                     // This one says already that the text cannot be sent.
                     sent.kind == ModemManagerSmsOutcome::Kind::NoModemManager ? sent.description
                                                                               : sent.description + kPageNotSent,
                     sent.summary(), sent.transient, sent.heldBy);
    logPage(outcome, what + m_note);
    return outcome;
}

PageOutcome ChannelPager::sendTap(const PageRequest &request, const QString &text)
{
    const QString what = QStringLiteral("TAP page to pager %1 through %2")
                             .arg(maskedNumber(request.pagerId), portName(request.port));
    // Judged in the characters that go on the line: a text of nothing a
    // pager shows says something all the same. The pager cuts it.
    QString ascii = QString::fromLatin1(tapText(text));
    if (ascii.trimmed().isEmpty())
        ascii = saysEmptyPageText();
    qCDebug(lcChannel).noquote() << "TAP text:" << ascii;

    const TapPageOutcome sent =
        m_tap.sendPage(request.port, TapService{request.sequence, request.speed, request.password}, request.pagerId,
                       ascii);
    PageOutcome outcome = PageOutcome(Result::Sent);
    if (!sent.sent()) {
        QString description = sent.description;
        if (!sent.serviceMessages.isEmpty())
            description += QStringLiteral("\r\nThe paging service said: ")
                + sent.serviceMessages.mid(std::max<qsizetype>(0, sent.serviceMessages.size() - kMostServiceMessagesShown))
                      .join(QStringLiteral("; "));
        outcome = textFailed(sent.code, description, sent.summary, sent.transient, sent.heldBy);
    }
    outcome.serviceMessages = sent.serviceMessages;
    logPage(outcome, what + m_note);
    return outcome;
}

void ChannelPager::simPinEntered()
{
    m_pinGuard.forgetAll();
    m_refusedKey.clear();
    m_refusal.clear();
}

QByteArray ChannelPager::keyOf(const PageRequest &where)
{
    return QCryptographicHash::hash(where.port.device.toUtf8() + '\0' + QByteArray::number(where.port.number) + '\0'
                                        + where.simPin.toUtf8(),
                                    QCryptographicHash::Sha256);
}

RepliesRead ChannelPager::readReplies(const PageRequest &where)
{
    if (where.channel == PageChannel::Numeric)
        return cannotRead(QStringLiteral("numeric pages cannot be answered"));
    if (where.channel == PageChannel::Tap)
        return cannotRead(QStringLiteral("TAP pages cannot be answered"));
    // Like a second page, a read must wait for the modem to be free.
    if (m_busy) {
        qCInfo(lcChannel) << "Replies not read: a page is under way";
        return cannotRead(QStringLiteral("a page is under way"));
    }
    if (m_reading) {
        qCInfo(lcChannel) << "Replies not read: they are being read already";
        return cannotRead(QStringLiteral("replies being read already"));
    }
    m_reading = true;
    const auto notReading = qScopeGuard([this] { m_reading = false; });
    return where.modemManagerModem.isEmpty() ? readRepliesThroughPort(where) : readRepliesThroughModemManager(where);
}

RepliesRead ChannelPager::readRepliesThroughPort(const PageRequest &where)
{
    const QString what = QStringLiteral("Replies through %1").arg(portName(where.port));
    if (!m_refusedKey.isEmpty() && m_refusedKey == keyOf(where)) {
        qCWarning(lcChannel).noquote() << what + QStringLiteral(": not read, the modem refused them before (")
                + m_refusal + QStringLiteral(") and is not asked again with the same PIN");
        return cannotRead(m_refusal);
    }

    const IncomingTexts incoming = m_sms.readAll(where.port, where.simPin, where.simNetworkWanted);
    const QDateTime now = m_now();
    RepliesRead replies;
    replies.simNetwork = incoming.simNetwork;
    qsizetype unreadable = 0;
    qsizetype givenUp = 0;
    const auto dropped = [&](const QList<DroppedSms> &messages) {
        for (const DroppedSms &message : messages) {
            ++givenUp;
            replies.unreadable.append({message.from, message.text, now, message.fromName,
                                       QStringLiteral("%1 of its %2 parts came").arg(message.partsHeld).arg(message.total)});
        }
    };
    for (const StoredSms &stored : incoming.messages) {
        // Unreadable ones were deleted all the same: nobody could answer a
        // page with data or a status report. Whoever sent them is told.
        if (!stored.message.isText()) {
            ++unreadable;
            replies.unreadable.append({stored.message.from, {}, stored.message.time.isValid() ? stored.message.time : now,
                                       stored.message.alphanumericSender, stored.message.why});
            continue;
        }
        const SmsReassembly taken = m_reassembler.take(stored.message, now);
        dropped(taken.dropped);
        for (const JoinedSms &joined : taken.joined)
            replies.texts.append({joined.from, joined.text, joined.time.isValid() ? joined.time : now, joined.fromName});
    }
    dropped(m_reassembler.expire(now));
    // The modem has deleted what it gave: the parts still waiting live on in the file.
    m_reassembler.save();

    QString line = textsShown(replies.texts);
    if (unreadable > 0)
        line += QStringLiteral(", ") + countOf(unreadable, "unreadable message", "unreadable messages") + QStringLiteral(" dropped");
    if (m_reassembler.pending() > 0)
        line += QStringLiteral(", ") + countOf(m_reassembler.pending(), "message waits", "messages wait")
            + QStringLiteral(" for more parts");
    if (givenUp > 0)
        line += QStringLiteral(", ") + countOf(givenUp, "incomplete message", "incomplete messages")
            + QStringLiteral(" given up");

    replies.read = incoming.read();
    if (!replies.read) {
        replies.failure = incoming.outcome.summary;
        if (!incoming.outcome.transient) {
            m_refusedKey = keyOf(where);
            m_refusal = replies.failure;
        }
        qCWarning(lcChannel).noquote() << what + QStringLiteral(": not read: ") + replies.failure
                + QStringLiteral(" (%1 before)").arg(line);
        return replies;
    }
    qCInfo(lcChannel).noquote() << what + QStringLiteral(": ") + line;
    return replies;
}

RepliesRead ChannelPager::readRepliesThroughModemManager(const PageRequest &where)
{
    // ModemManager joins the parts of a long text itself and lists it only
    // once it is whole, so these need no reassembler.
    const ModemManagerTexts incoming = m_inbox.readAll(where.modemManagerModem, where.simNetworkWanted);
    const QDateTime now = m_now();
    RepliesRead replies;
    replies.simNetwork = incoming.simNetwork;
    qsizetype unreadable = 0;
    for (const ModemManagerText &text : incoming.texts) {
        const QDateTime at = text.time.isValid() ? text.time : now;
        if (text.text.isEmpty()) {
            ++unreadable; // data, deleted unread
            replies.unreadable.append({text.number, {}, at, text.fromName, QStringLiteral("data, not text")});
            continue;
        }
        replies.texts.append({text.number, text.text, at, text.fromName});
    }
    QString line = textsShown(replies.texts);
    if (unreadable > 0)
        line += QStringLiteral(", ") + countOf(unreadable, "unreadable message", "unreadable messages") + QStringLiteral(" dropped");

    const QString what = QStringLiteral("Replies through ModemManager");
    replies.read = incoming.read();
    if (!replies.read) {
        replies.failure = incoming.description.isEmpty() ? QStringLiteral("ModemManager did not list the texts")
                                                         : incoming.description;
        qCWarning(lcChannel).noquote() << what + QStringLiteral(": not read: ") + replies.failure;
        return replies;
    }
    qCInfo(lcChannel).noquote() << what + QStringLiteral(": ") + line;
    return replies;
}
