// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>

#include <chrono>
#include <memory>

// A POP3 server on a free loopback port, running in a thread of its own so
// that it answers whatever the client's thread is doing. By default it serves
// a mailbox of header blocks: USER takes any name, PASS wants the password,
// STAT counts the messages, TOP n 0 sends the headers of message n, RETR n
// the whole message, QUIT says
// goodbye and closes. UIDL is answered "-ERR" unless unique ids are set, as a
// server without them does. CAPA is answered "-ERR" unless capabilities are set,
// so a client that asks gets one command at a time by default. A test replaces the greeting or the answer to any
// command by a scripted reply: split into pieces sent apart, delayed, silent,
// an error line or a dropped connection. Every command line it receives is
// recorded, so a test states the whole conversation:
//
//     server.setMessages({"From: boss@example.org\r\nSubject: Hi\r\n"});
//     server.script("TOP 1 0", ScriptedPop3Server::Reply::error());
//     ... run the check ...
//     QCOMPARE(server.commands(), (QByteArrayList{"USER joe", "PASS secret", "STAT", "TOP 1 0", "QUIT"}));
class ScriptedPop3Server final
{
public:
    struct Reply
    {
        QList<QByteArray> pieces;           // written in this order
        std::chrono::milliseconds delay{0}; // before the first piece
        std::chrono::milliseconds gap{0};   // between pieces
        bool closeAfter = false;            // close the connection after the last piece

        // The bytes as given (put the CR LF in yourself).
        static Reply text(const QByteArray &bytes);
        // The bytes in pieces, cut before each of the given positions, with a gap between them.
        static Reply split(const QByteArray &bytes, const QList<int> &cuts,
                           std::chrono::milliseconds gap = std::chrono::milliseconds(30));
        // Every byte a piece of its own.
        static Reply byteByByte(const QByteArray &bytes,
                                std::chrono::milliseconds gap = std::chrono::milliseconds(2));
        // No answer at all; the connection stays open.
        static Reply silence();
        // Writes `before` (possibly nothing) and closes the connection.
        static Reply drop(const QByteArray &before = {});
        // "-ERR ..." CR LF.
        static Reply error(const QByteArray &text = "-ERR not available");
        // The same reply after a delay.
        Reply after(std::chrono::milliseconds wait) const;

        // The one piece again and again, one every `interval`, for as long as
        // the connection stays open: a line without end, or a trickle. The
        // next piece waits while the last ones are still queued, so a client
        // that stops reading costs the server no memory.
        bool endless = false;
        static Reply endlessly(const QByteArray &piece, std::chrono::milliseconds interval);
    };

    ScriptedPop3Server();
    ~ScriptedPop3Server();
    ScriptedPop3Server(const ScriptedPop3Server &) = delete;
    ScriptedPop3Server &operator=(const ScriptedPop3Server &) = delete;

    quint16 port() const { return m_port; }
    // A loopback port on which nothing listens, for connections that must fail.
    static quint16 closedPort();

    // What the server says when it accepts a connection; "+OK ready" by default.
    void setGreeting(const Reply &greeting);
    // The password PASS must bring; "secret" by default.
    void setPassword(const QByteArray &password);
    // Header blocks of messages 1, 2, ...; line ends are made CR LF.
    void setMessages(const QList<QByteArray> &headerBlocks);
    // Bodies of messages 1, 2, ..., sent as they are (put the CR LF in
    // yourself) after the header block and an empty line by RETR n; a message
    // without one has an empty body.
    void setBodies(const QList<QByteArray> &bodies);
    // The unique ids of messages 1, 2, ..., which UIDL then lists (and
    // "UIDL n" gives one of); without them UIDL is answered "-ERR".
    void setUniqueIds(const QList<QByteArray> &ids);
    // What CAPA lists ("TOP", "PIPELINING", ...); empty (the default) answers CAPA with -ERR.
    void setCapabilities(const QList<QByteArray> &capabilities);
    // Every answer to a command goes out this much later (a scripted one after
    // its own delay besides), so that a test sees which commands came before
    // the replies to earlier ones.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // From now on, a command line equal to `command` (or whose first word is
    // `command`) gets this reply instead of the mailbox's answer: `times`
    // times, or always when times is negative.
    void script(const QByteArray &command, const Reply &reply, int times = -1);
    void clearScripts();

    // Every command line received, without its line end, over all connections.
    QList<QByteArray> commands() const;
    // The same lines with when they came and how many commands of their
    // connection were still unanswered then (replies not yet written whole):
    // always 0 for a client that waits for each reply, more for one that pipelines.
    struct Received
    {
        QByteArray line;
        qint64 atMs;    // since the server started
        int unanswered; // commands received before on the connection, whose replies were not yet written
    };
    QList<Received> received() const;
    void clearCommands();
    int connectionCount() const;
    // Connections accepted so far, counted behind a probe connection: once the
    // probe is greeted, every connection made before it has been counted, so
    // a test can show that none was made without waiting a fixed time. -1 when
    // the probe gets no greeting.
    int connectionsBeforeProbe() const;
    // Connections the client has closed or that were dropped; by then every
    // command sent on them is recorded.
    int closedCount() const;

    // The reply the mailbox gives to a command, without scripts.
    QByteArray mailboxAnswer(const QByteArray &command) const;

    class Worker;

private:
    struct Script
    {
        Reply reply;
        int times;
    };
    Reply replyFor(const QByteArray &command, bool &isQuit);
    Reply greeting() const;
    void record(const QByteArray &command, int unanswered);
    void countConnection();
    void countClosed();

    mutable QMutex m_mutex;
    Reply m_greeting;
    QByteArray m_password = "secret";
    QList<QByteArray> m_messages;
    QList<QByteArray> m_bodies;
    QList<QByteArray> m_capabilities;
    QList<QByteArray> m_uniqueIds;
    bool m_uidl = false;
    std::chrono::milliseconds m_answerDelay{0};
    QElapsedTimer m_clock;
    QHash<QByteArray, QList<Script>> m_scripts;
    QList<Received> m_commands;
    int m_connections = 0;
    int m_closed = 0;

    QThread m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};
