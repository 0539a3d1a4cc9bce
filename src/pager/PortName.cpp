/*
 * Turns a one-based port number into a device path, with a non-blank settings entry going before
 * the computed name.
 */
#include "PortName.h"

#include "SettingsStore.h"

QString modemDevice(qint64 portNumber)
{
    if (portNumber < 1)
        return {};
    const QString configured =
        SettingsStore::readValue(QLatin1String("Ports/COM") + QString::number(portNumber)).trimmed();
    if (!configured.isEmpty())
        return configured.startsWith(QLatin1Char('/')) ? configured : QLatin1String("/dev/") + configured;
    // COM1 gives /dev/ttyS0.
    return QLatin1String("/dev/ttyS") + QString::number(portNumber - 1);
}
