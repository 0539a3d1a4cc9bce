// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "MailCheck.h"
#include "Notice.h"
#include "RecordingSeams.h"
#include "ScriptedPop3Server.h"
#include "TestWorld.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One check cycle in a world of its own: recorders for the dial-up and the
// pager, the boxes through the program's own reporter, fast timings, and the
// MailCheck over them, its mail server on `port`. Each caption goes into
// `captions` and, as "caption …", into the events.
struct CheckWorld : TestWorld
{
    explicit CheckWorld(quint16 port = 0)
    {
        check.setPort(port);
        QObject::connect(&check, &MailCheck::captionChanged, [this](const QString &caption) {
            captions.append(caption);
            events.append(QStringLiteral("caption ") + caption);
        });
    }

    // One check with the world's settings, as the timer's tick runs it.
    CheckResult run(const CertificateTrust &trust = {})
    {
        return check.checkMailbox(settings, ModemPort{1, QStringLiteral("/dev/ttyS0")}, trust);
    }

    // Writes a list file of the settings folder; a null array writes none.
    void writeList(const QString &name, const QByteArray &bytes) { QVERIFY(writeListFile(name, bytes)); }

    RecordingDialUp dialUp{events};
    RecordingPager pager{events};
    BoxReporter reporter{boxes};
    MailCheck check{reporter, dialUp, pager, timings};
    QStringList captions;
};

// A check against a scripted POP3 server on loopback:
//
//     ScriptedCheckWorld w;
//     w.server.setMessages({...});
//     w.run();
struct ScriptedCheckWorld : CheckWorld
{
    ScriptedCheckWorld() { check.setPort(server.port()); }

    // The TOP commands the server got, as message numbers.
    QList<int> tops() const
    {
        QList<int> numbers;
        for (const QByteArray &command : server.commands()) {
            if (command.startsWith("TOP "))
                numbers.append(command.split(' ').at(1).toInt());
        }
        return numbers;
    }

    ScriptedPop3Server server;
};
