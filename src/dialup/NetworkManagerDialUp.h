#pragma once

#include "NetworkManagerLink.h"
#include "Seams.h"

#include <QDBusConnection>
#include <QString>

struct SharedValues;

// Dial-up over NetworkManager: `Connection` names one of its connection
// profiles, which is activated before a check and deactivated after it.
// NetworkManager keeps the profile's user name and password and uses them
// itself when it activates the profile.
class NetworkManagerDialUp final : public DialUp
{
public:
    // `bus` is where NetworkManager is found; tests give a private bus.
    explicit NetworkManagerDialUp(SharedValues &shared, const QDBusConnection &bus = QDBusConnection::systemBus());

    // DialUp
    qint32 EnumConnections(QStringList &entries) override;
    QString DialConnection() override;
    void HangUp() override;

    // Looks up the entry; 0 when found, which sets DialUserName.
    qint32 GetDialParams(const QString &entryName);
    // "Error ", the code, and the code's text.
    static QString RasErrorText(qint32 code);

    const QString &DialUserName() const { return m_entry.userName; }
    // The active connection of the last dial; empty once hung up.
    const QString &DialHandle() const { return m_dialHandle; }

private:
    qint32 lookUp(const QString &entryName, QDeadlineTimer deadline);

    SharedValues &m_shared;
    NetworkManagerLink m_link;
    DialEntry m_entry;
    QString m_dialHandle;
};
