// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DovecotServer.h"

#include "TestCertificates.h"
#include "Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int portAttempts = 5;

QString dovecotProgram()
{
    const QString found = QStandardPaths::findExecutable(
        QStringLiteral("dovecot"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("dovecot")) : found;
}

QByteArray readAll(const QString &path, qint64 from = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (from > 0 && !file.seek(from))
        return {};
    return file.readAll();
}

bool writeWhole(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size()
        && file.flush();
}

// A free loopback port: the kernel picks one and it is let go at once. Another
// program may take it before Dovecot does; start() then tries another.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A rawlog line starts with "seconds.microseconds " followed by the bytes read.
const QRegularExpression &rawlogStamp()
{
    static const QRegularExpression stamp(QStringLiteral("^(\\d+)\\.(\\d+) "));
    return stamp;
}

qint64 firstStamp(const QString &path)
{
    const QByteArray data = readAll(path);
    const auto match = rawlogStamp().match(QString::fromLatin1(data.left(40)));
    if (!match.hasMatch())
        return std::numeric_limits<qint64>::max();
    return match.captured(1).toLongLong() * 1'000'000 + match.captured(2).toLongLong();
}

QStringList commandsIn(const QString &path)
{
    QStringList commands;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (const QByteArray &rawLine : lines) {
        if (rawLine.isEmpty())
            continue;
        QString line = QString::fromUtf8(rawLine);
        line.remove(rawlogStamp());
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        commands.append(line);
    }
    return commands;
}

// The options of a server presenting a test certificate.
DovecotServer::Options presenting(const TestCertificates &certificates, const QString &name)
{
    DovecotServer::Options options;
    options.tlsCertificate = certificates.path(name + QStringLiteral(".pem"));
    options.tlsKey = certificates.path(name + QStringLiteral(".key"));
    return options;
}

} // namespace

DovecotServer::DovecotServer()
    : DovecotServer(Options{})
{
}

DovecotServer::DovecotServer(Options options)
    : m_options(options), m_dir(QDir::tempPath() + QStringLiteral("/korvelle-dovecot-XXXXXX"))
{
}

DovecotServer::DovecotServer(const TestCertificates &certificates, const QString &name)
    : DovecotServer(presenting(certificates, name))
{
}

DovecotServer::~DovecotServer()
{
    stop();
}

QString DovecotServer::maildir() const
{
    return m_dir.filePath(QStringLiteral("Maildir"));
}

bool DovecotServer::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void DovecotServer::fail(const QString &why)
{
    m_error = why;
    const QString tail = log().right(2000);
    if (!tail.isEmpty())
        m_error += QStringLiteral("\n-- Dovecot's log --\n") + tail;
    if (!m_output.isEmpty())
        m_error += QStringLiteral("\n-- Dovecot's output --\n") + QString::fromLocal8Bit(m_output.right(2000));
}

bool DovecotServer::start(std::chrono::milliseconds timeLimit)
{
    m_error.clear();
    if (isRunning())
        return true;
    if (!prepared())
        return false;
    const QDeadlineTimer deadline(timeLimit);
    for (int attempt = 0; attempt < portAttempts; ++attempt) {
        bool portTaken = false;
        if (launch(std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())), portTaken))
            return true;
        stop();
        if (!portTaken || deadline.hasExpired())
            return false;
    }
    return false;
}

bool DovecotServer::prepared()
{
    if (!m_prepared)
        m_prepared = prepare();
    return m_prepared;
}

bool DovecotServer::prepare()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder: ") + m_dir.errorString();
        return false;
    }
    // Dovecot's configuration and passwd-file take paths unquoted.
    if (m_dir.path().contains(QRegularExpression(QStringLiteral("[\\s\"'#:]")))) {
        m_error = QStringLiteral("the temporary folder's path does not suit Dovecot: ") + m_dir.path();
        return false;
    }
    if (dovecotProgram().isEmpty()) {
        m_error = QStringLiteral("dovecot is not installed (Debian packages dovecot-core and dovecot-pop3d)");
        return false;
    }

    // Dovecot refuses to serve mail as root, so as root it runs as "nobody".
    m_dropPrivileges = geteuid() == 0;
    const passwd *account = m_dropPrivileges ? getpwnam("nobody") : getpwuid(geteuid());
    if (!account) {
        m_error = m_dropPrivileges ? QStringLiteral("there is no user \"nobody\" to run Dovecot as")
                                   : QStringLiteral("the invoking user has no name in the user database");
        return false;
    }
    m_uid = account->pw_uid;
    m_gid = m_dropPrivileges ? account->pw_gid : getegid();
    m_runAs = QString::fromLocal8Bit(account->pw_name);
    const group *grp = getgrgid(m_gid);
    if (!grp) {
        m_error = QStringLiteral("group %1 has no name in the group database").arg(m_gid);
        return false;
    }
    m_runAsGroup = QString::fromLocal8Bit(grp->gr_name);

    if (m_dropPrivileges) {
        // Dovecot, running as that user, must be able to enter every folder
        // above its own.
        for (QDir above(QFileInfo(m_dir.path()).absolutePath());; ) {
            struct stat info {};
            if (stat(QFile::encodeName(above.path()).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
                m_error = QStringLiteral("%1 cannot enter %2, so Dovecot cannot run there; "
                                         "point TMPDIR at a folder that others can enter")
                              .arg(m_runAs, above.path());
                return false;
            }
            if (above.isRoot() || !above.cdUp())
                break;
        }
    }

    QDir dir(m_dir.path());
    for (const char *sub : {"run", "state", "Maildir/cur", "Maildir/new", "Maildir/tmp", "rawlog"}) {
        if (!dir.mkpath(QString::fromLatin1(sub))) {
            m_error = QStringLiteral("cannot make %1 in %2").arg(QString::fromLatin1(sub), dir.path());
            return false;
        }
    }
    const QByteArray passwdLine = user().toUtf8() + ":{PLAIN}" + password().toUtf8() + "::::::\n";
    if (!writeWhole(dir.filePath(QStringLiteral("passwd")), passwdLine)
        || !writeWhole(logPath(), QByteArray())) {
        m_error = QStringLiteral("cannot write into ") + dir.path();
        return false;
    }
    if (!handOver(m_dir.path())) {
        m_error = QStringLiteral("cannot hand %1 over to %2").arg(m_dir.path(), m_runAs);
        return false;
    }
    return true;
}

QString DovecotServer::logPath() const
{
    return m_dir.filePath(QStringLiteral("dovecot.log"));
}

QString DovecotServer::configPath() const
{
    return m_dir.filePath(QStringLiteral("dovecot.conf"));
}

bool DovecotServer::writeConfiguration()
{
    static int instances = 0;
    const QString folder = m_dir.path();
    const QString uid = QString::number(m_uid);
    const QString gid = QString::number(m_gid);
    QString text;
    text += QStringLiteral("# A private POP3 server for one test program.\n");
    text += QStringLiteral("base_dir = %1/run\n").arg(folder);
    text += QStringLiteral("state_dir = %1/state\n").arg(folder);
    text += QStringLiteral("instance_name = korvelle-test-%1-%2\n")
                .arg(QCoreApplication::applicationPid())
                .arg(++instances);
    text += QStringLiteral("log_path = %1\n").arg(logPath());
    text += QStringLiteral("protocols = pop3\n"
                           "listen = 127.0.0.1\n"
                           "disable_plaintext_auth = no\n"
                           "auth_mechanisms = plain\n"
                           // A wrong password would otherwise cost two seconds.
                           "auth_failure_delay = 0\n");
    const bool tls = !m_options.tlsCertificate.isEmpty() && !m_options.tlsKey.isEmpty();
    if (tls) {
        if (!copyCertificate())
            return false;
        text += QStringLiteral("ssl = yes\nssl_cert = <%1/tls-cert.pem\nssl_key = <%1/tls-key.pem\n").arg(folder);
    } else {
        text += QStringLiteral("ssl = no\n");
    }
    text += QStringLiteral("default_login_user = %1\n").arg(m_runAs);
    text += QStringLiteral("default_internal_user = %1\n").arg(m_runAs);
    text += QStringLiteral("default_internal_group = %1\n").arg(m_runAsGroup);
    text += QStringLiteral("first_valid_uid = %1\nlast_valid_uid = %1\n").arg(uid);
    text += QStringLiteral("first_valid_gid = %1\nlast_valid_gid = %1\n").arg(gid);
    text += QStringLiteral("passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/passwd\n}\n")
                .arg(folder);
    text += QStringLiteral("userdb {\n  driver = static\n  args = uid=%1 gid=%2 home=%3\n}\n").arg(uid, gid, folder);
    text += QStringLiteral("mail_location = maildir:%1/Maildir\n").arg(folder);
    if (m_options.recordCommands)
        text += QStringLiteral("rawlog_dir = %1/rawlog\n").arg(folder);
    if (m_options.processesWaiting)
        text += QStringLiteral("service pop3 {\n"
                               "  process_min_avail = 1\n"
                               "}\n");
    text += QStringLiteral("service pop3-login {\n"
                           "%2"
                           "  chroot =\n"
                           "  inet_listener pop3 {\n"
                           "    address = 127.0.0.1\n"
                           "    port = %1\n"
                           "  }\n"
                           "  inet_listener pop3s {\n"
                           "    address = 127.0.0.1\n"
                           "    port = %3\n"
                           "    ssl = yes\n"
                           "  }\n"
                           "}\n"
                           // Without its listener the auth process keeps no
                           // penalty per address, which would otherwise make
                           // every logon after a refused one wait seconds.
                           "service anvil {\n"
                           "  chroot =\n"
                           "  unix_listener anvil-auth-penalty {\n"
                           "    mode = 0\n"
                           "  }\n"
                           "}\n")
                .arg(m_port)
                .arg(m_options.processesWaiting ? QStringLiteral("  process_min_avail = 1\n") : QString())
                .arg(tls ? m_tlsPort : 0);
    return writeWhole(configPath(), text.toUtf8()) && handOver(configPath());
}

bool DovecotServer::copyCertificate()
{
    // Copies inside the folder, so that the user Dovecot runs as can read them.
    const QString certificate = m_dir.filePath(QStringLiteral("tls-cert.pem"));
    const QString key = m_dir.filePath(QStringLiteral("tls-key.pem"));
    return writeWhole(certificate, readAll(m_options.tlsCertificate)) && writeWhole(key, readAll(m_options.tlsKey))
        && handOver(certificate) && handOver(key);
}

bool DovecotServer::replaceCertificate(const TestCertificates &certificates, const QString &name,
                                       std::chrono::milliseconds timeLimit)
{
    return replaceCertificate(certificates.path(name + QStringLiteral(".pem")),
                              certificates.path(name + QStringLiteral(".key")), timeLimit);
}

bool DovecotServer::replaceCertificate(const QString &certificate, const QString &key,
                                       std::chrono::milliseconds timeLimit)
{
    m_error.clear();
    const QSslCertificate wanted = QSslCertificate::fromPath(certificate).value(0);
    if (!isRunning() || m_tlsPort == 0 || wanted.isNull()) {
        m_error = QStringLiteral("no running server with a certificate, or no certificate in ") + certificate;
        return false;
    }
    m_options.tlsCertificate = certificate;
    m_options.tlsKey = key;
    if (!copyCertificate()) {
        m_error = QStringLiteral("cannot copy the certificate into ") + m_dir.path();
        return false;
    }
    // The master reads its configuration again, certificate files included,
    // and starts new login processes with it; the old ones take no more
    // connections.
    ::kill(pid_t(m_process->processId()), SIGHUP);
    const QDeadlineTimer deadline(timeLimit);
    while (!deadline.hasExpired()) {
        QSslSocket probe;
        probe.setPeerVerifyMode(QSslSocket::VerifyNone);
        bool ended = false;
        QObject::connect(&probe, &QSslSocket::encrypted, &probe, [&] { ended = true; });
        QObject::connect(&probe, &QSslSocket::errorOccurred, &probe, [&] { ended = true; });
        probe.connectToHostEncrypted(host(), m_tlsPort);
        waitUntil([&] { return ended; }, QDeadlineTimer(std::min<qint64>(2000, deadline.remainingTime())));
        const bool presented = probe.isEncrypted() && probe.peerCertificate() == wanted;
        probe.abort();
        if (presented)
            return true;
        pauseFor(std::chrono::milliseconds(50));
    }
    fail(QStringLiteral("the server did not present the new certificate within the time limit"));
    return false;
}

bool DovecotServer::launch(std::chrono::milliseconds timeLimit, bool &portTaken)
{
    const QDeadlineTimer deadline(timeLimit);
    m_port = freePort();
    const bool tls = !m_options.tlsCertificate.isEmpty() && !m_options.tlsKey.isEmpty();
    m_tlsPort = tls ? freePort() : 0;
    if (m_port == 0 || (tls && (m_tlsPort == 0 || m_tlsPort == m_port))) {
        m_error = QStringLiteral("no free loopback port");
        return false;
    }
    if (!writeConfiguration()) {
        m_error = QStringLiteral("cannot write ") + configPath();
        return false;
    }
    const qint64 logStart = QFileInfo(logPath()).size();
    m_output.clear();

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                     [this] { m_output += m_process->readAllStandardOutput(); });
    const bool drop = m_dropPrivileges;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    const pid_t parent = getpid();
    m_process->setChildProcessModifier([drop, uid, gid, parent] {
        if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
            static const char message[] = "cannot give up root for Dovecot\n";
            (void)!write(STDERR_FILENO, message, sizeof message - 1);
            _exit(126);
        }
        // Set after the change of user, which would clear it: Dovecot ends
        // with the test program even when that dies without stopping it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(0);
    });
    m_process->start(dovecotProgram(), {QStringLiteral("-F"), QStringLiteral("-c"), configPath()});

    // The master opens its listeners before it logs that it is starting up.
    QFileSystemWatcher watcher({logPath()});
    const auto up = [&] { return readAll(logPath(), logStart).contains(" starting up"); };
    waitUntil([&] { return up() || !isRunning(); }, deadline);
    if (!isRunning() || !up()) {
        const QByteArray said = m_output + readAll(logPath(), logStart);
        portTaken = said.contains("Address already in use");
        fail(isRunning() ? QStringLiteral("Dovecot did not start within the time limit")
                         : QStringLiteral("Dovecot ended at start (exit code %1)").arg(m_process->exitCode()));
        return false;
    }
    return awaitGreeting(deadline);
}

bool DovecotServer::awaitGreeting(QDeadlineTimer deadline)
{
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    waitUntil([&] { return received.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState; },
              deadline);
    socket.abort();
    if (!received.startsWith("+OK")) {
        fail(received.isEmpty() ? QStringLiteral("Dovecot did not greet on port %1: %2")
                                      .arg(m_port)
                                      .arg(socket.errorString())
                                : QStringLiteral("Dovecot greeted with: ") + QString::fromLatin1(received));
        return false;
    }
    return true;
}

void DovecotServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10'000)) {
            m_process->kill();
            m_process->waitForFinished(5'000);
        }
    }
    m_process.reset();
}

bool DovecotServer::handOver(const QString &path) const
{
    if (!m_dropPrivileges)
        return true;
    const auto give = [this](const QString &p) {
        return lchown(QFile::encodeName(p).constData(), m_uid, m_gid) == 0;
    };
    bool ok = give(path);
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ok = give(it.next()) && ok;
    }
    return ok;
}

bool DovecotServer::addMessage(const QByteArray &message)
{
    if (!prepared())
        return false;
    QByteArray stored = message;
    stored.replace("\r\n", "\n");
    ++m_sequence;
    // Dovecot numbers new messages in the order of the number their file name
    // begins with; S= and W= spare it reading each file for its sizes.
    const QString name = QStringLiteral("%1.K%2P%3.korvelle,S=%4,W=%5")
                             .arg(1'000'000'000 + m_sequence)
                             .arg(m_sequence)
                             .arg(QCoreApplication::applicationPid())
                             .arg(stored.size())
                             .arg(stored.size() + stored.count('\n'));
    const QString temporary = maildir() + QStringLiteral("/tmp/") + name;
    const QString delivered = maildir() + QStringLiteral("/new/") + name;
    // Maildir delivery: written whole in tmp/, then moved into new/.
    if (!writeWhole(temporary, stored) || !handOver(temporary) || !QFile::rename(temporary, delivered)) {
        QFile::remove(temporary);
        m_error = QStringLiteral("cannot deliver a message into ") + maildir();
        return false;
    }
    return true;
}

bool DovecotServer::addMessages(const QList<QByteArray> &messages)
{
    return std::all_of(messages.begin(), messages.end(), [this](const QByteArray &m) { return addMessage(m); });
}

bool DovecotServer::fillMailbox(qsizetype count, const std::function<QByteArray(qsizetype)> &message)
{
    if (!prepared())
        return false;
    if (isRunning()) {
        m_error = QStringLiteral("the mailbox is filled before the server starts");
        return false;
    }
    const QByteArray folder = QFile::encodeName(maildir() + QStringLiteral("/cur/"));
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray stored = message(i);
        stored.replace("\r\n", "\n");
        ++m_sequence;
        // As addMessage names them, with the flags part (":2,", no flags) that
        // files in cur/ carry.
        const QByteArray path = folder + QByteArray::number(1'000'000'000 + m_sequence) + ".K"
            + QByteArray::number(m_sequence) + 'P' + pid + ".korvelle,S=" + QByteArray::number(stored.size())
            + ",W=" + QByteArray::number(stored.size() + stored.count('\n')) + ":2,";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool written = fd >= 0 && ::write(fd, stored.constData(), size_t(stored.size())) == stored.size()
            && (!m_dropPrivileges || ::fchown(fd, m_uid, m_gid) == 0);
        if (fd >= 0)
            written = ::close(fd) == 0 && written;
        if (!written) {
            m_error = QStringLiteral("cannot write a message into ") + maildir() + QStringLiteral("/cur");
            return false;
        }
    }
    return true;
}

bool DovecotServer::clearMailbox()
{
    if (!prepared())
        return false;
    QDir box(maildir());
    if (!box.removeRecursively()) {
        m_error = QStringLiteral("cannot empty ") + maildir();
        return false;
    }
    QDir dir(m_dir.path());
    for (const char *sub : {"Maildir/cur", "Maildir/new", "Maildir/tmp"}) {
        if (!dir.mkpath(QString::fromLatin1(sub))) {
            m_error = QStringLiteral("cannot make ") + maildir();
            return false;
        }
    }
    return handOver(maildir());
}

QString DovecotServer::log() const
{
    return QString::fromUtf8(readAll(logPath()));
}

DovecotServer::LoggedSessions DovecotServer::loggedSessions() const
{
    // "pop3-login: Info: Login: user=<...>, ..., session=<id>" when a logon
    // is accepted, and "pop3(user)<pid><id>: Info: Disconnected: ..." from
    // the mail process when that session ends, however it ends. The two come
    // from different processes, so under load the log may hold them in
    // either order.
    static const QRegularExpression logon(QStringLiteral("pop3-login: Info: Login: .*session=<([^>]+)>"));
    static const QRegularExpression end(QStringLiteral(" pop3\\([^)]*\\)<(\\d+)><([^>]*)>: Info: Disconnected"));
    LoggedSessions found;
    const QStringList lines = log().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (const auto m = logon.match(line); m.hasMatch()) {
            found.loggedOn.insert(m.captured(1));
        } else if (const auto e = end.match(line); e.hasMatch()) {
            found.endedProcesses.insert(e.captured(1));
            found.ended.insert(e.captured(2));
        }
    }
    return found;
}

int DovecotServer::logonCount() const
{
    const QSet<QString> loggedOn = loggedSessions().loggedOn;
    return int(std::count_if(loggedOn.begin(), loggedOn.end(),
                             [this](const QString &id) { return !m_endedBeforeClear.contains(id); }));
}

QStringList DovecotServer::recordFiles() const
{
    QDir rawlog(m_dir.filePath(QStringLiteral("rawlog")));
    return rawlog.entryList({QStringLiteral("*.in")}, QDir::Files);
}

bool DovecotServer::allSessionsEnded() const
{
    // Each logon shown in the log, and each session in the record (whose
    // file is named "time.pid.n.in" after its mail process), must have its
    // end in the log.
    const LoggedSessions found = loggedSessions();
    for (const QString &id : found.loggedOn) {
        if (!found.ended.contains(id))
            return false;
    }
    const QStringList files = recordFiles();
    return std::all_of(files.begin(), files.end(), [&found](const QString &name) {
        return found.endedProcesses.contains(name.section(QLatin1Char('.'), 1, 1));
    });
}

QList<QStringList> DovecotServer::sessions(std::chrono::milliseconds timeLimit)
{
    m_error.clear();
    QList<QStringList> result;
    if (!m_options.recordCommands) {
        m_error = QStringLiteral("this server keeps no record of commands");
        return result;
    }
    QFileSystemWatcher watcher({logPath()});
    if (!waitUntil([this] { return allSessionsEnded(); }, QDeadlineTimer(timeLimit))) {
        fail(QStringLiteral("a POP3 session did not end within the time limit"));
        // Shown with the test's failure, which a list that came out short
        // would not explain.
        qWarning("%s", qPrintable(m_error));
    }

    QDir rawlog(m_dir.filePath(QStringLiteral("rawlog")));
    QList<std::pair<qint64, QString>> ordered;
    for (const QString &in : recordFiles()) {
        QString out = in;
        out.replace(out.size() - 3, 3, QStringLiteral(".out"));
        // The server's first line (its answer to the logon) marks when the
        // session began, even for a session in which the client sent nothing.
        ordered.append({firstStamp(rawlog.filePath(out)), rawlog.filePath(in)});
    }
    std::sort(ordered.begin(), ordered.end());
    for (const auto &[stamp, path] : ordered)
        result.append(commandsIn(path));
    return result;
}

void DovecotServer::clearRecord()
{
    m_endedBeforeClear = loggedSessions().ended;
    QDir rawlog(m_dir.filePath(QStringLiteral("rawlog")));
    for (const QString &name : rawlog.entryList(QDir::Files))
        rawlog.remove(name);
}
