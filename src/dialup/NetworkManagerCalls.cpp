#include "NetworkManagerCalls.h"

#include "NetworkManagerNames.h"

#include <QDBusObjectPath>

using namespace NetworkManagerNames;

QDBusMessage NetworkManagerCalls::deactivateConnection(const QString &activeConnection)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                          QStringLiteral("DeactivateConnection"));
    message << QVariant::fromValue(QDBusObjectPath(activeConnection));
    return message;
}
