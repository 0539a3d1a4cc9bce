// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <algorithm>
#include <optional>

// The messages of a mailbox not examined yet, by their numbers on the server:
// either a run of numbers (the count moved past the last check's) or a list
// (the ids the server lists, less those seen).
struct NewMessages
{
    qint64 first = 1;
    qint64 last = 0;
    QList<qint64> listed;
    bool isList = false;
    // Whether the check has anything to page for. By the count, any change
    // but to none is something, even a fall that leaves no number to read.
    bool anything = false;

    qint64 size() const { return isList ? listed.size() : std::max<qint64>(last - first + 1, 0); }
    qint64 at(qint64 i) const { return isList ? listed.at(i) : first + i; }
};

// Which messages are new. Where the server lists unique ids (`ids`, in the
// order of the message numbers), a message is new when its id is not in
// `seen`: a message deleted while another arrives leaves the count as it
// was. Without them, the messages numbered past the last check's count are.
NewMessages newMessages(qint32 count, qint32 lastCount, const std::optional<QList<QByteArray>> &ids,
                        const QSet<QByteArray> &seen);
