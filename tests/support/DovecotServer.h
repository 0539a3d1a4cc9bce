// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;
class TestCertificates;

// A private Dovecot POP3 server on a free loopback port, for tests and
// benchmarks. Everything it needs lives in one temporary folder: the generated
// configuration (private base_dir, state_dir, log_path and instance_name), a
// passwd-file with one user and a {PLAIN} password, the Maildir it serves, its
// log and its command record. Nothing under /etc/dovecot is read or written.
//
// Dovecot always runs unprivileged: as the invoking user, or as "nobody" when
// the test runs as root (the folder is then handed to that user). All of its
// services run as that same user without chroot, so no system account of the
// Dovecot package is needed.
//
// Command record: with `recordCommands` on, Dovecot's rawlog_dir keeps every
// byte each POP3 session read after logon, one file per session, written as
// the server reads it and before it answers. So once a client has the reply to
// a command, that command is in the record; once the log says a session
// ended, all of that session is. The log's "top=count/bytes" summary only
// counts commands, and mail_debug does not show them at all, hence rawlog.
// USER and PASS are read by the login process before logon and never appear,
// which also keeps the password out of the record.
//
// Logons: a refused logon is answered within half a second, and the server
// keeps no penalty per address, so later logons are not slowed by it.
//
// Starting and stopping: start() waits until the master reports that it is up
// (its listener is open by then) and a connection gets the greeting; no fixed
// sleeps. Stopping takes a second or two, so a test program starts one server
// in initTestCase and replaces the mailbox between tests. The destructor stops
// the server on every path, and the server is told to end with the test
// program should that die first.
class DovecotServer final
{
public:
    struct Options
    {
        bool recordCommands = true;
        // Keeps a login process and a POP3 process started ahead of each
        // connection, as a busy server does, so that a logon does not wait
        // for new processes. For benchmarks, which time the client.
        bool processesWaiting = false;
        // PEM files of the certificate and its key: with both given, the
        // server also offers STLS on port() and serves POP3S on tlsPort().
        QString tlsCertificate = QString();
        QString tlsKey = QString();
    };

    DovecotServer();
    explicit DovecotServer(Options options);
    // A server presenting the test certificate `name` (see TestCertificates).
    DovecotServer(const TestCertificates &certificates, const QString &name);
    ~DovecotServer();
    DovecotServer(const DovecotServer &) = delete;
    DovecotServer &operator=(const DovecotServer &) = delete;

    // Starts Dovecot and waits until it greets, within the time limit. On
    // false, error() says why (with the end of Dovecot's log).
    bool start(std::chrono::milliseconds timeLimit = std::chrono::seconds(20));
    // Stops Dovecot and waits until its master has ended.
    void stop();
    bool isRunning() const;
    QString error() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    // POP3S; 0 without a certificate.
    quint16 tlsPort() const { return m_tlsPort; }
    // Has the running server present another certificate (PEM files of it and
    // its key) on the same ports, as an administrator's reload does; returns
    // once a new connection gets it. On false, error() says why.
    bool replaceCertificate(const QString &certificate, const QString &key,
                            std::chrono::milliseconds timeLimit = std::chrono::seconds(20));
    // The same with the test certificate `name`.
    bool replaceCertificate(const TestCertificates &certificates, const QString &name,
                            std::chrono::milliseconds timeLimit = std::chrono::seconds(20));
    QString user() const { return QStringLiteral("korvelle"); }
    QString password() const { return QStringLiteral("pager-test-7"); }
    QString maildir() const;

    // Delivers a message into the Maildir's new/ folder, after every message
    // delivered before it; POP3 numbers follow that order. Works before and
    // after start(). Lines may end in LF or CR LF (they are stored with LF,
    // as Maildir keeps them).
    bool addMessage(const QByteArray &message);
    bool addMessages(const QList<QByteArray> &messages);
    // Writes `count` messages, message(0) to message(count - 1), straight into
    // the Maildir's cur/ folder as mail already delivered and looked at: no
    // tmp/ step and no move into cur/ by the server, so that a mailbox of a
    // hundred thousand messages takes seconds. Numbered after every message
    // delivered before them. Before start() only.
    bool fillMailbox(qsizetype count, const std::function<QByteArray(qsizetype)> &message);
    // Removes every message and Dovecot's index of them. Only between
    // sessions: call it after sessions() has seen the last one end.
    bool clearMailbox();

    // The commands the server read after logon, each without its line end,
    // one list per session in the order the sessions began, counting from
    // the last clearRecord(). Waits until every session that logged on has
    // ended, within the time limit; on time-out it returns what it has and
    // error() says so.
    QList<QStringList> sessions(std::chrono::milliseconds timeLimit = std::chrono::seconds(10));
    // Forgets the sessions recorded so far.
    void clearRecord();
    // Logons that the server accepted since the last clearRecord() (or
    // whose sessions had not ended then).
    int logonCount() const;

    // Dovecot's log so far.
    QString log() const;

private:
    QString logPath() const;
    QString configPath() const;
    QStringList recordFiles() const;
    bool prepared();
    bool prepare();
    bool writeConfiguration();
    bool launch(std::chrono::milliseconds timeLimit, bool &portTaken);
    bool awaitGreeting(QDeadlineTimer deadline);
    bool handOver(const QString &path) const;
    bool copyCertificate();
    struct LoggedSessions
    {
        QSet<QString> loggedOn;       // session ids
        QSet<QString> ended;          // session ids
        QSet<QString> endedProcesses; // pids of the mail processes
    };
    LoggedSessions loggedSessions() const;
    bool allSessionsEnded() const;
    void fail(const QString &why);

    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_runAs;
    QString m_runAsGroup;
    uint m_uid = 0;
    uint m_gid = 0;
    bool m_dropPrivileges = false;
    bool m_prepared = false;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    int m_sequence = 0;
    QSet<QString> m_endedBeforeClear;
    QString m_error;
    QByteArray m_output;
};
