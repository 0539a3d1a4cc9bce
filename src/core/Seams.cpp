// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Seams.h"

#include "ModemResultCode.h"

QString PageOutcome::summary() const
{
    switch (result) {
    case Result::Sent:
        return QStringLiteral("sent");
    case Result::NoAnswer:
        return QStringLiteral("no answer from the modem");
    case Result::PortEvent:
        return QStringLiteral("modem port event %1").arg(code);
    case Result::Unavailable:
        return description;
    case Result::TextFailed:
        return failure;
    case Result::ModemResult:
        if (const QString name = modemResultName(code); !name.isEmpty())
            return name;
        return QStringLiteral("modem result %1").arg(code);
    }
    return description;
}

PageRequest pageRequestFor(const ProgramSettingRecord &settings, const ModemPort &port, const QString &text)
{
    PageRequest request;
    request.channel = settings.pageChannel();
    request.port = port;
    request.sequence = settings.PageSequence;
    request.text = text;
    request.number = settings.SmsNumber.trimmed();
    request.simPin = settings.SimPin;
    request.serviceCentre = settings.ServiceCentre.trimmed();
    request.parts = settings.smsParts();
    request.modemManagerModem = settings.SmsModem.trimmed();
    request.speed = settings.tapSpeed();
    request.pagerId = settings.PagerId.trimmed();
    request.password = settings.TapPassword;
    return request;
}

PageOutcome Pager::send(const PageRequest &request)
{
    if (request.channel == PageChannel::Numeric)
        return sendPage(request.sequence, request.port);
    PageOutcome refused{PageOutcome::Result::TextFailed, 0,
                        QStringLiteral("This pager sends numeric pages only.")};
    refused.failure = QStringLiteral("no text pages here");
    refused.transient = false;
    return refused;
}

RepliesRead Pager::readReplies(const PageRequest &)
{
    return {false, QStringLiteral("this pager reads no texts"), {}};
}
