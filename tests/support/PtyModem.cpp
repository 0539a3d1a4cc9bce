// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PtyModem.h"

#include "SettingsStore.h"
#include "Wait.h"

#include <QSettings>
#include <QTimer>

namespace {

// Bytes no program under test sends; they mark the point up to which the
// device's output has been read.
const QByteArray kSyncMark = QByteArrayLiteral("\x1b[pty-modem-sync]\x1b");

} // namespace

PtyModem::PtyModem(QObject *parent)
    : QObject(parent)
{
    connect(&m_device, &PtyDevice::bytesReceived, this, &PtyModem::readLine);
}

void PtyModem::assignPort(int number) const
{
    QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Ports/COM%1").arg(number), m_device.devicePath());
}

void PtyModem::hangUp()
{
    m_device.close();
    Q_EMIT hungUp();
}

bool PtyModem::sync(std::chrono::milliseconds limit)
{
    if (!m_device.isOpen())
        return true;
    // The device delivers what is written to it in order, whoever writes:
    // once this mark comes out at the modem's end, all before it has too.
    if (!m_device.writeAsProgram(kSyncMark))
        return false;
    const bool marked = waitUntil([this] { return m_pending.contains(kSyncMark); }, QDeadlineTimer(limit));
    m_pending.replace(kSyncMark, QByteArray());
    m_received.replace(kSyncMark, QByteArray());
    return marked;
}

void PtyModem::readLine(const QByteArray &arrived)
{
    m_received.append(arrived);
    m_pending.append(arrived);

    qsizetype end;
    while ((end = m_pending.indexOf('\r')) >= 0 && m_device.isOpen()) {
        const QByteArray line = m_pending.left(end + 1);
        m_pending.remove(0, end + 1);
        m_transcript.append({false, line});
        Q_EMIT commandReceived(line);
        if (m_replies.isEmpty())
            continue;

        const Reply reply = m_replies.takeFirst();
        if (reply.echo)
            send(line);
        for (const Reply::Part &part : reply.parts) {
            if (reply.hangUp)
                QTimer::singleShot(part.after, this, &PtyModem::hangUp);
            else if (part.after.count() == 0)
                send(part.bytes);
            else
                QTimer::singleShot(part.after, this, [this, bytes = part.bytes] { send(bytes); });
        }
    }
}

void PtyModem::send(const QByteArray &bytes)
{
    const qsizetype done = m_device.write(bytes);
    if (done > 0)
        m_transcript.append({true, bytes.left(done)});
}
