// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Settings.h"
#include "TapPageOutcome.h"
#include "TapReplyReader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <optional>

// Every time limit and count of an alphanumeric page. The defaults are the
// protocol's own where it names one (a CR every two seconds, three of them;
// ten seconds for a reply; three tries of a logon or block).
struct TapLimits
{
    // For the modem's OK to "AT", to the escape and to "ATH".
    std::chrono::milliseconds modemAnswer{10'000};
    // From the dial to CONNECT: the far modem has to ring, answer and train.
    std::chrono::milliseconds connection{60'000};
    // Between the CRs that ask the terminal for its "ID=" prompt, and how
    // many are sent.
    std::chrono::milliseconds idPromptInterval{2'000};
    int idPromptTries = 3;
    // For each answer of the terminal: to the logon, the go-ahead, a block,
    // the logoff. Counted from the moment the line has taken what was sent.
    std::chrono::milliseconds reply{10'000};
    // How often a logon or a block is sent before a NAK counts as the end.
    int sendTries = 3;
    // The silence before and after "+++" that makes the modem take it as the
    // escape to its commands rather than as data.
    std::chrono::milliseconds escapeGuard{1'000};
    // Beyond the time the bytes take at the line's speed, how long the port
    // may take to hand them over.
    std::chrono::milliseconds handOverMargin{5'000};
    // Text beyond this is cut, with "..." at its end: every block holds the
    // line for seconds at 300 baud, and pagers show a few hundred
    // characters at most.
    qsizetype mostTextCharacters = 960;
};

// Where a TAP page goes: the Hayes command line that dials the paging
// service's modem ("ATDT5551234", same rules as the numeric paging
// sequence), the line speed the service takes, and its password if it has
// one.
struct TapService
{
    QString dialSequence;
    qint32 baudRate = 1200; // 300, 1200 or 2400
    QString password;
};

// Sends an alphanumeric page by TAP: dials the paging terminal through the
// Hayes modem on a serial port (7 data bits, even parity, one stop bit),
// logs on, sends the text in checksummed blocks, logs off and hangs up. A
// text longer than one block goes on from block to block as TAP 1.8 lets a
// field go on (see tapBlocks); a terminal that refuses it (RS) gets the page
// again at once in one block, cut, since some take no more.
// Shows nothing; how the page ended is its return value. The password is
// never logged; the exchange (debug lines) holds the dial sequence and the
// text and is logged only when asked for.
class TapPager final
{
public:
    explicit TapPager(const TapLimits &limits = {});
    ~TapPager();
    TapPager(const TapPager &) = delete;
    TapPager &operator=(const TapPager &) = delete;

    TapPageOutcome sendPage(const ModemPort &port, const TapService &service, const QString &pagerId,
                            const QString &text);

private:
    void openPort(const ModemPort &port, qint32 baudRate);
    void closePort();
    void dial(const QString &sequence);
    void logOn(const QByteArray &password);
    void awaitGoAhead();
    void sendBlock(const QByteArray &block, qsizetype number, qsizetype count);
    // Sends `bytes` (a logon or a block; `what` names it for the log) until
    // the terminal answers other than NAK, up to sendTries sends. Returns
    // that answer: Ack, Disconnect, or Refused where `refusable`; Nak when
    // every send was asked for again.
    TapReplyEvent::Kind sendUntilAnswered(const QByteArray &bytes, const std::optional<QString> &shown,
                                          const QString &what, bool refusable);
    void logOff();
    void hangUp();

    // Writes `bytes` and waits until the port has taken them; `shown` is
    // what the log says was sent, when that differs.
    void send(const QByteArray &bytes, const std::optional<QString> &shown = std::nullopt);
    // The next event from the line, or none when the deadline passed or the
    // port failed first.
    std::optional<TapReplyEvent> nextEvent(QDeadlineTimer deadline);
    // What every phase after CONNECT does with an event it does not wait
    // for; true when the event was one of those.
    bool tookAside(const TapReplyEvent &event);
    bool waitForModemOk(std::chrono::milliseconds limit);
    void onPortError(QSerialPort::SerialPortError error);

    TapLimits m_limits;
    QSerialPort m_port;
    QString m_device;
    qint32 m_baudRate = 1200;
    TapReplyReader m_reader;
    QList<TapReplyEvent> m_events;
    int m_portEvent = 0;
    bool m_dialled = false;
    bool m_connected = false;
    bool m_carrierLost = false;
    bool m_loggedOn = false;
    bool m_farEnded = false;
    int m_lastRefusalCode = 0;
    QStringList m_serviceMessages;
};
