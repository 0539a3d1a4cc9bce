// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Settings.h"

#include <QString>
#include <QStringList>

// What the crash-safety test has its helper save: an earlier state ("old")
// and a larger later one ("new"), so that the write of the new one takes
// many steps and each file can be told apart.
namespace CrashSave {

inline QString programPath(bool later)
{
    return later ? QStringLiteral("/opt/Quen Korvelle 3/quen-korvelle") : QStringLiteral("/usr/bin/quen-korvelle");
}

inline ProgramSettingRecord record(bool later)
{
    ProgramSettingRecord r = ProgramSettingRecord::defaults();
    r.EmailHost = later ? QStringLiteral("pop.later.example:995") : QStringLiteral("pop.example.org");
    r.EmailUserID = QStringLiteral("pager");
    r.EmailPassword = later ? QStringLiteral("n3w s3cret") : QStringLiteral("s3cret");
    r.COMPort = later ? QStringLiteral("2") : QStringLiteral("1");
    r.Interval = later ? QStringLiteral("10") : QStringLiteral("5");
    QString sequence = QStringLiteral("ATDT1234567,,,,*777**,");
    if (later) {
        // Long enough to be written in several pieces.
        for (int i = 0; i < 2000; ++i)
            sequence += QStringLiteral("ATDT%1,,*%2#,").arg(1000000 + i).arg(i);
    }
    r.PageSequence = sequence;
    return r;
}

inline QStringList entries(bool later)
{
    if (!later)
        return {QStringLiteral("boss@example.org"), QStringLiteral("Grüße"), QStringLiteral("alarm")};
    QStringList list;
    for (int i = 0; i < 4000; ++i)
        list.append(QStringLiteral("sender-%1@example.org Grüße").arg(i, 6, 10, QLatin1Char('0')));
    return list;
}

inline QString seenAccount()
{
    return QStringLiteral("pager@pop.example.org");
}

// The unique ids of the messages already examined.
inline QList<QByteArray> seenIds(bool later)
{
    if (!later)
        return {"00000001578a3c1f", "00000002578a3c1f", "00000003578a3c1f"};
    QList<QByteArray> ids;
    for (int i = 0; i < 20000; ++i)
        ids.append("UID" + QByteArray::number(1000000 + i) + "-578a3c1f");
    return ids;
}

} // namespace CrashSave
