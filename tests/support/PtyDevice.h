// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The peer's end of a pseudo-terminal, for the scripted modems and terminals:
// the program opens devicePath() like a serial port, the peer reads and
// writes the other end. Open from construction until close().
class PtyDevice final : public QObject
{
    Q_OBJECT
public:
    explicit PtyDevice(QObject *parent = nullptr);
    ~PtyDevice() override;

    // False when no pseudo-terminal could be had (errorString says why) or
    // after close().
    bool isOpen() const { return m_master >= 0; }
    QString errorString() const { return m_error; }
    QString devicePath() const { return m_path; }

    // Writes at the peer's end as much of `bytes` as the line takes now and
    // returns how much that was: on a full line the rest is lost, as it
    // would be on a wire. Nothing once closed.
    qsizetype write(QByteArrayView bytes);
    // Writes at the device's end, as the program would; whether all went.
    bool writeAsProgram(QByteArrayView bytes);

    // Closes the peer's end now: the device goes away.
    void close();

    // Whether nobody holds the device open as a serial port now.
    bool isFree() const;
    // How many of the bytes the peer wrote wait at the device's end, unread.
    qsizetype unreadAtDevice() const;

Q_SIGNALS:
    // Bytes the program wrote, all that had arrived.
    void bytesReceived(const QByteArray &bytes);

private:
    void readAvailable();

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
};
