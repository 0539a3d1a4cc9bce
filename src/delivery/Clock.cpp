// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Clock.h"

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime().addSecs(m_aheadSeconds);
}
