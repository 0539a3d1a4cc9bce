// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ModemPager.h"

#include "Failure.h"
#include "LogText.h"
#include "ModemAnswer.h"
#include "ModemEvents.h"
#include "ModemResultCode.h"
#include "PagingSequence.h"
#include "Timings.h"
#include "Wait.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

// The exchange with the modem (debug lines) holds the paging sequence, which
// may carry a PIN: it is logged only when asked for.
Q_LOGGING_CATEGORY(lcPager, "korvelle.pager", QtInfoMsg)

ModemPager::ModemPager(const Timings &timings)
    : m_timings(timings)
{
    QObject::connect(&MSComm1, &QSerialPort::errorOccurred, &MSComm1,
                     [this](QSerialPort::SerialPortError error) { MSComm1_OnComm(error); });
}

ModemPager::~ModemPager()
{
    closePort();
}

PageOutcome ModemPager::sendPage(const QString &sequence, const ModemPort &port)
{
    m_failed = false;
    m_outcome = {};
    m_device = port.device;

    // Refused before the port is touched: the modem would take a line break
    // as the end of the command and the rest as commands of their own.
    if (const QString problem = pagingSequenceProblem(sequence); !problem.isEmpty()) {
        const QString refusal = QStringLiteral("The paging sequence cannot be sent to the modem: ") + problem
            + QLatin1Char('.');
        qCWarning(lcPager).noquote() << "Page refused:" << refusal;
        return {PageOutcome::Result::Unavailable, 0, refusal};
    }

    try {
        openPort(port);
        sendCommand(QByteArrayLiteral("AT\r"), m_timings.modemAnswer);
        waitModemOk(Command::Probe);
        if (!m_failed) {
            sendCommand(sequence.toLatin1() + QByteArrayLiteral(";\r"), m_timings.modemAnswer);
            waitModemOk(Command::Dial);
            if (m_failed)
                abortDial();
        }
        if (!m_failed)
            sendCommand(QByteArrayLiteral("ATH\r"), m_timings.modemAnswer);
        closePort();
        if (!m_failed)
            qCInfo(lcPager).noquote() << "Page sent through" << m_device;
        else
            qCWarning(lcPager).noquote() << "Page failed on" << m_device + QStringLiteral(":") << m_outcome.summary();
    } catch (const Failure &failure) {
        qCWarning(lcPager).noquote() << "Page failed:" << failure.description();
        closePort();
        fail({PageOutcome::Result::Unavailable, 0, failure.description()});
    }
    return m_outcome;
}

void ModemPager::fail(PageOutcome outcome)
{
    if (m_failed)
        return;
    m_failed = true;
    m_outcome = std::move(outcome);
}

void ModemPager::openPort(const ModemPort &port)
{
    if (m_device.isEmpty())
        throw Failure(QSerialPort::DeviceNotFoundError,
                      QStringLiteral("Invalid port number: COM%1 names no serial port.").arg(port.number));

    MSComm1.setPortName(m_device);
    MSComm1.setBaudRate(QSerialPort::Baud9600);
    MSComm1.setParity(QSerialPort::NoParity);
    MSComm1.setDataBits(QSerialPort::Data8);
    MSComm1.setStopBits(QSerialPort::OneStop);
    if (!MSComm1.open(QIODevice::ReadWrite))
        throw Failure(MSComm1.error(), QStringLiteral("Cannot open the modem port %1 (COM%2): %3")
                                           .arg(m_device, QString::number(port.number), MSComm1.errorString()));
}

void ModemPager::closePort()
{
    if (MSComm1.isOpen())
        MSComm1.close();
}

void ModemPager::abortDial()
{
    // A modem still dialling stops at any character, and one told to ignore
    // DTR stays off-hook after the port closes unless it is hung up. Neither
    // answer is awaited: the page has failed already, and the pause between
    // the two lets the modem finish the abort. After a port event the port is
    // closed and nothing more is written.
    if (m_outcome.result == PageOutcome::Result::PortEvent || !MSComm1.isOpen())
        return;
    sendCommand(QByteArrayLiteral("\r"), m_timings.pauseSecond);
    pauseFor(1, m_timings);
    sendCommand(QByteArrayLiteral("ATH\r"), m_timings.pauseSecond);
}

void ModemPager::sendCommand(const QByteArray &line, std::chrono::milliseconds handOverLimit)
{
    // Whatever the modem sent before this command is not its answer to it.
    // It is dropped before the write, never after: a modem answers within
    // milliseconds, and discarding after the write could throw the answer away.
    MSComm1.clear(QSerialPort::Input);
    if (!MSComm1.isOpen()) // the port reported the failed discard as an event
        return;

    qCDebug(lcPager).noquote() << "sent" << escapedForLog(line);
    if (MSComm1.write(line) != line.size())
        throw Failure(MSComm1.error(), QStringLiteral("Cannot write to the modem port %1: %2")
                                           .arg(m_device, MSComm1.errorString()));
    MSComm1.flush();

    // Within the limit: the modem's time limit, a pause for the abort of a
    // dial that has failed already.
    if (!handedOver(MSComm1, QDeadlineTimer(handOverLimit)))
        throw Failure(QSerialPort::WriteError,
                      QStringLiteral("Cannot write to the modem port %1: it takes no data.").arg(m_device));
}

void ModemPager::waitModemOk(Command command)
{
    ModemAnswer answer(command == Command::Dial);
    std::optional<int> code;
    const auto answered = [&] {
        if (m_failed)
            return true;
        if (MSComm1.isOpen() && MSComm1.bytesAvailable() > 0) {
            const QByteArray chunk = MSComm1.readAll();
            qCDebug(lcPager).noquote() << "received" << escapedForLog(chunk);
            code = answer.read(chunk);
        }
        return code.has_value();
    };

    const bool ended = waitUntil(answered, QDeadlineTimer(m_timings.modemAnswer, Qt::PreciseTimer));
    if (!ended && !code) {
        qCWarning(lcPager).noquote() << "No OK from the modem on" << m_device << "within"
                                     << m_timings.modemAnswer.count() << "ms";
        fail({PageOutcome::Result::NoAnswer, 0, {}});
    } else if (code && *code != ModemResultCode::Ok) {
        qCWarning(lcPager).noquote() << "The modem on" << m_device << "answered the paging sequence with"
                                     << modemResultName(*code) + QStringLiteral(":") << modemResultMeaning(*code);
        fail({PageOutcome::Result::ModemResult, *code, {}});
    }
    pauseFor(1, m_timings);
}

void ModemPager::MSComm1_OnComm(QSerialPort::SerialPortError error)
{
    if (const int code = closeOnPortError(MSComm1, error, QStringLiteral("Modem port"), m_device, lcPager))
        fail({PageOutcome::Result::PortEvent, code, {}});
}
