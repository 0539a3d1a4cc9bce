// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "NewMessages.h"

// Goes by the ids when a listing is given, even an empty one, and compares the two counts only
// without one.
NewMessages newMessages(qint32 count, qint32 lastCount, const std::optional<QList<QByteArray>> &ids,
                        const QSet<QByteArray> &seen)
{
    NewMessages messages;
    if (ids) {
        messages.isList = true;
        for (qsizetype i = 0; i < ids->size(); ++i) {
            if (!seen.contains(ids->at(i)))
                messages.listed.append(i + 1);
        }
        messages.anything = !messages.listed.isEmpty();
    } else if (count != lastCount) {
        // Widened before adding, so the largest qint32 cannot overflow; a fall from 5 to 3 gives
        // first 6 and last 3, which size() counts as 0.
        messages.first = std::max<qint64>(qint64(lastCount) + 1, 1);
        messages.last = count;
        messages.anything = count != 0;
    }
    return messages;
}
