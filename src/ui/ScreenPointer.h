// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

// The screen's mouse pointer while the program works.
enum class PointerShape {
    Default = 0,
    Hourglass = 11,
    ArrowHourglass = 13,
};

void setScreenPointer(PointerShape shape);
PointerShape screenPointer();
