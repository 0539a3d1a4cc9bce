// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// NetworkManager's reasons for a failed activation (numbers from the system
// bus, any 32-bit value) as the dial-up result and the text the user sees.
//
// Input: byte 0 says whether a device reason came; then the device reason and
// the active connection's reason, four bytes each (missing bytes read as 0).

#include "DialResults.h"
#include "FuzzSupport.h"
#include "NetworkManagerDialUp.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quint8 raw[9] = {};
    std::memcpy(raw, data, std::min(size, sizeof raw));
    quint32 device = 0;
    quint32 active = 0;
    std::memcpy(&device, raw + 1, 4);
    std::memcpy(&active, raw + 5, 4);
    const std::optional<quint32> deviceReason = (raw[0] & 1) ? std::optional<quint32>(device) : std::nullopt;

    const qint32 result = failedActivationResult(deviceReason, active);
    static const qint32 known[] = {
        DialResult::LineBusy,       DialResult::NoDialtone,    DialResult::NoCarrier,
        DialResult::NoAnswer,       DialResult::ModemNotResponding, DialResult::AuthenticationFailure,
        DialResult::RequestTimeout, DialResult::DeviceError,
    };
    FUZZ_CHECK(std::find(std::begin(known), std::end(known), result) != std::end(known),
               QStringLiteral("reasons %1/%2 give result %3").arg(device).arg(active).arg(result));
    FUZZ_CHECK(result != DialResult::Success, QStringLiteral("a failure reads as success"));

    const QString text = NetworkManagerDialUp::rasErrorText(result);
    FUZZ_CHECK(text.startsWith(QStringLiteral("Error %1: ").arg(result)), text);
    // Any number at all has a text.
    qint32 any = 0;
    std::memcpy(&any, raw + 1, 4);
    const QString anyText = NetworkManagerDialUp::rasErrorText(any);
    FUZZ_CHECK(anyText.startsWith(QStringLiteral("Error %1: ").arg(any)) && anyText.size() > 8 + 2, anyText);
    return 0;
}
