// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TapPager.h"

#include "LogText.h"
#include "ModemEvents.h"
#include "ModemResultCode.h"
#include "PageText.h"
#include "PagingSequence.h"
#include "TapBlock.h"
#include "TapText.h"
#include "Wait.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTap, "korvelle.pager.tap", QtInfoMsg)

namespace {

using Kind = TapPageOutcome::Kind;
using Event = TapReplyEvent::Kind;

// Ends a page at its first failure; sendPage turns it into the outcome.
struct Ended
{
    Kind kind;
    int code = 0;
    QString detail = {}; // for BadRequest and PortUnavailable: what went wrong
};

// At most `most` characters of a 7-bit text, a cut marked with "..." at its end.
QByteArray cutWithMark(const QByteArray &text, qsizetype most)
{
    return cutText(QString::fromLatin1(text), std::max<qsizetype>(most, 3), QStringLiteral("...")).toLatin1();
}

// Why a pager ID or password cannot go into the logon or a block, "" when
// it can: the terminal takes 7-bit printable characters, and a CR would end
// the field early.
QString fieldProblem(const QString &value, const QString &what, qsizetype most)
{
    if (value.size() > most)
        return QStringLiteral("the %1 is longer than %2 characters").arg(what).arg(most);
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return QStringLiteral("the %1 holds a character other than a letter, digit or sign of plain ASCII").arg(what);
    }
    return {};
}

// Why the page cannot be sent as asked, in a clause; "" when it can. Told
// before the port is touched.
QString requestProblem(const TapService &service, const QString &pagerId)
{
    if (service.dialSequence.trimmed().isEmpty())
        return QStringLiteral("no dial sequence is set for the paging service");
    if (const QString problem = pagingSequenceProblem(service.dialSequence); !problem.isEmpty())
        return QStringLiteral("the dial sequence cannot be sent to the modem: ") + problem;
    if (service.baudRate != 300 && service.baudRate != 1200 && service.baudRate != 2400)
        return QStringLiteral("the paging service's speed must be 300, 1200 or 2400 baud, not %1").arg(service.baudRate);
    if (pagerId.isEmpty())
        return QStringLiteral("no pager ID is set");
    if (const QString problem = fieldProblem(pagerId, QStringLiteral("pager ID"), 16); !problem.isEmpty())
        return problem;
    return fieldProblem(service.password, QStringLiteral("password"), 16);
}

} // namespace

TapPager::TapPager(const TapLimits &limits)
    : m_limits(limits)
{
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
}

TapPager::~TapPager()
{
    closePort();
}

TapPageOutcome TapPager::sendPage(const ModemPort &port, const TapService &service, const QString &pagerId,
                                  const QString &text)
{
    m_device = port.device;
    m_baudRate = service.baudRate;
    m_events.clear();
    m_reader = {};
    m_portEvent = 0;
    m_dialled = m_connected = m_carrierLost = m_loggedOn = m_farEnded = false;
    m_lastRefusalCode = 0;
    m_serviceMessages.clear();

    std::optional<Ended> ended;
    try {
        const QString problem = requestProblem(service, pagerId);
        if (!problem.isEmpty())
            throw Ended{Kind::BadRequest, 0, problem};

        QByteArray message = tapText(text);
        if (message.size() > m_limits.mostTextCharacters) {
            qCInfo(lcTap).noquote() << "Text of" << message.size() << "characters cut to"
                                    << m_limits.mostTextCharacters;
            message = cutWithMark(message, m_limits.mostTextCharacters);
        }
        const QByteArray id = pagerId.toLatin1();
        const QList<QByteArray> blocks = tapBlocks(id, message);

        openPort(port, service.baudRate);
        send(QByteArrayLiteral("AT\r"));
        if (!waitForModemOk(m_limits.modemAnswer))
            throw Ended{m_portEvent ? Kind::PortEvent : Kind::NoModem, m_portEvent};
        dial(service.dialSequence);
        logOn(service.password.toLatin1());
        awaitGoAhead();
        try {
            for (qsizetype i = 0; i < blocks.size(); ++i)
                sendBlock(blocks[i], i + 1, blocks.size());
        } catch (const Ended &refused) {
            // A terminal that takes a page in one block only refuses one
            // whose text goes on, or the page for its length: it gets the
            // page again, as the next transaction, in one block.
            if (blocks.size() < 2 || refused.kind != Kind::BlockRefused)
                throw;
            const QByteArray cut = cutWithMark(message, tapOneBlockCharacters(id));
            qCInfo(lcTap).noquote() << "The paging terminal refused the page in" << blocks.size()
                                    << "blocks; it goes again in one, cut to" << cut.size() << "characters";
            sendBlock(tapBlocks(id, cut).constFirst(), 1, 1);
        }
        // The page is the terminal's once its last block was taken: how the
        // goodbye goes changes nothing of that.
        try {
            logOff();
        } catch (const Ended &) {
        }
    } catch (const Ended &failure) {
        ended = failure;
        // A terminal still on the line is told goodbye rather than left
        // waiting for a block that will not come.
        if (m_loggedOn && !m_farEnded && !m_carrierLost && !m_portEvent && failure.kind != Kind::LineLost) {
            try {
                logOff();
            } catch (const Ended &) {
            }
        }
    }
    if (!ended || ended->kind != Kind::BadRequest)
        hangUp();
    closePort();

    const Ended end = ended.value_or(Ended{Kind::Sent});
    TapPageOutcome outcome = tapPageOutcome(end.kind, end.code, end.detail);
    outcome.serviceMessages = m_serviceMessages;
    if (outcome.sent())
        qCInfo(lcTap).noquote() << "Text page sent through" << m_device;
    else
        qCWarning(lcTap).noquote() << "Text page failed on" << m_device + QStringLiteral(":") << outcome.summary;
    return outcome;
}

void TapPager::openPort(const ModemPort &port, qint32 baudRate)
{
    if (m_device.isEmpty())
        throw Ended{Kind::PortUnavailable, 0,
                    QStringLiteral("Invalid port number: COM%1 names no serial port.").arg(port.number)};
    m_port.setPortName(m_device);
    // Set before the port opens: on a pseudo-terminal, changing them later
    // fails (the terminal driver keeps 8 bits, no parity, whatever is asked).
    m_port.setBaudRate(baudRate);
    m_port.setDataBits(QSerialPort::Data7);
    m_port.setParity(QSerialPort::EvenParity);
    m_port.setStopBits(QSerialPort::OneStop);
    if (!m_port.open(QIODevice::ReadWrite))
        throw Ended{Kind::PortUnavailable, 0,
                    QStringLiteral("Cannot open the modem port %1 (COM%2): %3")
                        .arg(m_device, QString::number(port.number), m_port.errorString())};
}

void TapPager::closePort()
{
    if (m_port.isOpen())
        m_port.close();
}

void TapPager::onPortError(QSerialPort::SerialPortError error)
{
    if (const int code = closeOnPortError(m_port, error, QStringLiteral("Modem port"), m_device, lcTap))
        m_portEvent = code;
}

void TapPager::send(const QByteArray &bytes, const std::optional<QString> &shown)
{
    if (!m_port.isOpen())
        throw Ended{Kind::PortEvent, m_portEvent};
    qCDebug(lcTap).noquote() << "sent" << shown.value_or(escapedForLog(bytes, 300));
    if (m_port.write(bytes) != bytes.size())
        throw Ended{Kind::PortUnavailable, 0,
                    QStringLiteral("Cannot write to the modem port %1: %2").arg(m_device, m_port.errorString())};
    // Ten bits a character on the line (start, seven data, parity, stop).
    const auto onTheLine = std::chrono::milliseconds(bytes.size() * 10 * 1000 / std::max(1, m_baudRate));
    const bool taken = handedOver(m_port, QDeadlineTimer(onTheLine + m_limits.handOverMargin));
    if (m_portEvent)
        throw Ended{Kind::PortEvent, m_portEvent};
    if (!taken)
        throw Ended{Kind::PortUnavailable, 0,
                    QStringLiteral("Cannot write to the modem port %1: it takes no data.").arg(m_device)};
}

std::optional<TapReplyEvent> TapPager::nextEvent(QDeadlineTimer deadline)
{
    const auto arrived = [this] {
        if (m_events.isEmpty() && m_port.isOpen() && m_port.bytesAvailable() > 0) {
            const QByteArray chunk = m_port.readAll();
            qCDebug(lcTap).noquote() << "received" << escapedForLog(chunk, 300);
            m_events.append(m_reader.read(chunk));
        }
        return !m_events.isEmpty() || !m_port.isOpen();
    };
    waitUntil(arrived, deadline);
    if (m_events.isEmpty())
        return std::nullopt;
    return m_events.takeFirst();
}

bool TapPager::waitForModemOk(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    while (const auto event = nextEvent(deadline)) {
        if (event->kind == Event::ModemResult && event->code == ModemResultCode::Ok)
            return true;
    }
    return false;
}

void TapPager::dial(const QString &sequence)
{
    m_dialled = true;
    send(sequence.toLatin1() + '\r');
    const QDeadlineTimer deadline(m_limits.connection, Qt::PreciseTimer);
    while (const auto event = nextEvent(deadline)) {
        if (event->kind == Event::Connect) {
            m_connected = true;
            qCInfo(lcTap).noquote() << "Connected to the paging service"
                                    << (event->text.isEmpty() ? QString() : escapedForLog(event->text));
            return;
        }
        // OK alone means the modem went back to its commands without a call.
        if (event->kind == Event::ModemResult && event->code != ModemResultCode::Ok)
            throw Ended{Kind::DialFailed, event->code};
        if (event->kind == Event::ModemResult)
            throw Ended{Kind::NoConnection};
    }
    throw Ended{m_portEvent ? Kind::PortEvent : Kind::NoConnection, m_portEvent};
}

bool TapPager::tookAside(const TapReplyEvent &event)
{
    switch (event.kind) {
    case Event::Response:
        qCInfo(lcTap).noquote() << "The paging terminal said:" << escapedForLog(event.text);
        // The protocol level ("110 1.8") is for the program, not the user.
        if (event.code / 100 != 1)
            m_serviceMessages.append(QString::fromLatin1(event.text));
        if (event.code / 100 == 5)
            m_lastRefusalCode = event.code;
        return true;
    case Event::Line:
        qCInfo(lcTap).noquote() << "The paging terminal wrote:" << escapedForLog(event.text);
        return true;
    case Event::ModemResult:
        if (event.code == ModemResultCode::NoCarrier) {
            m_carrierLost = true;
            throw Ended{Kind::LineLost};
        }
        return true;
    default:
        return false;
    }
}

void TapPager::logOn(const QByteArray &password)
{
    bool prompted = false;
    for (int i = 0; i < m_limits.idPromptTries && !prompted; ++i) {
        send(QByteArrayLiteral("\r"));
        const QDeadlineTimer deadline(m_limits.idPromptInterval, Qt::PreciseTimer);
        while (const auto event = nextEvent(deadline)) {
            if (event->kind == Event::IdPrompt) {
                prompted = true;
                break;
            }
            tookAside(*event);
        }
        if (m_portEvent)
            throw Ended{Kind::PortEvent, m_portEvent};
    }
    if (!prompted)
        throw Ended{Kind::NoLogonPrompt};

    const QByteArray logon = QByteArrayLiteral("\x1bPG1") + password + '\r';
    const QString shown = escapedForLog("\x1bPG1") + (password.isEmpty() ? QString() : QStringLiteral("(password)"))
        + escapedForLog("\r");
    // A terminal that heard several CRs may prompt again: the logon already
    // sent answers that too, and sendUntilAnswered takes it aside.
    switch (sendUntilAnswered(logon, shown, QStringLiteral("the logon"), false)) {
    case Event::Ack:
        m_loggedOn = true;
        return;
    case Event::Disconnect:
        m_farEnded = true;
        throw Ended{Kind::LogonRefused, m_lastRefusalCode};
    default:
        throw Ended{Kind::LogonNotTaken};
    }
}

void TapPager::awaitGoAhead()
{
    const QDeadlineTimer deadline(m_limits.reply, Qt::PreciseTimer);
    while (const auto event = nextEvent(deadline)) {
        if (event->kind == Event::GoAhead)
            return;
        if (event->kind == Event::Disconnect) {
            m_farEnded = true;
            throw Ended{Kind::Disconnected, m_lastRefusalCode};
        }
        tookAside(*event);
    }
    throw Ended{m_portEvent ? Kind::PortEvent : Kind::NoReply, m_portEvent};
}

void TapPager::sendBlock(const QByteArray &block, qsizetype number, qsizetype count)
{
    m_lastRefusalCode = 0;
    switch (sendUntilAnswered(block, std::nullopt, QStringLiteral("block %1 of %2").arg(number).arg(count), true)) {
    case Event::Ack:
        return;
    case Event::Refused:
        throw Ended{Kind::BlockRefused, m_lastRefusalCode};
    case Event::Disconnect:
        m_farEnded = true;
        throw Ended{Kind::Disconnected, m_lastRefusalCode};
    default:
        throw Ended{Kind::BlockNotTaken};
    }
}

TapReplyEvent::Kind TapPager::sendUntilAnswered(const QByteArray &bytes, const std::optional<QString> &shown,
                                                const QString &what, bool refusable)
{
    for (int i = 0; i < m_limits.sendTries; ++i) {
        if (i > 0)
            qCInfo(lcTap).noquote() << "The paging terminal asked for" << what << "again";
        send(bytes, shown);
        const QDeadlineTimer deadline(m_limits.reply, Qt::PreciseTimer);
        for (;;) {
            const auto event = nextEvent(deadline);
            if (!event)
                throw Ended{m_portEvent ? Kind::PortEvent : Kind::NoReply, m_portEvent};
            if (event->kind == Event::Nak)
                break;
            if (event->kind == Event::Ack || event->kind == Event::Disconnect
                || (refusable && event->kind == Event::Refused))
                return event->kind;
            tookAside(*event);
        }
    }
    return Event::Nak;
}

void TapPager::logOff()
{
    m_loggedOn = false;
    send(QByteArrayLiteral("\x04\r"));
    const QDeadlineTimer deadline(m_limits.reply, Qt::PreciseTimer);
    try {
        while (const auto event = nextEvent(deadline)) {
            if (event->kind == Event::Disconnect) {
                m_farEnded = true;
                return;
            }
            tookAside(*event);
        }
    } catch (const Ended &) {
        return; // the line dropped: the terminal hung up, as it may
    }
    if (!m_portEvent)
        qCInfo(lcTap).noquote() << "The paging terminal did not answer the logoff within"
                                << m_limits.reply.count() << "ms";
}

void TapPager::hangUp()
{
    if (!m_port.isOpen() || !m_dialled)
        return;
    try {
        if (m_connected && !m_carrierLost) {
            // "+++" counts as the escape only with silence on both sides. A
            // terminal that ended the call hangs up: its NO CARRIER may come
            // in the silence, and then the modem takes commands already.
            const QDeadlineTimer silence(m_limits.escapeGuard, Qt::PreciseTimer);
            while (const auto event = nextEvent(silence)) {
                if (event->kind == Event::ModemResult && event->code == ModemResultCode::NoCarrier)
                    m_carrierLost = true;
            }
        }
        if (m_connected && !m_carrierLost) {
            m_events.clear();
            send(QByteArrayLiteral("+++"));
            if (!waitForModemOk(m_limits.escapeGuard + m_limits.modemAnswer))
                qCInfo(lcTap).noquote() << "The modem did not answer the escape with OK";
        } else if (!m_connected) {
            // A modem still dialling stops at any character.
            send(QByteArrayLiteral("\r"));
            waitForModemOk(m_limits.escapeGuard);
        }
        m_events.clear();
        send(QByteArrayLiteral("ATH\r"));
        if (!waitForModemOk(m_limits.modemAnswer))
            qCInfo(lcTap).noquote() << "The modem did not answer ATH with OK";
    } catch (const Ended &) {
        // The port failed while hanging up: it is closed, which is all that is left to do.
    }
}
