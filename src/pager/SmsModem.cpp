// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SmsModem.h"

#include "GsmErrorMeaning.h"
#include "LogText.h"
#include "ModemEvents.h"
#include "SimPinGuard.h"
#include "SmsModemFailure.h"
#include "Wait.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

// The exchange (debug lines) holds the messages' text; the PIN it never holds.
Q_LOGGING_CATEGORY(lcGsm, "korvelle.pager.gsm", QtInfoMsg)

namespace {

using Kind = SmsModemOutcome::Kind;

constexpr char kCtrlZ = '\x1a';
constexpr char kEscape = '\x1b';

bool isPin(const QString &pin)
{
    if (pin.size() < 4 || pin.size() > 8)
        return false;
    for (const QChar c : pin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isHex(const QByteArray &hex)
{
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Whether the part is one a modem reads as it is meant: whole octets, and a
// TPDU length that leaves exactly the service centre's field in front.
bool isWellFormed(const SmsPduPart &part)
{
    if (part.hex.size() < 4 || part.hex.size() % 2 != 0 || !isHex(part.hex) || part.tpduLength < 1)
        return false;
    bool ok = false;
    const int centreLength = part.hex.first(2).toInt(&ok, 16);
    return ok && part.tpduLength == part.hex.size() / 2 - 1 - centreLength;
}

} // namespace

SmsModem::SmsModem(const SmsModemLimits &limits, SimPinGuard *guard)
    : m_limits(limits),
      m_ownGuard(guard ? nullptr : std::make_unique<SimPinGuard>()),
      m_guard(guard ? *guard : *m_ownGuard),
      m_reader(limits.longestLine)
{
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
}

SmsModem::~SmsModem()
{
    closePort();
}

void SmsModem::resetFor(const ModemPort &port)
{
    m_device = port.device;
    m_lostEvent = 0;
    m_promptOpen = false;
    m_reader = AtReplyReader(m_limits.longestLine);
    m_announced.clear();
    m_heard.clear();
}

SmsModemOutcome SmsModem::send(const ModemPort &port, const QString &simPin, const QList<SmsPduPart> &parts)
{
    resetFor(port);

    // Refused before the port is touched: a malformed PIN costs one of the
    // SIM's few tries for nothing.
    Step failure;
    if (!simPin.isEmpty() && !isPin(simPin)) {
        failure = smsModemFailure(Kind::Refused, 0, QStringLiteral("The SIM PIN on the Modem tab must be 4 to 8 digits") + kNotSent,
                         QStringLiteral("SIM PIN not 4 to 8 digits"), false, HeldBy::SimPin);
    } else if (parts.isEmpty() || !std::all_of(parts.cbegin(), parts.cend(), isWellFormed)) {
        failure = smsModemFailure(Kind::Refused, 0, QStringLiteral("The text message was malformed") + kNotSent,
                         QStringLiteral("malformed message"), false);
    }

    SmsModemOutcome outcome;
    if (!failure)
        failure = openPort(port);
    if (!failure)
        failure = probe();
    if (!failure)
        failure = unlockSim(simPin);
    if (!failure)
        failure = checkRegistration();
    if (!failure) {
        const Answer answer = command("AT+CMGF=0", {}, m_limits.answer);
        if (!answer.final || answer.final->kind != AtReplyEvent::Kind::Ok)
            failure = failureOf(answer, QStringLiteral("PDU mode (AT+CMGF=0)"));
    }
    for (int i = 0; !failure && i < parts.size(); ++i)
        failure = sendPart(parts.at(i), i + 1, int(parts.size()), outcome);
    closePort();

    if (failure) {
        const int partsSent = outcome.partsSent;
        const QList<int> references = outcome.messageReferences;
        outcome = *failure;
        outcome.partsSent = partsSent;
        outcome.messageReferences = references;
        outcome.announcedMessages = m_announced;
        qCWarning(lcGsm).noquote() << "Text page failed on"
                                   << (m_device.isEmpty() ? QStringLiteral("no port") : m_device) + QStringLiteral(":")
                                   << outcome.summary
                                          + (outcome.transient ? QStringLiteral(" (to be tried again)") : QString());
    } else {
        outcome.announcedMessages = m_announced;
        outcome.summary = QStringLiteral("sent");
        QStringList references;
        for (const int reference : outcome.messageReferences)
            references.append(QString::number(reference));
        qCInfo(lcGsm).noquote() << "Text page sent through" << m_device << "in" << outcome.partsSent
                                << (outcome.partsSent == 1 ? "part" : "parts") << "(message reference"
                                << references.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    return outcome;
}

SmsModem::Step SmsModem::start(const ModemPort &port, const QString &simPin)
{
    resetFor(port);
    if (!simPin.isEmpty() && !isPin(simPin))
        return smsModemFailure(Kind::Refused, 0, QStringLiteral("The SIM PIN on the Modem tab must be 4 to 8 digits") + kNotSent,
                               QStringLiteral("SIM PIN not 4 to 8 digits"), false, HeldBy::SimPin);
    Step failure = openPort(port);
    if (!failure)
        failure = probe();
    if (!failure)
        failure = unlockSim(simPin);
    return failure;
}

SmsModem::Step SmsModem::openPort(const ModemPort &port)
{
    if (m_device.isEmpty()) {
        return smsModemFailure(Kind::PortUnavailable, QSerialPort::DeviceNotFoundError,
                      QStringLiteral("COM%1 names no serial port").arg(port.number) + kNotSent,
                      QStringLiteral("COM%1 names no serial port").arg(port.number), false);
    }
    m_port.setPortName(m_device);
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // A USB modem unplugged, or another program holding it: both may pass.
        return smsModemFailure(Kind::PortUnavailable, m_port.error(),
                      QStringLiteral("The GSM modem's port %1 (COM%2) cannot be opened: %3")
                              .arg(m_device, QString::number(port.number), m_port.errorString())
                          + kNotSent,
                      QStringLiteral("cannot open %1: %2").arg(m_device, m_port.errorString()), true);
    }
    // What the modem said to an exchange given up before (a run of the
    // program ended in the middle of one) waits on the line, and would be
    // read as the answers to this one's commands, each one behind.
    m_port.clear();
    return std::nullopt;
}

void SmsModem::closePort()
{
    if (!m_port.isOpen())
        return;
    // A modem left at the prompt takes whatever comes next as the message;
    // Escape ends the prompt without sending.
    if (m_promptOpen && m_lostEvent == 0) {
        m_promptOpen = false;
        write(QByteArray(1, kEscape), QStringLiteral("\\x1b"));
    }
    if (m_port.isOpen())
        m_port.close();
}

SmsModem::Step SmsModem::write(const QByteArray &bytes, const QString &shown)
{
    if (m_lostEvent != 0 || !m_port.isOpen())
        return portLost();
    qCDebug(lcGsm).noquote() << "sent" << shown;
    const auto cannotWrite = [this](const QString &why) {
        return smsModemFailure(Kind::PortUnavailable, QSerialPort::WriteError,
                      QStringLiteral("The GSM modem's port %1 cannot be written: %2").arg(m_device, why) + kNotSent,
                      QStringLiteral("cannot write to %1").arg(m_device), true);
    };
    if (m_port.write(bytes) != bytes.size())
        return m_lostEvent != 0 ? portLost() : cannotWrite(m_port.errorString());
    const bool taken = handedOver(m_port, QDeadlineTimer(m_limits.handOver));
    if (m_lostEvent != 0)
        return portLost();
    if (!taken)
        return cannotWrite(QStringLiteral("it takes no data"));
    return std::nullopt;
}

SmsModem::Answer SmsModem::command(const QByteArray &line, QByteArrayView informationPrefix,
                                   std::chrono::milliseconds limit, bool promptDue, bool secret, bool pduFollows)
{
    m_reader.expect(line, informationPrefix, promptDue, pduFollows);
    const QString shown = secret ? QStringLiteral("AT+CPIN=<the PIN, not shown>\\r") : escapedForLog(line + '\r');
    if (Step broken = write(line + '\r', shown)) {
        Answer answer;
        answer.broken = std::move(broken);
        return answer;
    }
    return await(limit, promptDue, secret);
}

SmsModem::Answer SmsModem::await(std::chrono::milliseconds limit, bool untilPrompt, bool secret)
{
    Answer answer;
    const auto answered = [&] {
        if (m_lostEvent != 0)
            return true;
        if (m_port.isOpen() && m_port.bytesAvailable() > 0) {
            const QByteArray chunk = m_port.readAll();
            // The modem echoes the PIN command.
            if (secret)
                qCDebug(lcGsm).noquote() << "received" << chunk.size() << "bytes of the answer to the PIN (not shown)";
            else
                qCDebug(lcGsm).noquote() << "received" << escapedForLog(chunk);
            for (const AtReplyEvent &event : m_reader.read(chunk)) {
                switch (event.kind) {
                case AtReplyEvent::Kind::Information:
                    answer.information.append(event.text);
                    answer.pdus.append(QByteArray());
                    break;
                case AtReplyEvent::Kind::Pdu:
                    if (!answer.pdus.isEmpty())
                        answer.pdus.last() = event.text;
                    break;
                case AtReplyEvent::Kind::NewMessage:
                    noteNewMessage(event.code);
                    break;
                case AtReplyEvent::Kind::Prompt:
                    answer.prompt = true;
                    break;
                case AtReplyEvent::Kind::LineTooLong:
                    qCWarning(lcGsm).noquote() << "The GSM modem on" << m_device << "sent a line longer than"
                                               << m_limits.longestLine << "bytes, dropped:"
                                               << escapedForLog(event.text) + QStringLiteral("...");
                    break;
                default:
                    if (!answer.final)
                        answer.final = event;
                    break;
                }
            }
        }
        return answer.final.has_value() || (untilPrompt && answer.prompt);
    };
    waitUntil(answered, QDeadlineTimer(limit, Qt::PreciseTimer));
    return answer;
}

SmsModem::Step SmsModem::probe()
{
    const Answer alive = command("AT", {}, m_limits.answer);
    if (!alive.final || alive.final->kind != AtReplyEvent::Kind::Ok)
        return failureOf(alive, QStringLiteral("AT"));
    // Numbered errors say what went wrong; a modem that cannot give them
    // still sends messages, so its refusal is only noted.
    const Answer numbered = command("AT+CMEE=1", {}, m_limits.answer);
    if (!numbered.final)
        return failureOf(numbered, QStringLiteral("AT+CMEE=1"));
    if (numbered.final->kind != AtReplyEvent::Kind::Ok)
        qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "gives no numbered errors (AT+CMEE=1 refused)";
    return std::nullopt;
}

SmsModem::Step SmsModem::sendPart(const SmsPduPart &part, int number, int count, SmsModemOutcome &progress)
{
    const auto ofPart = [number, count](SmsModemOutcome outcome) {
        if (count > 1)
            outcome.summary = QStringLiteral("part %1 of %2: ").arg(number).arg(count) + outcome.summary;
        return outcome;
    };

    const Answer prompted = command("AT+CMGS=" + QByteArray::number(part.tpduLength), {}, m_limits.prompt, true);
    if (!prompted.prompt) {
        if (prompted.broken || prompted.final || m_lostEvent != 0 || !m_port.isOpen())
            return ofPart(failureOf(prompted, QStringLiteral("the text message (AT+CMGS)")));
        // The prompt may yet come: Escape at the close ends it.
        m_promptOpen = true;
        return ofPart(smsModemFailure(Kind::NoPrompt, 0,
                             QStringLiteral("The GSM modem did not ask for the text message") + kNotSent,
                             QStringLiteral("no prompt for the message"), true));
    }

    m_promptOpen = true;
    m_reader.expect(part.hex, "+CMGS:");
    if (const Step broken = write(part.hex + kCtrlZ, escapedForLog(part.hex + kCtrlZ, part.hex.size() + 8)))
        return ofPart(*broken);
    m_promptOpen = false;

    const Answer sent = await(m_limits.messageSent, false, false);
    if (!sent.final && m_lostEvent == 0) {
        // The message may well have gone: the modem had all of it.
        return ofPart(smsModemFailure(Kind::NoAnswer, 0,
                             QStringLiteral("The GSM modem did not say in time whether it sent the text message") + kNotSent
                                 + QStringLiteral("\r\nIf it is sent again, it may arrive twice."),
                             QStringLiteral("no answer to the message"), true));
    }
    if (!sent.final || sent.final->kind != AtReplyEvent::Kind::Ok)
        return ofPart(failureOf(sent, QStringLiteral("the text message")));

    const std::optional<int> reference = sent.information.isEmpty() ? std::nullopt
                                                                    : AtReplyReader::numberField(sent.information.constFirst(), 0);
    if (!reference)
        qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "sent part" << number << "without a reference";
    progress.partsSent += 1;
    progress.messageReferences.append(reference.value_or(-1));
    return std::nullopt;
}

SmsModemOutcome SmsModem::failureOf(const Answer &answer, const QString &what) const
{
    if (answer.broken)
        return *answer.broken;
    if (m_lostEvent != 0 || !m_port.isOpen())
        return portLost();
    if (!answer.final) {
        return smsModemFailure(Kind::NoAnswer, 0,
                      QStringLiteral("The GSM modem on %1 did not answer %2 in time").arg(m_device, what) + kNotSent
                          + QStringLiteral("\r\nPlease check that the modem is plugged in and switched on."),
                      QStringLiteral("no answer to %1").arg(what), true);
    }
    const AtReplyEvent &final = *answer.final;
    const bool numbered = final.code >= 0
        && (final.kind == AtReplyEvent::Kind::CmeError || final.kind == AtReplyEvent::Kind::CmsError);
    if (numbered) {
        const bool equipment = final.kind == AtReplyEvent::Kind::CmeError;
        const GsmErrorMeaning meaning
            = gsmErrorMeaning(equipment ? GsmErrorFamily::Equipment : GsmErrorFamily::MessageService, final.code);
        return smsModemFailure(equipment ? Kind::ModemError : Kind::MessageError, final.code, meaning.description,
                      meaning.summary, meaning.transient, meaning.heldBy);
    }
    // ERROR alone, or an error named by a text (a modem still set to verbose
    // errors). Many modems give it once to a command that comes too soon
    // after they started: tried again.
    const QString said = final.kind == AtReplyEvent::Kind::Error
        ? QStringLiteral("ERROR")
        : QLatin1String(final.kind == AtReplyEvent::Kind::CmeError ? "+CME ERROR: " : "+CMS ERROR: ")
            + escapedForLog(final.text, 80);
    return smsModemFailure(Kind::PlainError, 0, QStringLiteral("The GSM modem refused %1 (%2)").arg(what, said) + kNotSent,
                  QStringLiteral("%1 refused: %2").arg(what, said), true);
}

SmsModemOutcome SmsModem::portLost() const
{
    return smsModemFailure(Kind::PortLost, m_lostEvent,
                  QStringLiteral("The connection to the GSM modem on %1 was lost (event %2)")
                          .arg(m_device, QString::number(m_lostEvent))
                      + kNotSent + QStringLiteral("\r\nPlease check that the modem is plugged in."),
                  QStringLiteral("modem port event %1").arg(m_lostEvent), true);
}

void SmsModem::noteNewMessage(int index)
{
    if (index < 0) {
        qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device << "says a message arrived, at no index it names";
        return;
    }
    m_heard.append(index);
    if (!m_announced.contains(index)) {
        m_announced.append(index);
        qCInfo(lcGsm).noquote() << "The GSM modem on" << m_device
                                << QStringLiteral("says a message arrived (stored at %1)").arg(index);
    }
}

void SmsModem::onPortError(QSerialPort::SerialPortError error)
{
    if (const int code = closeOnPortError(m_port, error, QStringLiteral("GSM modem port"), m_device, lcGsm))
        m_lostEvent = code;
}
