// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "OwedPages.h"
#include "Seams.h"

// What holds a page that failed on `setting` as `request` asked for it: the
// setting, and a fingerprint of the value the request gave it, salted afresh.
OwedPageHold holdOf(HeldBy setting, const PageRequest &request);

// Whether `request` gives the setting that holds a page the value it was
// held under: a page sent so answers for the held one; one that does not
// means the setting has changed.
bool sameAsHeld(const OwedPageHold &hold, const PageRequest &request);
