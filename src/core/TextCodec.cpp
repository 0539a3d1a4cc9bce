// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "TextCodec.h"

#include <QStringDecoder>

// Decodes all the bytes as UTF-8 first, since hasError tells only of decoding already done; one
// bad sequence turns the whole text to Latin-1.
QString utf8OrLatin1(QByteArrayView bytes, bool *wasUtf8)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    const bool valid = !utf8.hasError();
    if (wasUtf8)
        *wasUtf8 = valid;
    return valid ? text : QString::fromLatin1(bytes);
}
