// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "DialMarker.h"
#include "NetworkManagerLink.h"
#include "Seams.h"

#include <QDBusConnection>
#include <QString>

struct Timings;

// Dial-up over NetworkManager: the entry name names one of its connection
// profiles, which is activated before a check and deactivated after it.
// NetworkManager keeps the profile's user name and password and uses them
// itself when it activates the profile. A profile found up already is the
// user's own and left up, unless the marker in the settings folder says that
// this program brought up that very activation (in a run that ended before
// it hung up).
class NetworkManagerDialUp final : public DialUp
{
public:
    // `bus` is where NetworkManager is found; tests give a private bus.
    // `timings` must outlive the object.
    explicit NetworkManagerDialUp(const Timings &timings, const QDBusConnection &bus = QDBusConnection::systemBus());

    // DialUp
    qint32 enumConnections(QStringList &entries) override;
    QString dialConnection(const QString &entryName) override;
    void hangUp() override;

    // The result of the last dial or hang-up, in the codes of rasErrorText.
    qint32 lastApiResult() const { return m_lastApiResult; }

    // Looks up the entry; 0 when found, which sets dialUserName.
    qint32 getDialParams(const QString &entryName);
    // "Error ", the code, and the code's text.
    static QString rasErrorText(qint32 code);

    const QString &dialUserName() const { return m_entry.userName; }
    // The active connection the last dial brought up (or found up, brought
    // up by an earlier run), even a failed one; empty once hung up, and when
    // the profile was up already as the user's own.
    const QString &dialHandle() const { return m_dialHandle; }

private:
    qint32 lookUp(const QString &entryName, QDeadlineTimer deadline);
    // This activation of the entry's profile, found up, is the one the marker names.
    bool broughtUpByThisProgram(const QString &activeConnection, QDeadlineTimer deadline);

    const Timings &m_timings;
    NetworkManagerLink m_link;
    DialMarker m_marker;
    DialEntry m_entry;
    QString m_dialHandle;
    // The last dial found its profile up and brought nothing up.
    bool m_foundUp = false;
    qint32 m_lastApiResult = 0;
};
