// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArrayView>
#include <QString>

// Text from outside (list files, server replies) is read as UTF-8, the
// encoding the program writes; bytes that are not valid UTF-8 (an old list,
// an old mail server) are read one byte per character as Latin-1 rather than
// losing their letters. A leading byte-order mark, which some editors write,
// is skipped. `wasUtf8`, when given, says which reading was used.
QString utf8OrLatin1(QByteArrayView bytes, bool *wasUtf8 = nullptr);
