// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The check run around the real check cycle: the password from a scripted
// keyring (found, locked, none running) for a timed check and for Check My
// Mailbox Now, and the user's answer to a self-signed certificate (Yes, No,
// no answer) against a real Dovecot. What the user sees, what the log says,
// what Last Checks keeps, what is stored and when the alarm goes out.

#include "CertificatePins.h"
#include "CheckHistory.h"
#include "CheckRun.h"
#include "CheckWorld.h"
#include "DovecotServer.h"
#include "LogLines.h"
#include "Notice.h"
#include "ScriptedPop3Server.h"
#include "SettingsStore.h"
#include "TestCertificates.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QtTest>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");
const QString kAlarmSequence = QStringLiteral("ATDT5551234,,,,*999**,");
const ModemPort kModem{1, QStringLiteral("/dev/ttyS0")};

// The keyring as the test scripts it: what it answers, and what it was asked.
class ScriptedPasswords final : public PasswordSource
{
public:
    QString accountFor(const QString &user, const QString &host) const override
    {
        return user + QLatin1Char('@') + host;
    }
    PasswordRead read(const QString &account, PasswordAsking asking) override
    {
        asked.append({account, asking});
        return answer;
    }

    PasswordRead answer;
    QList<std::pair<QString, PasswordAsking>> asked;
};

// The check run over the real cycle, with the alarm after one failed check.
struct World : CheckWorld
{
    World()
    {
        settings.PasswordInKeyring = true;
        settings.EmailPassword.clear();
        settings.AlarmAfter = QStringLiteral("1");
        settings.AlarmSequence = kAlarmSequence;
        QObject::connect(&run, &CheckRun::userCheckRunning, [this](bool running) { windowRests.append(running); });
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const RecordingMessageBoxes::Box &box : boxes.boxes)
            texts.append(box.text);
        return texts;
    }

    ScriptedPasswords passwords;
    CertificatePinStore pinStore;
    CheckHistory history;
    CheckRun run{check, passwords, boxes, reporter, pinStore, history};
    QList<bool> windowRests; // userCheckRunning, in order
};

PasswordRead found(const QString &password)
{
    return {password, {}, {}};
}

PasswordRead notFound(const QString &summary, const QString &reason)
{
    return {std::nullopt, summary, reason};
}

QString fingerprintOf(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

} // namespace

Q_DECLARE_METATYPE(PasswordRead)

class tst_CheckRun final : public QObject
{
    Q_OBJECT

private:
    TestCertificates m_certificates;
    std::unique_ptr<DovecotServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error));
        m_server = std::make_unique<DovecotServer>(m_certificates, QStringLiteral("selfsigned"));
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    }

    void init() { m_server->clearRecord(); }

    void password_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<QString>("noMessages");
        QTest::addColumn<PasswordRead>("read");
        const PasswordRead locked = notFound(QStringLiteral("locked (not asking)"),
                                             QStringLiteral("The keyring is locked. Unlock it and the next check "
                                                            "will try again."));
        const PasswordRead none = notFound(QStringLiteral("no keyring (not provided)"),
                                           QStringLiteral("No keyring service is running."));
        QTest::newRow("timed, found") << false << "0" << found(QStringLiteral("k3y pass"));
        QTest::newRow("timed, locked") << false << "0" << locked;
        QTest::newRow("timed, locked, unattended") << false << "1" << locked;
        QTest::newRow("Check My Mailbox Now, found") << true << "0" << found(QStringLiteral("k3y pass"));
        QTest::newRow("Check My Mailbox Now, no keyring") << true << "0" << none;
    }

    // The keyring is asked only for a password the file does not hold, may
    // prompt only with the user at the window, and a password it cannot give
    // fails the check as any failure does: one outcome line, one record, its
    // box where messages are allowed, and the alarm.
    void password()
    {
        QFETCH(const bool, byUser);
        QFETCH(const QString, noMessages);
        QFETCH(const PasswordRead, read);
        ScriptedPop3Server server;
        server.setPassword("k3y pass");
        World w;
        w.settings.NoMessages = noMessages;
        w.check.setPort(server.port());
        w.passwords.answer = read;
        // The alarm's modem is gone.
        w.pager.outcome = {PageOutcome::Result::Unavailable, 0, QStringLiteral("The modem port is gone.")};
        LogLines log("korvelle");

        const PasswordAsking asking = byUser ? PasswordAsking::Allowed : PasswordAsking::Never;
        if (byUser)
            w.run.userCheck(w.settings, kModem, asking);
        else
            w.run.timedCheck(w.settings, kModem, asking);

        QCOMPARE(w.passwords.asked, (QList<std::pair<QString, PasswordAsking>>{{"joe@127.0.0.1", asking}}));
        QCOMPARE(w.windowRests, byUser ? (QList<bool>{true, false}) : QList<bool>());
        QCOMPARE(w.history.checks().size(), size_t(1));
        const CheckRecord &record = w.history.checks().front();
        QCOMPARE(record.byUser, byUser);
        QCOMPARE(record.host, QStringLiteral("127.0.0.1"));
        if (read.password) {
            QCOMPARE(server.commands(), (QList<QByteArray>{"USER joe", "PASS k3y pass", "STAT", "QUIT"}));
            QVERIFY(!record.failed);
            QCOMPARE(w.boxTexts(), QStringList());
            QCOMPARE(w.pager.pages, 0);
            return;
        }
        QCOMPARE(server.connectionsBeforeProbe(), 0);
        const QString outcome = QStringLiteral("Mail check of 127.0.0.1 failed: the password for joe@127.0.0.1 could "
                                               "not be read from the keyring: %1; no page")
                                    .arg(read.summary);
        QVERIFY(record.failed);
        QCOMPARE(record.outcome, outcome);
        // The outcome line, then the alarm that could not go out.
        QCOMPARE(w.pager.sequences, QStringList{kAlarmSequence});
        const QString alarm = QStringLiteral("The alarm page after 1 failed check did not go out: The modem port is gone.");
        QCOMPARE(log.lines.filter(QStringLiteral("Mail check of")), QStringList{outcome});
        QCOMPARE(log.lines.filter(QStringLiteral("alarm page")), QStringList{alarm});
        QVERIFY(log.lines.indexOf(outcome) < log.lines.indexOf(alarm));
        if (noMessages == QLatin1String("0")) {
            QCOMPARE(w.boxTexts(), (QStringList{QStringLiteral("Unable to read the password for joe@127.0.0.1 from "
                                                               "the keyring.\r\n")
                                                    + read.reason,
                                                QStringLiteral("The modem port is gone.")}));
            QCOMPARE(w.boxes.boxes[0].title, kTitle);
            QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Stop);
        } else {
            QCOMPARE(w.boxTexts(), QStringList());
        }
    }

    void certificate_data()
    {
        QTest::addColumn<BoxAnswer>("answer");
        QTest::newRow("Yes") << BoxAnswer::Yes;
        QTest::newRow("No") << BoxAnswer::No;
        QTest::newRow("no answer (the program ended)") << BoxAnswer::None;
    }

    // Check My Mailbox Now meets a self-signed certificate: the question
    // comes once the check has ended, the window usable; Yes trusts and
    // stores it and checks again with the same password, anything else
    // trusts nothing and the check counts as failed.
    void certificate()
    {
        QFETCH(const BoxAnswer, answer);
        World w;
        w.settings.EmailHost = m_server->host();
        w.settings.EmailUserID = m_server->user();
        w.settings.Security = QStringLiteral("SSL/TLS");
        w.check.setPort(m_server->tlsPort());
        w.passwords.answer = found(m_server->password());
        w.boxes.answers = {answer};
        QList<bool> restingWhenAsked;
        w.boxes.onShow = [&w, &restingWhenAsked](const RecordingMessageBoxes::Box &) {
            restingWhenAsked.append(w.windowRests.last());
        };
        LogLines log("korvelle.program");

        w.run.userCheck(w.settings, kModem, PasswordAsking::Allowed);

        const QSslCertificate certificate = m_certificates.certificate(QStringLiteral("selfsigned"));
        const QString fingerprint = fingerprintOf(certificate);
        QCOMPARE(w.boxes.boxes.size(), 1);
        const RecordingMessageBoxes::Box &question = w.boxes.boxes[0];
        QCOMPARE(question.buttons, BoxButtons::YesNo);
        QCOMPARE(question.icon, BoxIcon::Question);
        QCOMPARE(question.title, kTitle);
        QVERIFY2(question.text.contains(QStringLiteral("SHA-256 fingerprint:\r\n") + fingerprint),
                 qPrintable(question.text));
        QCOMPARE(restingWhenAsked, QList<bool>{false});
        // The keyring is read once; the check after Yes logs on with that password.
        QCOMPARE(w.passwords.asked.size(), 1);

        const QString server = QStringLiteral("127.0.0.1 port %1 (SHA-256 %2").arg(m_server->tlsPort()).arg(fingerprint);
        const std::deque<CheckRecord> &checks = w.history.checks();
        QVERIFY(checks.back().failed);
        QVERIFY2(checks.back().outcome.endsWith(QLatin1String("; the user is asked whether to trust it; no page")),
                 qPrintable(checks.back().outcome));
        for (const CheckRecord &record : checks)
            QVERIFY(record.byUser);
        if (answer == BoxAnswer::Yes) {
            QCOMPARE(w.windowRests, (QList<bool>{true, false, true, false}));
            QCOMPARE(log.lines, QStringList{QStringLiteral("Trusting the certificate of ") + server + u')'});
            QCOMPARE(w.run.pins().pin(m_server->host(), m_server->tlsPort()),
                     certificate.digest(QCryptographicHash::Sha256));
            QCOMPARE(CertificatePinStore().load(), w.run.pins());
            QCOMPARE(m_server->logonCount(), 1);
            QCOMPARE(checks.size(), size_t(2));
            QVERIFY(!checks.front().failed);
            // Asked and trusted, the check counts once: by the check after Yes.
            QCOMPARE(w.pager.pages, 0);
            return;
        }
        QCOMPARE(w.windowRests, (QList<bool>{true, false}));
        QCOMPARE(log.lines, QStringList{QStringLiteral("The certificate of ") + server + ") was not trusted"});
        QVERIFY(w.run.pins().isEmpty());
        QVERIFY(!QFileInfo::exists(w.pinStore.path()));
        QCOMPARE(m_server->logonCount(), 0);
        QCOMPARE(checks.size(), size_t(1));
        QCOMPARE(w.pager.sequences, QStringList{kAlarmSequence});
    }
};

QTEST_MAIN(tst_CheckRun)
#include "tst_checkrun.moc"
