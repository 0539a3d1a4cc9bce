#pragma once

#include <QString>

// The device that the modem port number names: COM{n} from the group [Ports]
// of the settings file when it holds one, otherwise /dev/ttyS{n-1}. A name
// without a leading slash is taken under /dev. Numbers below 1 name no device
// and give an empty text.
QString modemDevice(qint64 portNumber);
