// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

// Why a paging sequence cannot go to the modem, in plain words ("it holds a
// line break"); empty when it can. The modem takes a command line of printable
// ASCII: a CR or LF would end the command early, and other characters reach it
// as bytes it cannot dial. An empty sequence is no problem here; whether one
// is required is the caller's business.
QString pagingSequenceProblem(const QString &sequence);
