// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// A settings save or a list save killed (SIGKILL) at any moment leaves each
// file it writes either as it was or as the save makes it, whole: never torn,
// never empty. A helper process does the save; the test traces its system
// calls (ptrace) and kills it at each one in turn, from the first after the
// save begins to its exit, so every state the disk can be left in is looked
// at, in order and the same on every run.

#include "CrashSaveContent.h"
#include "Failure.h"
#include "ListFile.h"
#include "SeenLedger.h"
#include "SettingsStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const QString kSettingsFile = QStringLiteral("Quen Korvelle/Quen Korvelle.conf");
const QString kAutostartFile = QStringLiteral("autostart/Quen Korvelle.desktop");
const QString kListFile = QStringLiteral("Quen Korvelle/Sender.dat");
const QString kSeenFile = QStringLiteral("Quen Korvelle/Seen Messages");

// Every file under a folder by its path there, with its bytes.
using Files = QMap<QString, QByteArray>;

Files filesUnder(const QString &root)
{
    Files files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

// A copy of a folder's tree, modes kept (the settings folder is owner-only).
void copyTree(const QString &from, const QString &to)
{
    QDirIterator dirs(from, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext()) {
        const QString dir = dirs.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(dir);
        QDir().mkpath(target);
        QFile::setPermissions(target, QFile::permissions(dir));
    }
    QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        QFile::copy(file, to + QLatin1Char('/') + QDir(from).relativeFilePath(file));
    }
}

QString shortDescription(const std::optional<QByteArray> &content)
{
    if (!content)
        return QStringLiteral("missing");
    return QStringLiteral("%1 bytes").arg(content->size());
}

std::optional<QByteArray> contentIn(const Files &files, const QString &name)
{
    const auto it = files.constFind(name);
    return it == files.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

// The helper run to its end without a stop; false when it failed or did not
// end within the limit.
bool runToEnd(const QStringList &arguments, const QString &configHome, QString *output = nullptr)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.remove(QStringLiteral("CRASH_SAVE_STOP"));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QStringLiteral(CRASH_SAVE_CHILD), arguments);
    const bool ended = helper.waitForFinished(10'000);
    if (output)
        *output = QString::fromLocal8Bit(helper.readAll());
    if (!ended) {
        helper.kill();
        helper.waitForFinished();
        return false;
    }
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

struct TracedRun
{
    bool traceable = true; // false: the system does not let a process be traced here
    bool finished = false; // the save ended before the chosen call
    int exitCode = -1;
    long killedAt = -1;    // the system call the helper was stopped and killed at
    QString problem;
};

// Runs the helper, lets it reach the start of its save, then steps it from
// system call to system call and kills it when it is about to make call
// number `killAt` (from 1). The calls before it have all completed.
TracedRun runKilledAt(const QStringList &arguments, const QString &configHome, int killAt)
{
    TracedRun run;
    std::vector<std::string> argStore{CRASH_SAVE_CHILD};
    for (const QString &argument : arguments)
        argStore.push_back(argument.toStdString());
    std::vector<std::string> envStore;
    // LeakSanitizer cannot check a traced process at its exit (it fails, and
    // its own system calls would count as the save's), so the traced helper
    // leaves it off; the untraced runs of the same save (runToEnd) keep it.
    std::string asanOptions = "ASAN_OPTIONS=";
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            asanOptions = std::string(*e) + ":";
        else if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "CRASH_SAVE_STOP=", 16) != 0)
            envStore.emplace_back(*e);
    }
    envStore.push_back(asanOptions + "detect_leaks=0");
    envStore.push_back("XDG_CONFIG_HOME=" + configHome.toStdString());
    envStore.push_back("CRASH_SAVE_STOP=1");
    std::vector<char *> argv;
    for (std::string &s : argStore)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &s : envStore)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        run.problem = QStringLiteral("fork failed");
        return run;
    }
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(97);
        execve(argv[0], argv.data(), envp.data());
        _exit(98);
    }

    const auto reap = [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        }
    };
    const auto giveUp = [&](const QString &problem) {
        kill(pid, SIGKILL);
        reap();
        run.problem = problem;
        return run;
    };

    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        run.traceable = WEXITSTATUS(status) != 97;
        run.problem = QStringLiteral("the helper could not be started traced (exit %1)").arg(WEXITSTATUS(status));
        return run;
    }
    // Stopped at its exec. A thread or child of its own would run untraced.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK
               | PTRACE_O_TRACEVFORK);

    // On to the stop before the save.
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_CONT, pid, nullptr, signal);
        signal = 0;
        if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status))
            return giveUp(QStringLiteral("the helper ended before its save began"));
        if (status >> 16)
            return giveUp(QStringLiteral("the helper started a thread or process"));
        if (WSTOPSIG(status) == SIGSTOP)
            break;
        signal = WSTOPSIG(status);
    }

    int calls = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
        signal = 0;
        if (waitpid(pid, &status, 0) != pid)
            return giveUp(QStringLiteral("lost the helper"));
        if (WIFEXITED(status)) {
            run.finished = true;
            run.exitCode = WEXITSTATUS(status);
            return run;
        }
        if (WIFSIGNALED(status))
            return giveUp(QStringLiteral("the helper died of signal %1").arg(WTERMSIG(status)));
        if (status >> 16)
            return giveUp(QStringLiteral("the helper started a thread or process"));
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0)
            return giveUp(QStringLiteral("cannot tell a system call's entry from its exit"));
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        if (++calls == killAt) {
            run.killedAt = long(info.entry.nr);
            kill(pid, SIGKILL);
            reap();
            return run;
        }
    }
}

QString callName(long number)
{
    switch (number) {
    case SYS_openat: return QStringLiteral("openat");
    case SYS_write: return QStringLiteral("write");
    case SYS_pwrite64: return QStringLiteral("pwrite64");
    case SYS_close: return QStringLiteral("close");
    case SYS_fsync: return QStringLiteral("fsync");
    case SYS_fdatasync: return QStringLiteral("fdatasync");
    case SYS_rename: return QStringLiteral("rename");
    case SYS_renameat: return QStringLiteral("renameat");
    case SYS_renameat2: return QStringLiteral("renameat2");
    case SYS_linkat: return QStringLiteral("linkat");
    case SYS_unlink: return QStringLiteral("unlink");
    case SYS_unlinkat: return QStringLiteral("unlinkat");
    case SYS_ftruncate: return QStringLiteral("ftruncate");
    case SYS_mkdir: return QStringLiteral("mkdir");
    case SYS_chmod: return QStringLiteral("chmod");
    case SYS_fchmod: return QStringLiteral("fchmod");
    case SYS_exit_group: return QStringLiteral("exit_group");
    case SYS_flock: return QStringLiteral("flock");
    case SYS_statx: return QStringLiteral("statx");
    case SYS_newfstatat: return QStringLiteral("newfstatat");
    case SYS_access: return QStringLiteral("access");
    case SYS_futex: return QStringLiteral("futex");
    case SYS_lseek: return QStringLiteral("lseek");
    case SYS_read: return QStringLiteral("read");
    case SYS_getpid: return QStringLiteral("getpid");
    case SYS_uname: return QStringLiteral("uname");
    case SYS_mmap: return QStringLiteral("mmap");
    case SYS_munmap: return QStringLiteral("munmap");
    case SYS_brk: return QStringLiteral("brk");
    case SYS_getrandom: return QStringLiteral("getrandom");
    default: return QStringLiteral("call %1").arg(number);
    }
}

// Where a case starts from.
enum class Start {
    Nothing,        // no configuration folder at all
    AfterLoad,      // what loading leaves before the first save: the folder and an empty settings file
    SettingsOn,     // earlier settings, started at login
    SettingsOff,    // earlier settings, not started at login
    List,           // an earlier sender list
    Seen,           // earlier messages already examined
};

} // namespace

Q_DECLARE_METATYPE(Start)

class tst_CrashSave final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLeavesOldOrNew_data();
    void killedSaveLeavesOldOrNew();

private:
    // What loading (settings) or reading (the list) makes of the folder.
    static QString readBack(const QString &configHome, const QString &kind);
};

QString tst_CrashSave::readBack(const QString &configHome, const QString &kind)
{
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    if (kind == QLatin1String("seen")) {
        QFile file(SeenLedger::defaultPath());
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return QString::fromLatin1(SeenLedger::fromText(text).value(CrashSave::seenAccount()).join('\n'));
    }
    if (kind == QLatin1String("settings")) {
        const LoadResult loaded = SettingsStore().load(ProgramSettingRecord::defaults());
        if (loaded.failure)
            return QStringLiteral("failure ") + loaded.failure->boxText();
        // The record alone: the autostart entry is judged as a file of its own.
        QStringList values;
        for (const SettingRule &rule : ProgramSettingRecord::rules())
            values.append(loaded.settings.record.*rule.field);
        return values.join(QLatin1Char('|'));
    }
    if (!ListFile::listExists(ListFile::senderList()))
        return QStringLiteral("no list");
    QStringList entries;
    try {
        ListFile::readList(ListFile::senderList(), entries);
    } catch (const Failure &failure) {
        return QStringLiteral("failure ") + failure.boxText();
    }
    return entries.join(QLatin1Char('\n'));
}

void tst_CrashSave::killedSaveLeavesOldOrNew_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QStringList>("save");
    QTest::addColumn<QStringList>("judged");

    const QStringList settingsFiles{kSettingsFile, kAutostartFile};
    QTest::newRow("settings over settings, autostart entry rewritten")
        << Start::SettingsOn << QStringList{"settings", "new", "on"} << settingsFiles;
    QTest::newRow("settings over settings, autostart entry removed")
        << Start::SettingsOn << QStringList{"settings", "new", "off"} << settingsFiles;
    QTest::newRow("settings over settings, autostart entry made")
        << Start::SettingsOff << QStringList{"settings", "new", "on"} << settingsFiles;
    QTest::newRow("first settings after loading") << Start::AfterLoad << QStringList{"settings", "new", "on"}
                                                  << settingsFiles;
    QTest::newRow("first settings with no folder yet") << Start::Nothing << QStringList{"settings", "new", "on"}
                                                       << settingsFiles;
    QTest::newRow("list over list") << Start::List << QStringList{"list", "new"} << QStringList{kListFile};
    QTest::newRow("first list") << Start::Nothing << QStringList{"list", "new"} << QStringList{kListFile};
    QTest::newRow("messages seen over messages seen") << Start::Seen << QStringList{"seen", "new"}
                                                      << QStringList{kSeenFile};
    QTest::newRow("first messages seen") << Start::Nothing << QStringList{"seen", "new"} << QStringList{kSeenFile};
}

void tst_CrashSave::killedSaveLeavesOldOrNew()
{
    QFETCH(Start, start);
    QFETCH(QStringList, save);
    QFETCH(QStringList, judged);
    const QString kind = save.first();

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString before = root.path() + QStringLiteral("/before");
    QDir().mkpath(before);
    switch (start) {
    case Start::Nothing:
        break;
    case Start::AfterLoad:
        readBack(before, QStringLiteral("settings"));
        break;
    case Start::SettingsOn:
    case Start::SettingsOff:
        QVERIFY(runToEnd({"settings", "old", start == Start::SettingsOn ? "on" : "off"}, before));
        break;
    case Start::List:
        QVERIFY(runToEnd({"list", "old"}, before));
        break;
    case Start::Seen:
        QVERIFY(runToEnd({"seen", "old"}, before));
        break;
    }
    const Files oldFiles = filesUnder(before);

    // The same save left to finish: the new state.
    const QString finished = root.path() + QStringLiteral("/finished");
    copyTree(before, finished);
    QString output;
    QVERIFY2(runToEnd(save, finished, &output), qPrintable(output));
    const Files newFiles = filesUnder(finished);
    for (const QString &name : judged)
        QVERIFY2(contentIn(oldFiles, name) != contentIn(newFiles, name), qPrintable(name + QStringLiteral(" unchanged")));

    // What the program reads before and after, in a copy of its own each.
    const QString oldCopy = root.path() + QStringLiteral("/old-read");
    copyTree(before, oldCopy);
    const QString oldReading = readBack(oldCopy, kind);
    const QString newReading = readBack(finished, kind);
    QVERIFY(oldReading != newReading);

    QSet<QString> recoveriesTried;
    int pointsWithLeftovers = 0;
    QString leftoverExample;
    QSet<QString> callsCrossed;
    int killPoints = 0;
    for (int k = 1;; ++k) {
        QVERIFY2(k < 10'000, "the save never ends");
        const QString folder = root.path() + QStringLiteral("/kill-%1").arg(k);
        copyTree(before, folder);
        const TracedRun run = runKilledAt(save, folder, k);
        if (!run.traceable)
            QSKIP(qPrintable(QStringLiteral("no process tracing here: ") + run.problem));
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
        const Files files = filesUnder(folder);
        if (run.finished) {
            QCOMPARE(run.exitCode, 0);
            for (const QString &name : judged)
                QVERIFY(contentIn(files, name) == contentIn(newFiles, name));
            break;
        }
        ++killPoints;
        const QString where = QStringLiteral("killed before system call %1 (%2)").arg(k).arg(callName(run.killedAt));
        callsCrossed.insert(callName(run.killedAt));

        for (const QString &name : judged) {
            const std::optional<QByteArray> now = contentIn(files, name);
            QVERIFY2(now == contentIn(oldFiles, name) || now == contentIn(newFiles, name),
                     qPrintable(QStringLiteral("%1: %2 is %3, neither the old (%4) nor the new (%5)")
                                    .arg(where, name, shortDescription(now), shortDescription(contentIn(oldFiles, name)),
                                         shortDescription(contentIn(newFiles, name)))));
        }
        // Nothing holding settings is readable by others at any moment, not
        // even a first file caught half made.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!it.key().contains(QLatin1String(".conf")) && !it.key().contains(QLatin1String("Seen Messages")))
                continue;
            const QFile::Permissions mode = QFile::permissions(folder + QLatin1Char('/') + it.key());
            QVERIFY2(!(mode & (QFile::ReadGroup | QFile::ReadOther)),
                     qPrintable(QStringLiteral("%1: %2 is readable by others").arg(where, it.key())));
        }
        // Whatever else the save left behind (a temporary or lock file) is
        // not taken for the file: the program reads the old or the new.
        QStringList others;
        QStringList kinds; // the leftovers without their random names, empty or not
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (judged.contains(it.key()) || oldFiles.contains(it.key()))
                continue;
            others.append(QStringLiteral("%1 (%2 bytes)").arg(it.key()).arg(it->size()));
            QString kind = it.key();
            for (const QString &name : judged) {
                if (kind.startsWith(name + QLatin1Char('.')) && kind.size() == name.size() + 7)
                    kind = name + QStringLiteral(".XXXXXX");
            }
            kinds.append(kind + (it->isEmpty() ? QStringLiteral(" empty") : QString()));
        }
        kinds.sort();
        if (!others.isEmpty()) {
            ++pointsWithLeftovers;
            leftoverExample = others.join(QLatin1String(", "));
        }
        const QString reading = readBack(folder, kind);
        QVERIFY2(reading == oldReading || reading == newReading,
                 qPrintable(where + QStringLiteral(": the program reads neither the old nor the new")));
        // And the next save is not held up by it: tried once for each kind
        // of leftover, as a save in a sanitizer build takes long.
        if (!others.isEmpty() && !recoveriesTried.contains(kinds.join(QLatin1Char('|')))) {
            recoveriesTried.insert(kinds.join(QLatin1Char('|')));
            QVERIFY2(runToEnd(save, folder, &output),
                     qPrintable(where + QStringLiteral(": the next save, with %1 left, failed: %2")
                                             .arg(others.join(QLatin1String(", ")), output)));
            const Files after = filesUnder(folder);
            for (const QString &name : judged)
                QVERIFY2(contentIn(after, name) == contentIn(newFiles, name),
                         qPrintable(where + QStringLiteral(": the next save did not write ") + name));
        }
        QDir(folder).removeRecursively();
    }
    QStringList crossed = callsCrossed.values();
    crossed.sort();
    qInfo().noquote() << killPoints << "kill points, before" << crossed.join(QLatin1String(", ")) << ";"
                      << pointsWithLeftovers << "left other files, such as" << leftoverExample << "; next save tried after"
                      << recoveriesTried.size() << "kinds of leftover";
    QVERIFY(killPoints > 0);
}

QTEST_GUILESS_MAIN(tst_CrashSave)
#include "tst_crashsave.moc"
