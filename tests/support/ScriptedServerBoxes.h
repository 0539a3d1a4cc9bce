// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// The boxes a check against a server on 127.0.0.1 shows, word for word as
// the user reads them: the tests state the exact text, not a pattern.
namespace ScriptedServerBoxes {

inline const QString kConnectBox = QStringLiteral("Unable to connect to 127.0.0.1\r\nPlease check Network Connection.");
inline const QString kLoginBox = QStringLiteral("Login to 127.0.0.1 failed.\r\nPlease check UserID and Password.");
inline const QString kLateBox = QStringLiteral("No answer from 127.0.0.1 in time.\r\nPlease check Network Connection.");
inline const QString kLostBox = QStringLiteral("Connection to 127.0.0.1 was lost.\r\nPlease check Network Connection.");
inline const QString kTooLargeBox = QStringLiteral("Reply from 127.0.0.1 was too large.\r\nPlease check the mail server.");
inline const QString kStatBox = QStringLiteral("Unable to count the mail on 127.0.0.1.\r\nPlease check the mail server.");

} // namespace ScriptedServerBoxes
