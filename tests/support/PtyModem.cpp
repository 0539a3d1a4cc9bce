// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PtyModem.h"

#include "SettingsStore.h"
#include "Wait.h"

#include <QSerialPort>
#include <QSettings>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bytes no program under test sends; they mark the point up to which the
// device's output has been read.
const QByteArray kSyncMark = QByteArrayLiteral("\x1b[pty-modem-sync]\x1b");

} // namespace

PtyModem::PtyModem(QObject *parent)
    : QObject(parent)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || ::ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        return;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);

    // The modem keeps a handle on the device of its own, in raw mode: with
    // no one holding the device the master reports a hang-up without end,
    // and the terminal's default echo would send the modem's answers back to
    // it while the program has the port closed.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &raw) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_slave >= 0)
            ::close(m_slave);
        ::close(m_master);
        m_master = m_slave = -1;
        m_path.clear();
        return;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyModem::readLine);
}

PtyModem::~PtyModem()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyModem::assignPort(int number) const
{
    QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Ports/COM%1").arg(number), m_path);
}

void PtyModem::hangUp()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    Q_EMIT hungUp();
}

bool PtyModem::isFree() const
{
    QSerialPort probe(m_path);
    const bool opened = probe.open(QIODevice::ReadWrite);
    probe.close();
    return opened;
}

bool PtyModem::sync(std::chrono::milliseconds limit)
{
    if (m_slave < 0)
        return true;
    // The device delivers what is written to it in order, whoever writes:
    // once this mark comes out at the modem's end, all before it has too.
    if (::write(m_slave, kSyncMark.constData(), size_t(kSyncMark.size())) != kSyncMark.size())
        return false;
    const bool marked = waitUntil([this] { return m_pending.contains(kSyncMark); }, QDeadlineTimer(limit));
    m_pending.replace(kSyncMark, QByteArray());
    m_received.replace(kSyncMark, QByteArray());
    return marked;
}

void PtyModem::readLine()
{
    // A modem in a process of its own would leave this process's errno
    // alone. It matters: when the line goes away Qt reads a stale errno to
    // tell how badly the port failed.
    const int savedErrno = errno;
    const auto restoreErrno = qScopeGuard([savedErrno] { errno = savedErrno; });
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_received.append(buffer, n);
        m_pending.append(buffer, n);
    }

    qsizetype end;
    while ((end = m_pending.indexOf('\r')) >= 0 && m_master >= 0) {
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
    const int savedErrno = errno;
    const auto restoreErrno = qScopeGuard([savedErrno] { errno = savedErrno; });
    if (m_master < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break; // a full line: the rest is lost, as it would be on a wire
        done += n;
    }
    if (done > 0)
        m_transcript.append({true, bytes.left(done)});
}
