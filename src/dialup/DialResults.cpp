// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DialResults.h"

namespace {

enum class Source { Device, ActiveConnection };

struct ReasonCode
{
    Source source;
    quint32 reason;
    qint32 result;
};

// NetworkManager's reasons for a failed activation that have a dial-up result
// of their own. Every other reason becomes DeviceError.
constexpr ReasonCode reasonCodes[] = {
    {Source::Device, 23, DialResult::LineBusy},                 // MODEM_BUSY
    {Source::Device, 24, DialResult::NoDialtone},               // MODEM_NO_DIAL_TONE
    {Source::Device, 25, DialResult::NoCarrier},                // MODEM_NO_CARRIER
    {Source::Device, 26, DialResult::NoAnswer},                 // MODEM_DIAL_TIMEOUT
    {Source::Device, 28, DialResult::ModemNotResponding},       // MODEM_INIT_FAILED
    {Source::Device, 43, DialResult::ModemNotResponding},       // MODEM_NOT_FOUND
    {Source::Device, 7, DialResult::AuthenticationFailure},     // NO_SECRETS
    {Source::Device, 34, DialResult::AuthenticationFailure},    // GSM_PIN_CHECK_FAILED
    {Source::Device, 46, DialResult::AuthenticationFailure},    // GSM_SIM_PIN_REQUIRED
    {Source::Device, 59, DialResult::AuthenticationFailure},    // SIM_PIN_INCORRECT
    {Source::ActiveConnection, 9, DialResult::AuthenticationFailure},  // NO_SECRETS
    {Source::ActiveConnection, 10, DialResult::AuthenticationFailure}, // LOGIN_FAILED
    {Source::ActiveConnection, 6, DialResult::RequestTimeout},         // CONNECT_TIMEOUT
};

std::optional<qint32> resultFor(Source source, quint32 reason)
{
    for (const ReasonCode &row : reasonCodes) {
        if (row.source == source && row.reason == reason)
            return row.result;
    }
    return std::nullopt;
}

} // namespace

qint32 failedActivationResult(std::optional<quint32> deviceReason, quint32 activeConnectionReason)
{
    if (deviceReason) {
        if (const auto result = resultFor(Source::Device, *deviceReason))
            return *result;
    }
    return resultFor(Source::ActiveConnection, activeConnectionReason).value_or(DialResult::DeviceError);
}
