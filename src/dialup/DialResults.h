// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QtGlobal>

#include <optional>

// Results of the dial-up operations. They carry the numbers of the Windows
// dial-up service, which the program's error texts (and its users) know.
namespace DialResult {
inline constexpr qint32 Success = 0;
inline constexpr qint32 InvalidHandle = 6;
inline constexpr qint32 CannotOpenPhonebook = 621;
inline constexpr qint32 CannotFindPhonebookEntry = 623;
inline constexpr qint32 ModemNotResponding = 630;
inline constexpr qint32 RequestTimeout = 638;
// "The device reported an error": a failure with no closer match. It has no
// text of its own, so the user sees ": Unable To Connect".
inline constexpr qint32 DeviceError = 651;
inline constexpr qint32 LineBusy = 676;
inline constexpr qint32 NoAnswer = 678;
inline constexpr qint32 NoCarrier = 679;
inline constexpr qint32 NoDialtone = 680;
inline constexpr qint32 AuthenticationFailure = 691;
} // namespace DialResult

// The result for an activation that NetworkManager gave up: the code for the
// device's reason (NMDeviceStateReason) when there is one, else the code for
// the active connection's reason (NMActiveConnectionStateReason), else
// DeviceError.
qint32 failedActivationResult(std::optional<quint32> deviceReason, quint32 activeConnectionReason);
