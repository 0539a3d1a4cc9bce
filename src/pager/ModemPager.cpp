#include "ModemPager.h"

#include "Application.h"
#include "Failure.h"
#include "MessageBoxes.h"
#include "ModemEvents.h"
#include "NumericText.h"
#include "PortName.h"
#include "ScreenPointer.h"
#include "SharedValues.h"
#include "Wait.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

// The exchange with the modem (debug lines) holds the paging sequence, which
// may carry a PIN: it is logged only when asked for.
Q_LOGGING_CATEGORY(lcPager, "korvelle.pager", QtInfoMsg)

namespace {

const QString kNoAnswerText = QStringLiteral(
    "Modem failed to respond. Please check Modem Setting in your Window Control Panel.");
const QString kEventText = QStringLiteral("Modem Error - %1\r\nPlease check Modem setup in Control Panel.");

// Protocol lines in the log show CR, LF and other control bytes escaped, so a
// log line is one line and shows exactly what went over the wire.
QString printable(const QByteArray &bytes)
{
    constexpr qsizetype kMost = 200; // a modem gone mad must not flood the log
    QString text;
    for (qsizetype i = 0; i < bytes.size() && i < kMost; ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        if (c == '\r')
            text += QLatin1String("\\r");
        else if (c == '\n')
            text += QLatin1String("\\n");
        else if (c == '\\')
            text += QLatin1String("\\\\");
        else if (c < 0x20 || c >= 0x7f)
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(char(c));
    }
    if (bytes.size() > kMost)
        text += QLatin1String("...");
    return text;
}

} // namespace

ModemPager::ModemPager(SharedValues &shared, MessageBoxes &boxes)
    : m_shared(shared), m_boxes(boxes)
{
    QObject::connect(&MSComm1, &QSerialPort::errorOccurred, &MSComm1,
                     [this](QSerialPort::SerialPortError error) { MSComm1_OnComm(error); });
}

ModemPager::~ModemPager()
{
    closePort();
}

void ModemPager::SendPage()
{
    m_shared.CheckBusy = true;
    m_shared.ModemFailed = 0;
    setScreenPointer(PointerShape::ArrowHourglass);

    try {
        openPort();
        sendCommand(QByteArrayLiteral("AT\r"));
        WaitModemOK();
        if (m_shared.ModemFailed == 0) {
            sendCommand(m_shared.ProgramSetting.PageSequence.toLatin1() + QByteArrayLiteral(";\r"));
            WaitModemOK();
        }
        if (m_shared.ModemFailed == 0)
            sendCommand(QByteArrayLiteral("ATH\r"));
        closePort();
        if (m_shared.ModemFailed == 0)
            qCInfo(lcPager).noquote() << "Page sent through" << m_device;
        else
            qCWarning(lcPager).noquote() << "Page failed on" << m_device;
    } catch (const Failure &failure) {
        qCWarning(lcPager).noquote() << "Page failed:" << failure.description();
        closePort();
        if (m_shared.messagesAllowed())
            m_boxes.show(failure.description(), Application::programCaption(), BoxIcon::Stop);
        m_shared.ModemFailed = 1;
    }

    setScreenPointer(PointerShape::Default);
    m_shared.CheckBusy = false;
}

void ModemPager::openPort()
{
    const qint64 number = roundedValue(m_shared.ProgramSetting.COMPort, -32768, 32767);
    m_device = modemDevice(number);
    if (m_device.isEmpty())
        throw Failure(QSerialPort::DeviceNotFoundError,
                      QStringLiteral("Invalid port number: COM%1 names no serial port.").arg(number));

    MSComm1.setPortName(m_device);
    MSComm1.setBaudRate(QSerialPort::Baud9600);
    MSComm1.setParity(QSerialPort::NoParity);
    MSComm1.setDataBits(QSerialPort::Data8);
    MSComm1.setStopBits(QSerialPort::OneStop);
    if (!MSComm1.open(QIODevice::ReadWrite))
        throw Failure(MSComm1.error(), QStringLiteral("Cannot open the modem port %1 (COM%2): %3")
                                           .arg(m_device, QString::number(number), MSComm1.errorString()));
}

void ModemPager::closePort()
{
    if (MSComm1.isOpen())
        MSComm1.close();
}

void ModemPager::sendCommand(const QByteArray &line)
{
    // Whatever the modem sent before this command is not its answer to it.
    // It is dropped before the write, never after: a modem answers within
    // milliseconds, and discarding after the write could throw the answer away.
    MSComm1.clear(QSerialPort::Input);
    if (m_shared.ModemFailed != 0) // the port reported the failed discard as an event
        return;

    qCDebug(lcPager).noquote() << "sent" << printable(line);
    if (MSComm1.write(line) != line.size())
        throw Failure(MSComm1.error(), QStringLiteral("Cannot write to the modem port %1: %2")
                                           .arg(m_device, MSComm1.errorString()));
    MSComm1.flush();

    // A line that takes the bytes more slowly than they come (a full output
    // queue) gets them as it can, within the modem's time limit.
    const bool handedOver = waitUntil(
        [this] { return m_shared.ModemFailed != 0 || !MSComm1.isOpen() || MSComm1.bytesToWrite() == 0; },
        QDeadlineTimer(m_shared.timings.modemAnswer));
    if (!handedOver)
        throw Failure(QSerialPort::WriteError,
                      QStringLiteral("Cannot write to the modem port %1: it takes no data.").arg(m_device));
}

void ModemPager::WaitModemOK()
{
    // Only the tail of what came back is kept between reads: enough to find
    // an "OK" split across two reads, and a line that sends without end
    // cannot fill the memory.
    QByteArray collected;
    bool answered = false;
    const auto heardOK = [&] {
        if (m_shared.ModemFailed != 0)
            return true;
        if (MSComm1.isOpen() && MSComm1.bytesAvailable() > 0) {
            const QByteArray chunk = MSComm1.readAll();
            qCDebug(lcPager).noquote() << "received" << printable(chunk);
            collected += chunk;
        }
        if (collected.contains("OK")) {
            answered = true;
            return true;
        }
        collected = collected.right(1);
        return false;
    };

    const bool ended = waitUntil(heardOK, QDeadlineTimer(m_shared.timings.modemAnswer, Qt::PreciseTimer));
    if (!ended && !answered) {
        qCWarning(lcPager).noquote() << "No OK from the modem on" << m_device << "within"
                                     << m_shared.timings.modemAnswer.count() << "ms";
        m_shared.ModemFailed = 1;
        // Shown whatever NoMessages holds: a modem that never answers is
        // something the user has to fix.
        m_boxes.show(kNoAnswerText, Application::programCaption(), BoxIcon::Stop);
    }
    Pause(1, m_shared.timings);
}

void ModemPager::MSComm1_OnComm(QSerialPort::SerialPortError error)
{
    // Errors while the port is being opened belong to the opening, and the
    // port reports NoError whenever its error is cleared.
    if (error == QSerialPort::NoError || !MSComm1.isOpen())
        return;

    const int code = modemEventCode(error);
    qCWarning(lcPager).noquote() << "Modem port" << m_device << "reported event" << code << "("
                                 << MSComm1.errorString() << ")";
    // Closed at once: a pty whose far side has gone repeats ReadError without
    // pause for as long as it stays open, and after an error nothing more is
    // written anyway.
    MSComm1.close();
    m_shared.ModemFailed = 1;
    if (m_shared.messagesAllowed())
        m_boxes.show(kEventText.arg(code), Application::programCaption(), BoxIcon::Stop);
}
