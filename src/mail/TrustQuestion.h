// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "CertificatePins.h"
#include "Notice.h"

// The question whether to trust a certificate for its server (Yes and No);
// asked only of a user who started the check at the window.
NoticeBox trustQuestion(const CertificateOffer &offer);
