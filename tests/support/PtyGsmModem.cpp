// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PtyGsmModem.h"

#include "Wait.h"

#include <QTimer>

namespace {

// Bytes no program under test sends; they mark the point up to which the
// device's output has been read.
const QByteArray kSyncMark = QByteArrayLiteral("\x01\x02pty-gsm-sync\x02\x01");

constexpr char kCtrlZ = '\x1a';
constexpr char kEscape = '\x1b';

bool startsWith(const QByteArray &line, const QByteArray &command)
{
    return line.toUpper().startsWith(command.toUpper());
}

} // namespace

PtyGsmModem::PtyGsmModem(QObject *parent)
    : QObject(parent)
{
    connect(&m_device, &PtyDevice::bytesReceived, this, &PtyGsmModem::readAvailable);
    m_pieceTimer = new QTimer(this);
    m_pieceTimer->setSingleShot(true);
    connect(m_pieceTimer, &QTimer::timeout, this, &PtyGsmModem::sendPiece);
}

void PtyGsmModem::setPin(const QByteArray &pin)
{
    m_pin = pin;
    m_simState = "SIM PIN";
}

void PtyGsmModem::failCommand(const QByteArray &command, const QByteArray &result)
{
    m_failures.append({command, result});
}

void PtyGsmModem::addUnsolicited(const QByteArray &command, Moment moment, const QByteArray &bytes)
{
    m_injections.append({command, moment, bytes});
}

void PtyGsmModem::setPieces(qsizetype bytes, std::chrono::milliseconds gap)
{
    m_pieceBytes = bytes;
    m_pieceTimer->setInterval(gap);
}

void PtyGsmModem::hangUp()
{
    m_device.close();
    m_queue.clear();
    Q_EMIT hungUp();
}

bool PtyGsmModem::sync(std::chrono::milliseconds limit)
{
    if (!m_device.isOpen())
        return true;
    // The device delivers what is written to it in order, whoever writes:
    // once this mark comes out at the modem's end, all before it has too.
    m_synced = false;
    if (!m_device.writeAsProgram(kSyncMark))
        return false;
    return waitUntil([this] { return m_synced || !m_device.isOpen(); }, QDeadlineTimer(limit));
}

void PtyGsmModem::readAvailable(const QByteArray &arrived)
{
    m_inbox.append(arrived);

    // The sync mark is taken out; a start of it at the end waits for the rest.
    for (;;) {
        const qsizetype mark = m_inbox.indexOf(kSyncMark);
        if (mark >= 0) {
            const QByteArray before = m_inbox.left(mark);
            m_inbox.remove(0, mark + kSyncMark.size());
            take(before);
            m_synced = true;
            continue;
        }
        qsizetype held = std::min(m_inbox.size(), kSyncMark.size() - 1);
        while (held > 0 && !kSyncMark.startsWith(m_inbox.right(held)))
            --held;
        const QByteArray now = m_inbox.left(m_inbox.size() - held);
        m_inbox.remove(0, now.size());
        take(now);
        return;
    }
}

void PtyGsmModem::take(QByteArrayView bytes)
{
    m_received.append(bytes);
    if (m_silent)
        return;
    QByteArray echo;
    const auto flushEcho = [&] {
        if (m_echo && !echo.isEmpty())
            send(echo);
        echo.clear();
    };
    for (const char byte : bytes) {
        if (!m_device.isOpen())
            return;
        if (m_readingMessage) {
            if (byte == kCtrlZ) {
                flushEcho();
                answerMessage();
            } else if (byte == kEscape) {
                flushEcho();
                m_readingMessage = false;
                m_message.clear();
                send("\r\nOK\r\n");
            } else {
                if (m_hangUpDuringMessage) {
                    hangUp();
                    return;
                }
                m_message.append(byte);
                echo.append(byte);
            }
            continue;
        }
        echo.append(byte);
        if (byte == '\r') {
            flushEcho();
            const QByteArray line = m_line.trimmed();
            m_line.clear();
            if (!line.isEmpty())
                answerCommand(line);
        } else if (byte != '\n') {
            m_line.append(byte);
        }
    }
    flushEcho();
}

QByteArray PtyGsmModem::unsolicited(const QByteArray &command, Moment moment) const
{
    QByteArray bytes;
    for (const Injection &injection : m_injections) {
        if (injection.moment == moment && startsWith(command, injection.command))
            bytes += injection.bytes;
    }
    return bytes;
}

QByteArray PtyGsmModem::answer(const QByteArray &command, const QByteArray &information, const QByteArray &final)
{
    QByteArray bytes = unsolicited(command, Moment::AfterEcho);
    if (!information.isEmpty())
        bytes += "\r\n" + information + "\r\n";
    return bytes + unsolicited(command, Moment::BeforeFinal) + arrivals(command) + "\r\n" + final + "\r\n";
}

int PtyGsmModem::storeMessage(const QByteArray &pduHex, int status)
{
    int index = 1;
    while (m_store.contains(index))
        ++index;
    m_store.insert(index, {pduHex, status});
    return index;
}

void PtyGsmModem::arriveDuring(const QByteArray &command, const QByteArray &pduHex)
{
    m_arrivals.append({command, pduHex});
}

void PtyGsmModem::announce(int index)
{
    send("\r\n+CMTI: \"SM\"," + QByteArray::number(index) + "\r\n");
}

QByteArray PtyGsmModem::arrivals(const QByteArray &command)
{
    QByteArray lines;
    for (qsizetype i = 0; i < m_arrivals.size();) {
        if (!startsWith(command, m_arrivals.at(i).command)) {
            ++i;
            continue;
        }
        const int index = storeMessage(m_arrivals.takeAt(i).pdu);
        lines += "\r\n+CMTI: \"SM\"," + QByteArray::number(index) + "\r\n";
    }
    return lines;
}

// The header of a stored message's line: its status, no alpha, and the
// octets after the service centre's field.
static QByteArray storedHeader(const QByteArray &pdu, int status)
{
    const int centre = pdu.left(2).toInt(nullptr, 16);
    return QByteArray::number(status) + ",," + QByteArray::number(pdu.size() / 2 - 1 - centre);
}

QByteArray PtyGsmModem::storedAnswer(const QByteArray &upper)
{
    bool ok = false;
    const int number = upper.mid(8).toInt(&ok);
    if (!ok)
        return answer(upper, {}, "+CMS ERROR: 302");
    if (upper.startsWith("AT+CMGL=")) {
        QByteArray listing;
        for (auto stored = m_store.begin(); stored != m_store.end(); ++stored) {
            if (number != 4 && stored->status != number)
                continue;
            if (!listing.isEmpty())
                listing += "\r\n";
            listing += "+CMGL: " + QByteArray::number(stored.key()) + ',' + storedHeader(stored->pdu, stored->status)
                + "\r\n" + stored->pdu;
            if (stored->status == 0)
                stored->status = 1;
        }
        return answer(upper, listing, "OK");
    }
    if (!m_store.contains(number))
        return answer(upper, {}, "+CMS ERROR: 321");
    if (upper.startsWith("AT+CMGD=")) {
        m_store.remove(number);
        return answer(upper, {}, "OK");
    }
    Stored &stored = m_store[number];
    const QByteArray line = "+CMGR: " + storedHeader(stored.pdu, stored.status) + "\r\n" + stored.pdu;
    if (stored.status == 0)
        stored.status = 1;
    return answer(upper, line, "OK");
}

void PtyGsmModem::answerCommand(const QByteArray &line)
{
    m_commands.append(line);
    Q_EMIT commandReceived(line);
    const QByteArray upper = line.toUpper();
    for (const QByteArray &ignored : m_ignored) {
        if (upper.startsWith(ignored))
            return;
    }
    for (const Failure &failure : m_failures) {
        if (startsWith(line, failure.command)) {
            send(answer(line, {}, failure.result));
            return;
        }
    }

    const bool ready = m_simState == "READY";
    if (upper == "AT" || upper.startsWith("AT+CMEE=") || upper.startsWith("AT+CMGF=")) {
        send(answer(line, {}, "OK"));
    } else if (upper.startsWith("AT+CNMI=")) {
        send(answer(line, {}, "OK"));
    } else if (upper.startsWith("AT+CMGL=") || upper.startsWith("AT+CMGR=") || upper.startsWith("AT+CMGD=")) {
        send(storedAnswer(upper));
    } else if (upper == "ATE0" || upper == "ATE1") {
        m_echo = upper == "ATE1";
        send(answer(line, {}, "OK"));
    } else if (upper == "AT+CPIN?") {
        send(answer(line, "+CPIN: " + m_simState, "OK"));
    } else if (upper.startsWith("AT+CPIN=")) {
        const QByteArray given = line.mid(8).replace('"', QByteArray());
        if (m_simState != "SIM PIN") {
            send(answer(line, {}, "+CME ERROR: 3"));
        } else if (given == m_pin) {
            m_simState = "READY";
            send(answer(line, {}, "OK"));
        } else {
            ++m_wrongPins;
            if (--m_pinTries <= 0) {
                m_pinTries = 0;
                m_simState = "SIM PUK";
            }
            send(answer(line, {}, "+CME ERROR: 16"));
        }
    } else if (upper == "AT+CIMI") {
        send(ready ? answer(line, m_imsi, "OK") : answer(line, {}, "+CME ERROR: 11"));
    } else if (const std::optional<QByteArray> counted = pinCounterAnswer(upper)) {
        send(*counted);
    } else if (upper == "AT+CREG?" || (upper == "AT+CEREG?" && !m_epsRegistration.isEmpty())) {
        if (!ready) {
            send(answer(line, {}, "+CME ERROR: 11"));
            return;
        }
        const bool eps = upper == "AT+CEREG?";
        QList<int> &states = eps ? m_epsRegistration : m_registration;
        const int state = states.size() > 1 ? states.takeFirst() : states.constFirst();
        send(answer(line, (eps ? "+CEREG: 0," : "+CREG: 0,") + QByteArray::number(state), "OK"));
    } else if (upper.startsWith("AT+CMGS=")) {
        if (!ready) {
            send(answer(line, {}, "+CMS ERROR: 311"));
            return;
        }
        m_announcedLength = line.mid(8).toInt();
        m_readingMessage = true;
        m_message.clear();
        send(unsolicited(line, Moment::AfterEcho) + "\r\n> ");
    } else {
        send(answer(line, {}, "ERROR"));
    }
}

std::optional<QByteArray> PtyGsmModem::pinCounterAnswer(const QByteArray &upper)
{
    using Counter = PinCounter;
    struct Form
    {
        Counter counter;
        const char *command; // how it starts
    };
    static constexpr Form kForms[] = {
        {Counter::Standard, "AT+CPINR"},  {Counter::Huawei, "AT^CPIN?"},       {Counter::Quectel, "AT+QPINC"},
        {Counter::Sierra, "AT+CPINC"},    {Counter::Telit, "AT#PCT"},          {Counter::Zte, "AT+ZPINPUK"},
        {Counter::SimCom, "AT+SPIC"},     {Counter::Ublox, "AT+UPINCNT"},     {Counter::Cinterion, "AT^SPIC"},
    };
    const auto form = std::find_if(std::begin(kForms), std::end(kForms),
                                   [&](const Form &f) { return upper.startsWith(f.command); });
    if (form == std::end(kForms))
        return std::nullopt;
    if (form->counter != m_pinCounter)
        return answer(upper, {}, "ERROR");
    const QByteArray pin = QByteArray::number(m_pinTries);
    // The PUK's count, the PIN2's and the PUK2's: what a fresh card has.
    switch (form->counter) {
    case Counter::Standard: {
        const qsizetype equals = upper.indexOf('=');
        const QByteArray selected = equals < 0 ? QByteArray() : upper.mid(equals + 1).replace('"', QByteArray());
        QByteArray lines;
        if (selected.isEmpty() || selected == "SIM PIN" || selected == "SIM*")
            lines = "+CPINR: SIM PIN," + pin + ",3";
        if (selected.isEmpty() || selected == "SIM*")
            lines += "\r\n+CPINR: SIM PUK,10,10";
        return answer(upper, lines, "OK");
    }
    case Counter::Huawei:
        return answer(upper, "^CPIN: " + m_simState + ',' + (m_simState == "SIM PIN" ? pin : QByteArray()) + ",10," + pin
                                 + ",10,3",
                      "OK");
    case Counter::Quectel:
        return answer(upper, "+QPINC: \"SC\"," + pin + ",10\r\n+QPINC: \"P2\",3,10", "OK");
    case Counter::Sierra:
        return answer(upper, "+CPINC: " + pin + ",3,10,10", "OK");
    case Counter::Telit:
        return answer(upper, "#PCT: " + pin, "OK");
    case Counter::Zte:
        return answer(upper, "+ZPINPUK: " + pin + ",10", "OK");
    case Counter::SimCom:
        return answer(upper, "+SPIC: " + pin + ",10,3,10", "OK");
    case Counter::Ublox:
        return answer(upper, "+UPINCNT: " + pin + ",3,10,10", "OK");
    case Counter::Cinterion:
        return answer(upper, "^SPIC: " + pin, "OK");
    case Counter::None:
        break;
    }
    return answer(upper, {}, "ERROR");
}

void PtyGsmModem::answerMessage()
{
    m_readingMessage = false;
    const QByteArray hex = m_message;
    m_message.clear();
    m_messages.append(hex);
    Q_EMIT messageReceived(hex);

    const QByteArray command = "AT+CMGS";
    QByteArray bytes = unsolicited(command, Moment::AfterPdu);
    bool ok = false;
    const int centre = hex.left(2).toInt(&ok, 16);
    if (!m_messageFailure.isEmpty()) {
        bytes += "\r\n" + m_messageFailure + "\r\n";
    } else if (!ok || hex.size() % 2 != 0 || hex.size() / 2 - 1 - centre != m_announcedLength) {
        // A length that does not match the message is what modems refuse.
        bytes += "\r\n+CMS ERROR: 304\r\n";
    } else {
        bytes += arrivals(command);
        bytes += "\r\n+CMGS: " + QByteArray::number(m_nextReference++) + "\r\n";
        bytes += unsolicited(command, Moment::BeforeFinal) + "\r\nOK\r\n";
    }
    send(bytes);
}

void PtyGsmModem::send(const QByteArray &bytes)
{
    if (m_pieceBytes <= 0) {
        write(bytes);
        return;
    }
    m_queue += bytes;
    if (!m_pieceTimer->isActive())
        m_pieceTimer->start();
}

void PtyGsmModem::sendPiece()
{
    const QByteArray piece = m_queue.left(m_pieceBytes);
    m_queue.remove(0, piece.size());
    write(piece);
    if (!m_queue.isEmpty())
        m_pieceTimer->start();
}

void PtyGsmModem::write(const QByteArray &bytes)
{
    m_device.write(bytes);
}
