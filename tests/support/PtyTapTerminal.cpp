// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PtyTapTerminal.h"

#include "Wait.h"

#include <QTimer>

namespace {

// Bytes no program under test sends; they mark the point up to which the
// device's output has been read.
const QByteArray kSyncMark = QByteArrayLiteral("\x1b[pty-tap-sync]\x1b");

constexpr char kStx = '\x02', kEtx = '\x03', kEot = '\x04', kAck = '\x06', kNak = '\x15', kEtb = '\x17',
               kEsc = '\x1b', kRs = '\x1e', kUs = '\x1f';

// The block's checksum, worked out here on its own rather than with the
// program's function, so that the two check each other.
QByteArray checksumOf(QByteArrayView framed)
{
    int sum = 0;
    for (const char c : framed)
        sum += c & 0x7f;
    const char digits[] = {char('0' + ((sum >> 8) & 15)), char('0' + ((sum >> 4) & 15)), char('0' + (sum & 15))};
    return QByteArray(digits, 3);
}

char withEvenParity(char c)
{
    int ones = 0;
    for (int bit = 0; bit < 7; ++bit)
        ones += (c >> bit) & 1;
    return char((c & 0x7f) | ((ones & 1) << 7));
}

} // namespace

PtyTapTerminal::PtyTapTerminal(QObject *parent)
    : QObject(parent)
{
    connect(&m_device, &PtyDevice::bytesReceived, this, &PtyTapTerminal::readAvailable);
    m_escapeTimer = new QTimer(this);
    m_escapeTimer->setSingleShot(true);
    connect(m_escapeTimer, &QTimer::timeout, this, [this] {
        // The silence after "+++" held: the modem takes commands again.
        m_pluses = 0;
        ++m_escapes;
        m_state = State::Command;
        m_line.clear();
        send("\r\nOK\r\n");
    });
    m_sinceByte.start();
}

bool PtyTapTerminal::sync(std::chrono::milliseconds limit)
{
    if (!m_device.isOpen())
        return true;
    m_synced = false;
    if (!m_device.writeAsProgram(kSyncMark))
        return false;
    return waitUntil([this] { return m_synced; }, QDeadlineTimer(limit));
}

void PtyTapTerminal::readAvailable(const QByteArray &arrived)
{
    m_unread.append(arrived);
    if (const qsizetype mark = m_unread.indexOf(kSyncMark); mark >= 0) {
        m_unread.remove(mark, kSyncMark.size());
        m_synced = true;
    }
    // What may be the start of a mark waits for the rest of it.
    qsizetype keep = 0;
    for (qsizetype n = std::min(m_unread.size(), kSyncMark.size() - 1); n > 0; --n) {
        if (m_unread.endsWith(QByteArrayView(kSyncMark).first(n))) {
            keep = n;
            break;
        }
    }
    const QByteArray bytes = m_unread.first(m_unread.size() - keep);
    m_unread.remove(0, bytes.size());
    for (const char c : bytes) {
        if (!m_device.isOpen())
            break;
        take(c);
    }
}

void PtyTapTerminal::take(char c)
{
    m_received.append(c);
    if (static_cast<unsigned char>(c) & 0x80)
        ++m_eightBit;
    const bool afterSilence = std::chrono::milliseconds(m_sinceByte.elapsed()) >= m_escapeGuard;
    m_sinceByte.restart();

    if (m_state != State::Command) {
        // "+++" alone between two silences is the escape, whatever the
        // terminal makes of the bytes.
        if (c == '+') {
            if (m_pluses == 0)
                m_plusesAfterSilence = afterSilence;
            if (++m_pluses == 3 && m_plusesAfterSilence)
                m_escapeTimer->start(m_escapeGuard);
        } else {
            m_pluses = 0;
            m_escapeTimer->stop();
        }
    }

    switch (m_state) {
    case State::Command:
        if (c == '\r') {
            const QByteArray line = m_line;
            m_line.clear();
            commandLine(line);
        } else if (c != '\n' && m_line.size() < 256) {
            m_line.append(c);
        }
        break;
    case State::AwaitingPrompt:
        if (c == '\r' && ++m_crs >= m_script.crsBeforePrompt && m_script.promptForId) {
            send("ID=");
            m_state = State::Logon;
            m_line.clear();
        }
        break;
    case State::Logon:
        if (c == '\r') {
            if (m_line.isEmpty()) {
                ++m_crs; // a CR more, sent before the prompt was seen
                break;
            }
            const QByteArray line = m_line + c;
            m_line.clear();
            logonLine(line);
        } else if (m_line.size() < 256) {
            m_line.append(c);
        }
        break;
    case State::Blocks:
        blockByte(c);
        break;
    }
}

void PtyTapTerminal::commandLine(const QByteArray &line)
{
    // A Hayes modem looks for the "AT" and ignores what comes before it.
    const qsizetype at = line.toUpper().indexOf("AT");
    if (at < 0)
        return;
    const QByteArray command = line.sliced(at);
    m_commands.append(command);
    send(line + "\r"); // the echo, as modems do by default
    const QByteArray upper = command.toUpper();
    if (upper.startsWith("ATD")) {
        switch (m_script.dial) {
        case DialAnswer::Connect:
            send("\r\n" + m_script.connectLine + "\r\n");
            m_state = State::AwaitingPrompt;
            m_crs = 0;
            m_logonNaksLeft = m_script.nakLogons;
            m_naksLeft = m_script.nakBlocks;
            m_blocksSeen = 0;
            m_fields.clear();
            m_fieldGoesOn = false;
            break;
        case DialAnswer::Busy:
            send("\r\nBUSY\r\n");
            break;
        case DialAnswer::NoCarrier:
            send("\r\nNO CARRIER\r\n");
            break;
        case DialAnswer::NoDialTone:
            send("\r\nNO DIALTONE\r\n");
            break;
        case DialAnswer::NoAnswer:
            send("\r\nNO ANSWER\r\n");
            break;
        case DialAnswer::Silence:
            break;
        }
        return;
    }
    send("\r\nOK\r\n");
}

void PtyTapTerminal::logonLine(const QByteArray &line)
{
    m_logons.append(line);
    if (m_logonNaksLeft > 0) {
        --m_logonNaksLeft;
        send(QByteArray(1, kNak) + "\r");
        return;
    }
    if (line != QByteArray(1, kEsc) + "PG1" + m_script.password + "\r") {
        send(QByteArray(1, kEsc) + kEot + "\r");
        dropLine();
        return;
    }
    QByteArray answer = "110 1.8\r";
    for (const QByteArray &message : m_script.logonMessages)
        answer += message + "\r";
    answer += QByteArray(1, kAck) + "\r";
    if (m_script.goAhead)
        answer += QByteArray(1, kEsc) + "[p\r";
    send(answer);
    m_state = State::Blocks;
    m_block.clear();
}

void PtyTapTerminal::blockByte(char c)
{
    if (m_block.isEmpty()) {
        if (c == kStx) {
            m_block.append(c);
            if (m_script.hangUpInBlock == m_blocksSeen + 1) {
                ++m_blocksSeen;
                dropLine();
            } else if (m_script.closeInBlock == m_blocksSeen + 1) {
                ++m_blocksSeen;
                closeDevice();
            }
        } else if (c == kEot) {
            m_loggedOff = true;
            if (m_script.answerLogoff) {
                send("115 Goodbye\r" + QByteArray(1, kEsc) + kEot + "\r");
                dropLine();
            }
        }
        return; // anything else between blocks is the CR after EOT, or noise
    }
    m_block.append(c);
    // STX ... ETX, ETB or US, three checksum characters, CR.
    const qsizetype end = std::max({m_block.lastIndexOf(kEtx), m_block.lastIndexOf(kEtb), m_block.lastIndexOf(kUs)});
    if (m_block.size() > 400) {
        m_block.clear();
        send("502 Block too long\r" + QByteArray(1, kNak) + "\r");
    } else if (end > 0 && c == '\r' && m_block.size() == end + 5) {
        const QByteArray block = m_block;
        m_block.clear();
        blockComplete(block);
    }
}

void PtyTapTerminal::blockComplete(const QByteArray &block)
{
    m_blocks.append(block);
    const int number = ++m_blocksSeen;
    const qsizetype end = block.size() - 5;
    if (block.sliced(end + 1, 3) != checksumOf(block.first(end + 1))) {
        send("514 Checksum error\r" + QByteArray(1, kNak) + "\r");
        return;
    }
    if (m_naksLeft > 0) {
        --m_naksLeft;
        send(QByteArray(1, kNak) + "\r");
        return;
    }
    if (m_script.silentBlock == number)
        return;
    if (m_script.refuseBlock == number) {
        refuseTransaction(m_script.refusalLine);
        return;
    }
    if (m_script.disconnectBlock == number) {
        send(m_script.refusalLine + "\r" + QByteArray(1, kEsc) + kEot + "\r");
        dropLine();
        return;
    }

    const char ending = block[end];
    if (ending == kUs && !m_script.continuedFields) {
        refuseTransaction("515 Message format error");
        return;
    }
    // Between STX and the ending: fields each closed by CR, and after a US
    // the start of one that goes on, which the next block continues.
    QList<QByteArray> pieces = block.sliced(1, end - 1).split('\r');
    if (ending != kUs) {
        if (!pieces.last().isEmpty()) {
            refuseTransaction("515 Message format error");
            return;
        }
        pieces.removeLast();
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == 0 && m_fieldGoesOn)
            m_fields.last() += pieces[i];
        else
            m_fields.append(pieces[i]);
    }
    m_fieldGoesOn = ending == kUs;
    // The pager ID is whole once a field follows it, or it ended its block.
    const bool idWhole = m_fields.size() > 1 || (m_fields.size() == 1 && !m_fieldGoesOn);
    if (idWhole && m_script.unknownPagerIds.contains(m_fields[0])) {
        refuseTransaction("511 Invalid pager ID");
        return;
    }
    QByteArray answer;
    if (ending == kEtx) {
        if (m_fields.size() != 2) {
            refuseTransaction("515 Message format error");
            return;
        }
        m_pages.append({m_fields[0], m_fields[1]});
        m_fields.clear();
        for (const QByteArray &message : m_script.pageMessages)
            answer += message + "\r";
    }
    send(answer + QByteArray(1, kAck) + "\r");
}

void PtyTapTerminal::refuseTransaction(const QByteArray &line)
{
    // RS gives up the whole transaction; the next block starts another.
    m_fields.clear();
    m_fieldGoesOn = false;
    send(line + "\r" + QByteArray(1, kRs) + "\r");
}

void PtyTapTerminal::dropLine()
{
    // The paging service hung up: the modem says so and takes commands.
    m_state = State::Command;
    m_line.clear();
    m_block.clear();
    m_pluses = 0;
    m_escapeTimer->stop();
    send("\r\nNO CARRIER\r\n");
}

void PtyTapTerminal::closeDevice()
{
    m_device.close();
}

void PtyTapTerminal::send(const QByteArray &bytes)
{
    if (!m_device.isOpen())
        return;
    QByteArray wire = bytes;
    if (m_script.parityOnReplies) {
        for (char &c : wire)
            c = withEvenParity(c);
    }
    m_sent.append(wire.first(m_device.write(wire)));
}
