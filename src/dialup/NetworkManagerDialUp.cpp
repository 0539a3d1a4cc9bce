// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NetworkManagerDialUp.h"

#include "DialLog.h"
#include "DialResults.h"
#include "Timings.h"

#include <QHash>

NetworkManagerDialUp::NetworkManagerDialUp(const Timings &timings, const QDBusConnection &bus)
    : m_timings(timings), m_link(bus, timings)
{
}

qint32 NetworkManagerDialUp::enumConnections(QStringList &entries)
{
    return m_link.entryNames(entries);
}

qint32 NetworkManagerDialUp::getDialParams(const QString &entryName)
{
    return lookUp(entryName, QDeadlineTimer(m_timings.busReply));
}

qint32 NetworkManagerDialUp::lookUp(const QString &entryName, QDeadlineTimer deadline)
{
    m_entry = {};
    DialEntry entry;
    const qint32 result = m_link.findEntry(entryName, entry, deadline);
    if (result == DialResult::Success)
        m_entry = entry;
    return result;
}

QString NetworkManagerDialUp::dialConnection(const QString &entryName)
{
    // The thread is held for the whole dial, lookup included, so one limit
    // covers both.
    const QDeadlineTimer deadline(m_timings.dialActivation, Qt::PreciseTimer);
    m_foundUp = false;
    if (lookUp(entryName, std::min(deadline, QDeadlineTimer(m_timings.busReply))) != DialResult::Success)
        return QStringLiteral("Unable to retrieve Dialup Connection setting.");

    m_dialHandle.clear();
    // The list holds every profile, so the chosen one may be the connection
    // the machine runs on (wired, Wi-Fi): activating it again would restart
    // it, and the hang-up would take the machine offline after every check.
    const QString alreadyUp =
        m_link.activatedConnectionOf(m_entry.path, std::min(deadline, QDeadlineTimer(m_timings.busReply)));
    if (!alreadyUp.isEmpty()) {
        m_lastApiResult = DialResult::Success;
        if (broughtUpByThisProgram(alreadyUp, std::min(deadline, QDeadlineTimer(m_timings.busReply)))) {
            qCInfo(lcDialUp) << entryName
                             << "is still up from an earlier run that did not hang up: it is used and taken down "
                                "after the check";
            m_dialHandle = alreadyUp;
            return {};
        }
        qCInfo(lcDialUp) << entryName << "is already up: it is used as it is and left up after the check";
        m_foundUp = true;
        return {};
    }

    // Which NetworkManager hands out the path is read before it does.
    DialledActivation dialled{m_entry.name, m_entry.uuid, {},
                              m_link.serviceOwner(std::min(deadline, QDeadlineTimer(m_timings.busReply))),
                              currentBootId()};
    qCInfo(lcDialUp) << "Dialling" << entryName;
    const DialOutcome outcome = m_link.activate(m_entry, deadline);
    m_dialHandle = outcome.handle;
    m_lastApiResult = outcome.result;
    if (!m_dialHandle.isEmpty()) {
        dialled.activeConnection = m_dialHandle;
        m_marker.write(dialled);
    }
    if (outcome.result == DialResult::Success) {
        qCInfo(lcDialUp) << entryName << "is up";
        return {};
    }
    if (outcome.errorName.isEmpty()) {
        qCInfo(lcDialUp) << "Dialling" << entryName << "failed with" << outcome.result;
        return rasErrorText(outcome.result);
    }
    // Refused outright (PolicyKit, most likely): the code alone would not say
    // why, nor what the user can do about it.
    const QString reason = QStringLiteral("NetworkManager refused to bring up \"%1\": %2 (%3)")
                               .arg(entryName, outcome.errorMessage, outcome.errorName);
    qCInfo(lcDialUp).noquote().nospace() << "Dialling failed with " << outcome.result << ": " << reason;
    return rasErrorText(outcome.result) + QStringLiteral("\r\n") + reason;
}

bool NetworkManagerDialUp::broughtUpByThisProgram(const QString &activeConnection, QDeadlineTimer deadline)
{
    const std::optional<DialledActivation> marked = m_marker.read();
    if (!marked)
        return false;
    const DialledActivation found{m_entry.name, m_entry.uuid, activeConnection, m_link.serviceOwner(deadline),
                                  currentBootId()};
    return marked->sameAs(found);
}

void NetworkManagerDialUp::hangUp()
{
    // Only what the dial brought up goes down.
    m_lastApiResult = m_foundUp ? DialResult::Success : m_link.deactivate(m_dialHandle);
    // Down, or no longer there: nothing of this program's is left up. After
    // any other failure it may still be, and the next check takes it down.
    if (!m_foundUp && !m_dialHandle.isEmpty()
        && (m_lastApiResult == DialResult::Success || m_lastApiResult == DialResult::InvalidHandle))
        m_marker.remove();
    m_foundUp = false;
    // NetworkManager hands out the paths of active connections again (after
    // it restarts, for one), so a handle once hung up could name someone
    // else's connection by the next hang-up.
    m_dialHandle.clear();
}

QString NetworkManagerDialUp::rasErrorText(qint32 code)
{
    static const QHash<qint32, QString> texts = {
        {601, QStringLiteral(": Invalid Port Handle")},
        {602, QStringLiteral(": Port Already Open")},
        {606, QStringLiteral(": Port Not Connected")},
        {615, QStringLiteral(": Port Not Found")},
        {621, QStringLiteral(": Cannot Open Phonebook")},
        {622, QStringLiteral(": Cannot Load Phonebook")},
        {623, QStringLiteral(": Cannot Find Phonebook Entry")},
        {625, QStringLiteral(": Corrupt Phonebook")},
        {629, QStringLiteral(": Remote Disconnection")},
        {630, QStringLiteral(": Modem not responding")},
        {633, QStringLiteral(": Port Not Available")},
        {636, QStringLiteral(": Wrong Device Attached")},
        {638, QStringLiteral(": Request Timeout")},
        {646, QStringLiteral(": Restricted Logon Hours")},
        {647, QStringLiteral(": Acct Disabled")},
        {648, QStringLiteral(": Password Expired")},
        {649, QStringLiteral(": No Dialin Permission")},
        {660, QStringLiteral(": No Response")},
        {665, QStringLiteral(": Port Not Configured")},
        {666, QStringLiteral(": Device Not Ready")},
        {676, QStringLiteral(": Line Busy")},
        {677, QStringLiteral(": Voice Answer")},
        {678, QStringLiteral(": No Answer")},
        {679, QStringLiteral(": No Carrier")},
        {680, QStringLiteral(": No Dialtone")},
        {691, QStringLiteral(": Authentication Failure")},
        // Spelt so on purpose: the text users have always seen.
        {708, QStringLiteral(": Acctount Expired")},
        {739, QStringLiteral(": Cannot Use Logon Credentials")},
        {743, QStringLiteral(": Remote Requires Encryption")},
    };
    return QStringLiteral("Error ") + QString::number(code)
           + texts.value(code, QStringLiteral(": Unable To Connect"));
}
