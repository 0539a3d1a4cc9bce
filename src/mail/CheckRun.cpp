// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckRun.h"

#include "CheckHistory.h"
#include "MailCheck.h"
#include "MessageBoxes.h"
#include "Notice.h"
#include "TrustQuestion.h"

#include <QLoggingCategory>

// The program's own category: users filter their journals by it for the
// alarm and the certificates they trusted, as they did before these lines
// were logged from here.
Q_LOGGING_CATEGORY(lcRun, "korvelle.program")

CheckRun::CheckRun(MailCheck &check, PasswordSource &passwords, MessageBoxes &questions, Reporter &reporter,
                   CertificatePinStore &pinStore, CheckHistory &history, QObject *parent)
    : QObject(parent), m_check(check), m_passwords(passwords), m_questions(questions), m_reporter(reporter),
      m_pinStore(pinStore), m_history(history)
{
}

void CheckRun::loadPins()
{
    m_pins = m_pinStore.load();
}

void CheckRun::timedCheck(ProgramSettingRecord settings, const ModemPort &modem, PasswordAsking asking)
{
    const std::optional<ProgramSettingRecord> ready = withPassword(std::move(settings), modem, asking);
    if (!ready)
        return;
    const CheckResult result = m_check.checkMailbox(*ready, modem, CertificateTrust{m_pins, false});
    checkEnded(*ready, modem, result, false);
}

void CheckRun::userCheck(ProgramSettingRecord settings, const ModemPort &modem, PasswordAsking asking)
{
    Q_EMIT userCheckRunning(true);
    const std::optional<ProgramSettingRecord> ready = withPassword(std::move(settings), modem, asking);
    if (!ready) {
        Q_EMIT userCheckRunning(false);
        return;
    }
    CheckResult result = m_check.checkMailbox(*ready, modem, CertificateTrust{m_pins, true});
    Q_EMIT userCheckRunning(false);
    // A certificate the user is asked about counts by the answer: not
    // trusted, the check has failed; trusted, the check again counts.
    if (!result.certificateOffer || !trustCertificate(*result.certificateOffer, *ready)) {
        checkEnded(*ready, modem, result, true);
        return;
    }
    recordCheck(result, true);
    // Once more, now trusting it; a second refusal is reported, not asked.
    Q_EMIT userCheckRunning(true);
    const CheckResult again = m_check.checkMailbox(*ready, modem, CertificateTrust{m_pins, false});
    Q_EMIT userCheckRunning(false);
    checkEnded(*ready, modem, again, true);
}

void CheckRun::duePages(ProgramSettingRecord settings, const ModemPort &modem, PasswordAsking asking)
{
    if (m_check.isBusy())
        return;
    withSimPin(settings, asking);
    m_history.addToNewest(m_check.sendDue(settings, modem));
}

std::optional<ProgramSettingRecord> CheckRun::withPassword(ProgramSettingRecord settings, const ModemPort &modem,
                                                           PasswordAsking asking)
{
    // A check that will not start (incomplete, or one under way) needs no password.
    if (!settings.isComplete() || m_check.isBusy())
        return settings;
    withSimPin(settings, asking);
    if (!settings.passwordFromKeyring())
        return settings;
    const QString account = m_passwords.accountFor(settings.EmailUserID, settings.EmailHost);
    const PasswordRead read = m_passwords.read(account, asking);
    if (read.password) {
        settings.EmailPassword = *read.password;
        return settings;
    }
    const CheckResult ended = m_check.failedBeforeStart(
        settings,
        QStringLiteral("the password for %1 could not be read from the keyring: %2").arg(account, read.summary));
    m_reporter.report({Notice::Kind::KeyringUnreadable, account, 0, read.reason}, settings.messagesAllowed());
    checkEnded(settings, modem, ended, asking == PasswordAsking::Allowed);
    return std::nullopt;
}

void CheckRun::withSimPin(ProgramSettingRecord &settings, PasswordAsking asking)
{
    const PageChannel channel = settings.pageChannel();
    const PageSecret *secret = channel == PageChannel::Sms ? &simPinSecret()
        : channel == PageChannel::Tap                      ? &tapPasswordSecret()
                                                           : nullptr;
    if (!secret || !secret->unread(settings))
        return;
    const PasswordRead read = m_passwords.read(secret->account, asking);
    if (read.password) {
        settings.*secret->value = *read.password;
        return;
    }
    // The mail is still read; a page that needs the secret fails and stays
    // owed: the keyring may open later.
    qCWarning(lcRun).noquote() << "The " + secret->words + " could not be read from the keyring:" << read.summary;
}

PageRequest alarmRequest(const ProgramSettingRecord &settings, const ModemPort &modem, const Heartbeat::Alarm &alarm)
{
    PageRequest request = pageRequestFor(settings, modem, alarmText(alarm));
    // A numeric pager shows digits only: the alarm sequence's own alert
    // message tells it from a page for mail. A text channel says it in words
    // to the number or pager ID pages go to; a GSM modem would take a dial
    // for a voice call.
    if (request.channel == PageChannel::Numeric)
        request.sequence = settings.AlarmSequence;
    return request;
}

QString simPinAccount()
{
    // No mail account is named without an "@".
    return QStringLiteral("SIM PIN");
}

QString tapPasswordAccount()
{
    return QStringLiteral("TAP password");
}

const PageSecret &simPinSecret()
{
    static const PageSecret secret{&ProgramSettingRecord::SimPin, &ProgramSettingRecord::SimPinInKeyring,
                                   simPinAccount(), QStringLiteral("SIM PIN")};
    return secret;
}

const PageSecret &tapPasswordSecret()
{
    static const PageSecret secret{&ProgramSettingRecord::TapPassword, &ProgramSettingRecord::TapPasswordInKeyring,
                                   tapPasswordAccount(), QStringLiteral("TAP service's password")};
    return secret;
}

bool CheckRun::trustCertificate(const CertificateOffer &offer, const ProgramSettingRecord &settings)
{
    const NoticeBox question = trustQuestion(offer);
    // Asked whatever NoMessages holds: it answers the user's own button. A
    // box left unanswered (the program ended) trusts nothing.
    const BoxAnswer answer = m_questions.show(question.text, question.title, question.icon, BoxButtons::YesNo);
    const QString fingerprint = fingerprintText(offer.sha256);
    if (answer != BoxAnswer::Yes) {
        qCInfo(lcRun).noquote() << "The certificate of" << offer.host << "port" << offer.port << "(SHA-256"
                                << fingerprint + ") was not trusted";
        return false;
    }
    m_pins.trust(offer.host, offer.port, offer.sha256);
    qCInfo(lcRun).noquote() << "Trusting the certificate of" << offer.host << "port" << offer.port << "(SHA-256"
                            << fingerprint + ")";
    if (const QString error = m_pinStore.save(m_pins); !error.isEmpty())
        m_reporter.report({Notice::Kind::CertificateNotStored, offer.host, 0, error}, settings.messagesAllowed());
    return true;
}

void CheckRun::recordCheck(CheckResult &result, bool byUser)
{
    if (!result.record)
        return;
    result.record->byUser = byUser;
    m_history.add(*result.record);
}

void CheckRun::checkEnded(const ProgramSettingRecord &settings, const ModemPort &modem, CheckResult result,
                          bool byUser)
{
    recordCheck(result, byUser);
    if (result.reach == CheckResult::Reach::NotStarted)
        return;
    // A page that did not go out counts as a failure too: the user hears nothing either way.
    const std::optional<Heartbeat::Alarm> alarm =
        m_heartbeat.checkEnded(result.failure.isEmpty(), result.failure, settings.alarmAfter());
    if (!alarm)
        return;
    // The same way to the modem as any page: marked busy, its failure told
    // as a page's failure is. One that fails is due again at the next failure.
    // It is a page of its own, never the page owed: a page held or owed does
    // not keep it back, and it neither joins nor settles that page.
    const PageOutcome outcome = m_check.sendPage(alarmRequest(settings, modem, *alarm), settings.messagesAllowed());
    if (outcome.sent()) {
        m_heartbeat.alarmSent();
        return;
    }
    qCWarning(lcRun).noquote() << QStringLiteral("The alarm page after %1 failed %2 did not go out: %3")
                                      .arg(alarm->failures)
                                      .arg(alarm->failures == 1 ? QLatin1String("check") : QLatin1String("checks"))
                                      .arg(outcome.summary());
}
