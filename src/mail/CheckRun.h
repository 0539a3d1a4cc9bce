// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CertificatePins.h"
#include "Heartbeat.h"
#include "PasswordSource.h"
#include "Seams.h"
#include "Settings.h"

#include <QObject>

#include <optional>

class CheckHistory;
class MailCheck;
class MessageBoxes;
class Reporter;
struct CheckResult;
struct ModemPort;

// What one check run does around the check cycle: the password read for it
// where the keyring keeps it, the question whether to trust a self-signed
// certificate and the check again after Yes, the record kept for Last
// Checks, and the alarm paged when checks keep failing. It owns the
// certificates trusted and the count of failures in a row; the cycle, the
// keyring and the user's answers are handed to it.
class CheckRun final : public QObject
{
    Q_OBJECT
public:
    // `questions` asks the user whether to trust a certificate (Yes, No, or
    // no answer at all); `reporter` tells the keyring's failure and a trusted
    // certificate that could not be stored.
    CheckRun(MailCheck &check, PasswordSource &passwords, MessageBoxes &questions, Reporter &reporter,
             CertificatePinStore &pinStore, CheckHistory &history, QObject *parent = nullptr);

    // Reads the certificates the user trusted (at start-up).
    void loadPins();
    const CertificatePins &pins() const { return m_pins; }

    // A check of its own (the timer's tick): a certificate nobody vouches
    // for is reported, not asked about. `settings` is a copy: the settings in
    // force may change while the check waits. `asking` allows the keyring's
    // prompt only with the user at the window.
    void timedCheck(ProgramSettingRecord settings, const ModemPort &modem, PasswordAsking asking);
    // Check My Mailbox Now: a self-signed certificate is asked about once the
    // check has ended (and hung up); on Yes it is trusted, stored, and the
    // mailbox checked again.
    void userCheck(ProgramSettingRecord settings, const ModemPort &modem, PasswordAsking asking);
    // The delivery policy's orders whose time has come between checks (a
    // repeat, an escalation, a summary), with the SIM PIN read as a check reads it.
    void duePages(ProgramSettingRecord settings, const ModemPort &modem, PasswordAsking asking);

Q_SIGNALS:
    // Check My Mailbox Now checks (true), or has ended or waits for the
    // user's answer (false): the settings window rests meanwhile.
    void userCheckRunning(bool running);

private:
    // The settings with the password to log on with, read from the keyring
    // when it lives there. None when the keyring cannot give it: that check
    // has then failed, been told and counted.
    std::optional<ProgramSettingRecord> withPassword(ProgramSettingRecord settings, const ModemPort &modem,
                                                     PasswordAsking asking);
    // Reads the SIM PIN from the keyring where it lives there and a text
    // message is to be sent; the TAP service's password the same way for a
    // TAP page.
    void withSimPin(ProgramSettingRecord &settings, PasswordAsking asking);
    // True on Yes: the certificate is trusted from now on and stored.
    bool trustCertificate(const CertificateOffer &offer, const ProgramSettingRecord &settings);
    // Keeps the record of a check for Last Checks; `byUser`: Check My Mailbox Now.
    void recordCheck(CheckResult &result, bool byUser);
    // Records a check, counts it towards the alarm and pages the alarm when
    // it is due.
    void checkEnded(const ProgramSettingRecord &settings, const ModemPort &modem, CheckResult result, bool byUser);

    MailCheck &m_check;
    PasswordSource &m_passwords;
    MessageBoxes &m_questions;
    Reporter &m_reporter;
    CertificatePinStore &m_pinStore;
    CheckHistory &m_history;
    CertificatePins m_pins;
    Heartbeat m_heartbeat;
};

// The alarm page on the channel pages go out on: the alarm sequence dialled
// for a numeric pager, a text saying what failed to the mobile number or the
// pager ID. The SIM PIN must have been read already where it lives in the keyring.
PageRequest alarmRequest(const ProgramSettingRecord &settings, const ModemPort &modem, const Heartbeat::Alarm &alarm);

// The names the SIM PIN and the TAP service's password are kept under in the keyring.
QString simPinAccount();
QString tapPasswordAccount();

// A secret of the page channel kept in the keyring as the mail password is:
// its field of the settings, the field that says it lives in the keyring,
// its keyring account and its name for the log.
struct PageSecret
{
    QString ProgramSettingRecord::*value;
    bool ProgramSettingRecord::*inKeyring;
    QString account;
    QString words;

    // It lives in the keyring and has not been read from there yet.
    bool unread(const ProgramSettingRecord &settings) const
    {
        return settings.*inKeyring && (settings.*value).isEmpty();
    }
};
const PageSecret &simPinSecret();
const PageSecret &tapPasswordSecret();
