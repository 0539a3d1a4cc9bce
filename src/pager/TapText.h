// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QString>

// The text of a page as a paging terminal takes it: 7-bit printable ASCII
// only, since TAP carries 7-bit characters and pagers show no more.
// - A letter with accents loses them ("é" becomes "e", "Ä" "A"), as do other
//   characters with a plain ASCII form ("ﬁ" becomes "fi").
// - Any other character outside ASCII becomes "?", so the reader sees that
//   something stood there.
// - Line breaks and tabs become one space between the words they separated;
//   other control characters (and DEL) are dropped: inside a block they
//   would be taken for its framing.
QByteArray tapText(const QString &text);
