// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ResumeWatch.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProgram)

ResumeWatch::ResumeWatch(const QDBusConnection &systemBus, QObject *parent) : QObject(parent)
{
    // Named by its service, the signal is heard from whoever owns the name,
    // also when logind starts (or starts again) after this program.
    QDBusConnection bus(systemBus);
    if (!bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool))))
        qCDebug(lcProgram) << "No system bus to hear logind on; a page due during a suspend waits for the next check";
}

void ResumeWatch::prepareForSleep(bool sleeping)
{
    if (sleeping)
        return;
    qCInfo(lcProgram) << "The machine woke from sleep";
    Q_EMIT resumed();
}
