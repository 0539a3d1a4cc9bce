// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes from a peer (a mail server, a modem) as one line of the log: CR, LF,
// the other control characters and the backslash are spelt out, so a line of
// the log is a line on the wire and nothing a peer sends can forge a line of
// its own. Text longer than `most` characters is cut, with "..." after it.
QString escapedForLog(QByteArrayView bytes, qsizetype most = 200);

// A phone number or pager ID for the log: its last digits only (at most four,
// and never more than half of it), so that a log handed on for help does not
// give away whom the user pages or who answered.
QString maskedNumber(const QString &number);
