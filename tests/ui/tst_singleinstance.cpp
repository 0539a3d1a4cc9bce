// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ProgramProcess.h"
#include "TestWorld.h"

#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// The real program started more than once for the same user, each copy a
// process of its own with the test's settings folder and runtime folder.

namespace {

constexpr int kStartLimit = 30'000;   // ms for a copy to come up, generous under sanitizers
constexpr int kAnswerLimit = 10'000;  // what the program allows the running copy to answer

// A copy of the program for the given runtime folder, offscreen.
class Copy final
{
public:
    // `startupId`: what a launcher with startup notification gives the start.
    explicit Copy(const QString &runtimeFolder, const QString &startupId = {})
        : m_program(QStringLiteral(PROGRAM_FILE), environmentFor(runtimeFolder, startupId))
    {
    }

    bool waitFor(const QString &text, int limit = kStartLimit) { return m_program.waitFor(text, limit); }
    QString output() { return m_program.output(); }
    QProcess &process() { return m_program.process(); }

private:
    static QProcessEnvironment environmentFor(const QString &runtimeFolder, const QString &startupId)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (startupId.isEmpty())
            environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        else
            environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        return environment;
    }

    ProgramProcess m_program;
};

const QString kWatching = QStringLiteral("Watching the mailbox");
const QString kAsked = QStringLiteral("Another start asks for the settings window");
const QString kShowing = QStringLiteral("Showing the settings window");

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private:
    QString runtimeFolder() const { return m_runtime.path() + QStringLiteral("/run"); }

    // A later start must end with success, having handed its request over.
    void verifyHandedOver(Copy &running)
    {
        Copy second(runtimeFolder());
        QVERIFY2(second.process().waitForFinished(kAnswerLimit + kStartLimit), qPrintable(second.output()));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(running.waitFor(kShowing), qPrintable(running.output()));
        QVERIFY(running.output().contains(kAsked));
        QCOMPARE(running.process().state(), QProcess::Running);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        storeValues(storedForm(completeSettings())); // complete: a copy starts hidden
        QVERIFY(QDir().mkpath(runtimeFolder()));
        QVERIFY(QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void cleanup()
    {
        m_home.reset();
        QDir(runtimeFolder()).removeRecursively();
    }

    void secondStartShowsTheRunningCopysWindow()
    {
        Copy first(runtimeFolder());
        QVERIFY2(first.waitFor(kWatching), qPrintable(first.output()));
        QVERIFY(!first.output().contains(kShowing));
        verifyHandedOver(first);
    }

    // The running copy comes to the front with what the later start was
    // launched with, so that the desktop lets it take the focus.
    void secondStartHandsOverItsStartupId_data()
    {
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<QString>("told");
        QTest::newRow("launched with an id")
            << "launcher-42+quen-korvelle_TIME1234" << "with the activation token launcher-42+quen-korvelle_TIME1234";
        QTest::newRow("an id with spaces and quotes")
            << "a \"quoted\" id_TIME5" << "with the activation token a \"quoted\" id_TIME5";
        QTest::newRow("from a terminal, no id") << "" << "(no activation token)";
    }

    void secondStartHandsOverItsStartupId()
    {
        QFETCH(QString, startupId);
        QFETCH(QString, told);
        Copy first(runtimeFolder());
        QVERIFY2(first.waitFor(kWatching), qPrintable(first.output()));
        Copy second(runtimeFolder(), startupId);
        QVERIFY2(second.process().waitForFinished(kAnswerLimit + kStartLimit), qPrintable(second.output()));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(first.waitFor(kShowing), qPrintable(first.output()));
        QVERIFY2(first.output().contains(kAsked + QLatin1Char(' ') + told), qPrintable(first.output()));
    }

    void lockOfACrashedCopyDoesNotBlockTheNextStart()
    {
        QString lockPath;
        {
            Copy crashed(runtimeFolder());
            QVERIFY2(crashed.waitFor(kWatching), qPrintable(crashed.output()));
            crashed.process().kill();
            QVERIFY(crashed.process().waitForFinished(10'000));
        }
        const QStringList left = QDir(runtimeFolder()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY2(left.contains(QStringLiteral("quen-korvelle.lock")), qPrintable(left.join(u' ')));

        Copy next(runtimeFolder());
        QVERIFY2(next.waitFor(kWatching), qPrintable(next.output()));
        QCOMPARE(next.process().state(), QProcess::Running);
        QLockFile lock(runtimeFolder() + QStringLiteral("/quen-korvelle.lock"));
        qint64 holder = 0;
        QString host, app;
        QVERIFY(lock.getLockInfo(&holder, &host, &app));
        QCOMPARE(holder, next.process().processId());
        // And it is the copy a later start reaches.
        verifyHandedOver(next);
    }

    void copyThatDoesNotAnswerIsNotJoinedByASecond()
    {
        Copy stuck(runtimeFolder());
        QVERIFY2(stuck.waitFor(kWatching), qPrintable(stuck.output()));
        QCOMPARE(::kill(pid_t(stuck.process().processId()), SIGSTOP), 0);

        QElapsedTimer took;
        took.start();
        Copy second(runtimeFolder());
        QVERIFY(second.process().waitForFinished(kAnswerLimit + kStartLimit));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.process().exitCode() != 0, qPrintable(second.output()));
        QVERIFY2(second.output().contains(QStringLiteral("did not answer")), qPrintable(second.output()));
        QVERIFY(took.elapsed() >= kAnswerLimit);
    }

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<TestHome> m_home;
};

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
