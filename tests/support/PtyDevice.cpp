// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PtyDevice.h"

#include <QScopeGuard>
#include <QSerialPort>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyDevice::PtyDevice(QObject *parent)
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

    // A handle of its own on the device, in raw mode: with no one holding
    // the device the master reports a hang-up without end, and the
    // terminal's default echo would send the peer's answers back to it
    // while the program has the port closed.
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
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyDevice::readAvailable);
}

PtyDevice::~PtyDevice()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

qsizetype PtyDevice::write(QByteArrayView bytes)
{
    // A peer in a process of its own would leave this process's errno alone.
    // It matters: when the line goes away Qt reads a stale errno to tell how
    // badly the port failed.
    const int savedErrno = errno;
    const auto restoreErrno = qScopeGuard([savedErrno] { errno = savedErrno; });
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool PtyDevice::writeAsProgram(QByteArrayView bytes)
{
    return m_slave >= 0 && ::write(m_slave, bytes.data(), size_t(bytes.size())) == bytes.size();
}

void PtyDevice::close()
{
    // This may be called from a slot of the notifier's own signal, so the
    // notifier is switched off now and deleted later.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

bool PtyDevice::isFree() const
{
    QSerialPort probe(m_path);
    const bool opened = probe.open(QIODevice::ReadWrite);
    probe.close();
    return opened;
}

qsizetype PtyDevice::unreadAtDevice() const
{
    int waiting = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

void PtyDevice::readAvailable()
{
    // The errno of this process is left as it was, for the reason in
    // write(), through everything the peer does with the bytes.
    const int savedErrno = errno;
    const auto restoreErrno = qScopeGuard([savedErrno] { errno = savedErrno; });
    QByteArray bytes;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    Q_EMIT bytesReceived(bytes);
}
