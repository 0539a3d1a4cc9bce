// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "PtyDevice.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

// A Hayes modem on the far side of a pseudo-terminal. The program opens the
// terminal's device (devicePath, or COM n after assignPort) like a serial
// port; the modem records every byte it gets and answers each command line
// (everything up to a CR) with the next reply of its script. Lines beyond the
// script get no answer at all.
class PtyModem final : public QObject
{
    Q_OBJECT
public:
    // The answer to one command line: the echo at once (as modems do by
    // default), then each part at its time after the line came in.
    struct Reply
    {
        struct Part
        {
            std::chrono::milliseconds after;
            QByteArray bytes;
        };
        bool echo = true;
        QList<Part> parts;
        bool hangUp = false; // close the line after the first part's time instead

        static Reply ok(std::chrono::milliseconds after = {}) { return answer("\r\nOK\r\n", after); }
        static Reply answer(const QByteArray &bytes, std::chrono::milliseconds after = {})
        {
            return {true, {{after, bytes}}, false};
        }
        static Reply echoOnly() { return {true, {}, false}; }
        static Reply silence() { return {false, {}, false}; }
        static Reply hangUpAfter(std::chrono::milliseconds after) { return {true, {{after, {}}}, true}; }
        Reply then(std::chrono::milliseconds after, const QByteArray &bytes) const
        {
            Reply more = *this;
            more.parts.append({after, bytes});
            return more;
        }
        Reply withoutEcho() const
        {
            Reply quiet = *this;
            quiet.echo = false;
            return quiet;
        }
    };

    explicit PtyModem(QObject *parent = nullptr);

    // False when no pseudo-terminal could be had; errorString says why.
    bool isValid() const { return m_device.isOpen(); }
    QString errorString() const { return m_device.errorString(); }
    QString devicePath() const { return m_device.devicePath(); }

    // Makes COM `number` name this modem's device in the settings file of the
    // current XDG_CONFIG_HOME (group [Ports]).
    void assignPort(int number) const;

    void setReplies(const QList<Reply> &replies) { m_replies = replies; }

    // Every byte the modem got, in order.
    QByteArray received() const { return m_received; }
    // Forgets what was received and sent so far (a long run keeps no record
    // of its earlier pages).
    void clearRecord()
    {
        m_received.clear();
        m_transcript.clear();
    }

    // Sends bytes now, outside the script, as a modem sends an unsolicited
    // result. Lets a test place them by an event rather than by a time.
    void sendUnsolicited(const QByteArray &bytes) { send(bytes); }

    // The exchange in the order the modem saw it: each whole command line it
    // got and each piece it sent, so a test can tell what came before what.
    struct Traffic
    {
        bool fromModem;
        QByteArray bytes;
        friend bool operator==(const Traffic &, const Traffic &) = default;
    };
    QList<Traffic> transcript() const { return m_transcript; }

    // Returns once everything written to the device before the call has
    // reached the modem (false if that takes longer than the time limit).
    // The modem reads while events run; call this after the program is done
    // writing and before looking at received().
    bool sync(std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Closes the modem's side of the line now: the device goes away.
    void hangUp();

    // Whether nobody holds the device open as a serial port now.
    bool isFree() const { return m_device.isFree(); }

Q_SIGNALS:
    // A whole command line (with its CR) has come in; emitted before answering.
    void commandReceived(const QByteArray &line);
    void hungUp();

private:
    void readLine(const QByteArray &arrived);
    void send(const QByteArray &bytes);

    PtyDevice m_device;
    QByteArray m_received;
    QByteArray m_pending; // the part of the current line received so far
    QList<Traffic> m_transcript;
    QList<Reply> m_replies;
};
