// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Notice.h"

#include "Application.h"
#include "ModemResultCode.h"

#include <QMetaEnum>

namespace {

const QString kCheckNetwork = QStringLiteral("Please check Network Connection.");
const QString kCheckServer = QStringLiteral("Please check the mail server.");

QString modemResultText(const Notice &notice)
{
    const QString name = modemResultName(notice.code);
    QString meaning = modemResultMeaning(notice.code);
    QString text;
    if (name.isEmpty() || meaning.isEmpty()) {
        text = QStringLiteral("The modem answered the paging sequence with result code %1, so the page did not go out.")
                   .arg(notice.code);
    } else {
        meaning[0] = meaning.at(0).toUpper();
        text = meaning + QStringLiteral(" (") + name + QStringLiteral("), so the page did not go out.");
    }
    switch (notice.code) {
    case ModemResultCode::NoCarrier:
    case ModemResultCode::NoAnswer:
        text += QStringLiteral("\r\nIf this keeps happening, please check the telephone number in the paging "
                               "sequence.");
        break;
    case ModemResultCode::NoDialTone:
        text += QStringLiteral("\r\nPlease check that the telephone line is plugged into the modem.");
        break;
    case ModemResultCode::Error:
        text += QStringLiteral("\r\nPlease check the paging sequence on the Modem tab.");
        break;
    default:
        break;
    }
    if (notice.pageOwed)
        text += QStringLiteral("\r\nThe page will be tried again at the next check.");
    return text;
}

} // namespace

NoticeBox boxFor(const Notice &notice)
{
    const QString program = Application::programCaption();
    const QString &detail = notice.detail;
    switch (notice.kind) {
    case Notice::Kind::SettingsNotLoaded:
        // The store's box is given no title of its own.
        return {detail, QString(), BoxIcon::Stop, false};
    case Notice::Kind::SettingsNotSaved:
        // The user has just asked to save.
        return {detail, QString(), BoxIcon::Stop, true};
    case Notice::Kind::SettingsIncomplete:
        return {QStringLiteral("The Program Setting is not complete. Please check."), program, BoxIcon::Exclamation,
                true};
    case Notice::Kind::CheckNotConfigured:
        return {QStringLiteral("Program Setting not properly configured.\r\nPlease check and try again."), program,
                BoxIcon::Stop, false};
    case Notice::Kind::DialFailed:
        return {detail, program, BoxIcon::Exclamation, false};
    case Notice::Kind::CannotConnect:
        return {QStringLiteral("Unable to connect to ") + detail + QStringLiteral("\r\n") + kCheckNetwork, program,
                BoxIcon::Stop, false};
    case Notice::Kind::CertificateUntrusted:
        return {QStringLiteral("The certificate of ") + detail + QStringLiteral(" could not be trusted: ")
                    + notice.reason + QStringLiteral(".\r\n") + kCheckServer,
                program, BoxIcon::Stop, false};
    case Notice::Kind::CertificateChanged:
        return {QStringLiteral("The certificate of ") + detail
                    + QStringLiteral(" has changed since it was trusted, and the new one could not be trusted: ")
                    + notice.reason + QStringLiteral(".\r\n") + kCheckServer,
                program, BoxIcon::Stop, false};
    case Notice::Kind::CertificateNotStored:
        // The user has just asked to trust it.
        return {QStringLiteral("The certificate of ") + detail
                    + QStringLiteral(" is trusted until the program ends, but it could not be stored: ") + notice.reason
                    + QStringLiteral("."),
                program, BoxIcon::Exclamation, true};
    case Notice::Kind::StartTlsRefused:
        return {detail + QStringLiteral(" did not agree to secure the connection (STARTTLS).\r\n") + kCheckServer,
                program, BoxIcon::Stop, false};
    case Notice::Kind::LoginRefused:
        return {QStringLiteral("Login to ") + detail + QStringLiteral(" failed.\r\n")
                    + QStringLiteral("Please check UserID and Password."),
                program, BoxIcon::Stop, false};
    case Notice::Kind::NoAnswerInTime:
        return {QStringLiteral("No answer from ") + detail + QStringLiteral(" in time.\r\n") + kCheckNetwork, program,
                BoxIcon::Stop, false};
    case Notice::Kind::ConnectionLost:
        return {QStringLiteral("Connection to ") + detail + QStringLiteral(" was lost.\r\n") + kCheckNetwork, program,
                BoxIcon::Stop, false};
    case Notice::Kind::ReplyTooLarge:
        return {QStringLiteral("Reply from ") + detail + QStringLiteral(" was too large.\r\n") + kCheckServer, program,
                BoxIcon::Stop, false};
    case Notice::Kind::MailboxNotCounted:
        return {QStringLiteral("Unable to count the mail on ") + detail + QStringLiteral(".\r\n") + kCheckServer,
                program, BoxIcon::Stop, false};
    case Notice::Kind::ModemNoAnswer:
        // A modem that never answers is something the user has to fix.
        return {QStringLiteral("Modem failed to respond. Please check Modem Setting in your Window Control Panel."),
                program, BoxIcon::Stop, true};
    case Notice::Kind::ModemEvent:
        return {QStringLiteral("Modem Error - %1\r\nPlease check Modem setup in Control Panel.").arg(notice.code),
                program, BoxIcon::Stop, false};
    case Notice::Kind::ModemUnavailable:
        return {detail, program, BoxIcon::Stop, false};
    case Notice::Kind::ModemResult:
        return {modemResultText(notice), program, BoxIcon::Stop, false};
    case Notice::Kind::SystemBusy:
        // It answers the user's own double-click.
        return {QStringLiteral("System busy - Checking Mailbox.\r\nPlease try again later."), program,
                BoxIcon::Information, true};
    case Notice::Kind::TextPageFailed: {
        QString text = detail;
        if (!notice.reason.isEmpty())
            text += QStringLiteral("\r\nThe paging service said:\r\n") + notice.reason;
        if (notice.pageOwed)
            text += QStringLiteral("\r\nThe page will be tried again at the next check.");
        else if (notice.pageHeld)
            text += QStringLiteral("\r\nThe page is kept and tried again once the settings have been changed.");
        return {text, program, BoxIcon::Stop, false};
    }
    case Notice::Kind::PageGivenUp:
        return {QStringLiteral("The page owed since %1 was given up after %2 attempts; the last ended: %3.\r\n"
                               "Please check the modem, its line and the Paging Sequence.")
                    .arg(detail)
                    .arg(notice.code)
                    .arg(notice.reason),
                program, BoxIcon::Stop, false};
    case Notice::Kind::KeyringUnreadable:
        return {QStringLiteral("Unable to read the password for ") + detail + QStringLiteral(" from the keyring.\r\n")
                    + notice.reason,
                program, BoxIcon::Stop, false};
    }
    return {detail, program, BoxIcon::Stop, false};
}

QString kindName(Notice::Kind kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<Notice::Kind>().valueToKey(int(kind)));
}

void BoxReporter::report(const Notice &notice, bool messagesAllowed)
{
    const NoticeBox box = boxFor(notice);
    if (box.alwaysShown || messagesAllowed)
        m_boxes.notify(kindName(notice.kind), box.text, box.title, box.icon);
}

void BoxReporter::reportAndWait(const Notice &notice, bool messagesAllowed)
{
    const NoticeBox box = boxFor(notice);
    if (box.alwaysShown || messagesAllowed)
        m_boxes.show(box.text, box.title, box.icon);
}

std::optional<Notice> pageNotice(const PageOutcome &outcome)
{
    switch (outcome.result) {
    case PageOutcome::Result::Sent:
        return std::nullopt;
    case PageOutcome::Result::NoAnswer:
        return Notice{Notice::Kind::ModemNoAnswer, {}, 0};
    case PageOutcome::Result::PortEvent:
        return Notice{Notice::Kind::ModemEvent, {}, outcome.code};
    case PageOutcome::Result::Unavailable:
        return Notice{Notice::Kind::ModemUnavailable, outcome.description, outcome.code};
    case PageOutcome::Result::ModemResult:
        return Notice{Notice::Kind::ModemResult, {}, outcome.code};
    case PageOutcome::Result::TextFailed:
        return Notice{Notice::Kind::TextPageFailed, outcome.description, outcome.code,
                      outcome.serviceMessages.join(QStringLiteral("\r\n"))};
    }
    return std::nullopt;
}
