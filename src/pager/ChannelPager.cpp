// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ChannelPager.h"

#include "PageText.h"
#include "SmsPdu.h"
#include "TapBlock.h"
#include "TapText.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcChannel, "korvelle.pager.channel", QtInfoMsg)

namespace {

using Result = PageOutcome::Result;

// STX, the CRs after the ID and the text, ETX, the checksum and the closing CR.
constexpr qsizetype kTapFramingCharacters = 8;

// The cut marks of the SMS encoder: "…" is not in the GSM alphabet and would
// turn a GSM 7-bit text into UCS-2 at half the room.
const QString kGsmCutMark = QStringLiteral("...");
const QString kUcs2CutMark = QStringLiteral("\u2026");
const QString kTapCutMark = QStringLiteral("...");

// How many of the paging service's messages a box repeats: the last ones
// say what became of the page.
constexpr qsizetype kMostServiceMessagesShown = 4;

// The descriptions of the encoder and of ModemManager say what is wrong, not
// what became of the page.
const QString kPageNotSent = QStringLiteral(" The page did not go out.");

// A number or pager ID for the log: its last digits only (at most four, and
// never more than half of it), so that a log handed on for help does not
// give away whom the user pages.
QString masked(const QString &number)
{
    const qsizetype shown = std::min<qsizetype>(4, number.size() / 2);
    return QStringLiteral("\u2026") + number.right(shown);
}

QString portName(const ModemPort &port)
{
    return port.device.isEmpty() ? QStringLiteral("COM%1").arg(port.number) : port.device;
}

PageOutcome textFailed(int code, const QString &description, const QString &failure, bool transient)
{
    PageOutcome outcome(Result::TextFailed, code, description);
    outcome.failure = failure;
    outcome.transient = transient;
    return outcome;
}

// The words a log line ends in: the outcome and, for a failure, what becomes
// of the page.
QString ending(const PageOutcome &outcome)
{
    if (outcome.sent())
        return QStringLiteral("sent");
    return QStringLiteral("not sent: %1 (%2)")
        .arg(outcome.summary(), outcome.transient ? QStringLiteral("owed, to be tried again")
                                                  : QStringLiteral("given up"));
}

void logPage(const PageOutcome &outcome, const QString &what, const QString &detail = {})
{
    const QString line = what + QStringLiteral(": ") + ending(outcome) + detail;
    if (outcome.sent())
        qCInfo(lcChannel).noquote() << line;
    else
        qCWarning(lcChannel).noquote() << line;
}

} // namespace

QString emptyPageText()
{
    return QStringLiteral("New mail");
}

ChannelPager::ChannelPager(const Timings &timings, const QDBusConnection &systemBus, const ChannelLimits &limits)
    : m_numeric(timings),
      m_sms(limits.sms),
      m_modemManager(systemBus, limits.modemManager),
      m_tap(limits.tap),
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
        textFailed(0, encoding.description + kPageNotSent, encoding.summary(), encoding.transient);
    logPage(outcome, what + m_note);
    return outcome;
}

PageOutcome ChannelPager::sendSmsThroughPort(const PageRequest &request, const QString &text)
{
    const QString what = QStringLiteral("SMS to %1 through %2").arg(masked(request.number), portName(request.port));
    const SmsPduOutcome encoded = pdusOf(request, text, m_reference++);
    if (!encoded.encoded())
        return refused(encoded, what);
    qCDebug(lcChannel).noquote() << "SMS text:" << text;

    const SmsModemOutcome sent = m_sms.send(request.port, request.simPin, encoded.parts);
    const PageOutcome outcome = sent.sent()
        ? PageOutcome(Result::Sent)
        : textFailed(sent.code, sent.description, sent.summary, sent.transient);
    logPage(outcome, what + m_note, sent.sent() ? QStringLiteral(", ") + encoded.summary() : QString());
    return outcome;
}

PageOutcome ChannelPager::sendSmsThroughModemManager(const PageRequest &request, const QString &text)
{
    const QString what = QStringLiteral("SMS to %1 through ModemManager").arg(masked(request.number));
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
                                                            request.serviceCentre);
    const PageOutcome outcome = sent.sent()
        ? PageOutcome(Result::Sent)
        : textFailed(0,
                     // This one says already that the text cannot be sent.
                     sent.kind == ModemManagerSmsOutcome::Kind::NoModemManager ? sent.description
                                                                               : sent.description + kPageNotSent,
                     sent.summary(), sent.transient);
    logPage(outcome, what + m_note);
    return outcome;
}

PageOutcome ChannelPager::sendTap(const PageRequest &request, const QString &text)
{
    const QString what = QStringLiteral("TAP page to pager %1 through %2")
                             .arg(masked(request.pagerId), portName(request.port));
    // Cut in the characters that go on the line, which may be more than the
    // text's ("ﬁ" goes as "fi"), so that the page fits one block.
    QString ascii = QString::fromLatin1(tapText(text));
    if (ascii.trimmed().isEmpty())
        ascii = saysEmptyPageText();
    const qsizetype room = kTapMostBlockCharacters - kTapFramingCharacters - request.pagerId.toLatin1().size();
    const QString fitting = cutText(ascii, std::max<qsizetype>(room, kTapCutMark.size()), kTapCutMark);
    qCDebug(lcChannel).noquote() << "TAP text:" << fitting;

    const TapPageOutcome sent =
        m_tap.sendPage(request.port, TapService{request.sequence, request.speed, request.password}, request.pagerId,
                       fitting);
    PageOutcome outcome = PageOutcome(Result::Sent);
    if (!sent.sent()) {
        QString description = sent.description;
        if (!sent.serviceMessages.isEmpty())
            description += QStringLiteral("\r\nThe paging service said: ")
                + sent.serviceMessages.mid(std::max<qsizetype>(0, sent.serviceMessages.size() - kMostServiceMessagesShown))
                      .join(QStringLiteral("; "));
        outcome = textFailed(sent.code, description, sent.summary, sent.transient);
    }
    outcome.serviceMessages = sent.serviceMessages;
    logPage(outcome, what + m_note);
    return outcome;
}
