// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DialLog.h"

Q_LOGGING_CATEGORY(lcDialUp, "korvelle.dialup")
