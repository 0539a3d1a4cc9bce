// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The settings' numbers read from their texts as a hand-edited file can hold
// them: the interval, the modem port, the unattended switch, the mail server
// with its port, a [Ports] device.
//
// Input: the text (UTF-8, else Latin-1).

#include "FuzzSupport.h"
#include "NumericText.h"
#include "Settings.h"
#include "TextCodec.h"

#include <cmath>
#include <limits>

namespace {

// Whether the text spells a number other than zero at its start (after
// blanks, an optional sign) that a double can hold, by the digits themselves.
// Beyond a double's range a number reads as 0 on purpose.
bool spellsNonZero(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    qsizetype digits = 0;
    while (i + digits < text.size() && text.at(i + digits) >= QLatin1Char('0') && text.at(i + digits) <= QLatin1Char('9'))
        ++digits;
    return digits > 0 && digits < 300;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = utf8OrLatin1(fuzz::bytes(data, size));
    const QString why = QStringLiteral("text \"%1\"").arg(fuzz::shown(text.left(200)));

    const double value = numericValue(text);
    FUZZ_CHECK(!std::isnan(value), why);
    // Whole digits before any point: a text that starts with a number other
    // than zero does not read as zero.
    if (spellsNonZero(text))
        FUZZ_CHECK(value != 0.0, why + QStringLiteral(" reads as 0"));

    for (const auto &[lowest, highest] : {std::pair<qint64, qint64>{0, std::numeric_limits<qint32>::max()},
                                          {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()},
                                          {1, 9}}) {
        const qint64 rounded = roundedValue(text, lowest, highest);
        FUZZ_CHECK(rounded >= lowest && rounded <= highest, why);
        const double nearest = std::nearbyint(value);
        if (nearest > double(lowest) && nearest < double(highest))
            FUZZ_CHECK(double(rounded) == nearest, why);
    }

    ProgramSettingRecord record = ProgramSettingRecord::defaults();
    record.Interval = text;
    record.COMPort = text;
    record.NoMessages = text;
    record.Security = text;
    const double minutes = record.intervalMinutes();
    FUZZ_CHECK(!std::isnan(minutes) && minutes <= std::numeric_limits<qint16>::max(), why);
    const qint64 port = record.portNumber();
    FUZZ_CHECK(port >= std::numeric_limits<qint16>::min() && port <= std::numeric_limits<qint16>::max(), why);
    FUZZ_CHECK(record.unattendedChecked() == (value == 1.0), why);
    FUZZ_CHECK(record.messagesAllowed() == (text == QLatin1String("0")), why);
    (void)record.security();
    (void)record.senderMode();

    const MailServerAddress server = parseMailServer(text);
    if (server.valid) {
        FUZZ_CHECK(!server.host.isEmpty(), why + QStringLiteral(": valid without a host"));
        if (server.port != 0 && !server.host.contains(QLatin1Char(':'))) {
            const MailServerAddress again =
                parseMailServer(server.host + QLatin1Char(':') + QString::number(server.port));
            FUZZ_CHECK(again.valid && again.host == server.host && again.port == server.port,
                       why + QStringLiteral(": host and port do not read back"));
        }
    }

    ModemPorts ports;
    const qint64 number = qint64(size % 12) - 1;
    ports.configure(number, text);
    const ModemPort modem = ports.port(number);
    FUZZ_CHECK(modem.number == number, why);
    if (number >= 1)
        FUZZ_CHECK(modem.device.startsWith(QLatin1Char('/')), why + QStringLiteral(": device ") + modem.device);
    else
        FUZZ_CHECK(modem.device.isEmpty(), why);
    return 0;
}
