// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QtDebug>

// The SMS-DELIVER PDUs a phone's text becomes, made by Gammu (an encoder the
// program does not share) through `script` (tests/pager/encode_sms_deliver.py):
// `message` holds "number", "text" and optionally "parts", "unicode", "time".
// Empty when Gammu could not make them.
inline QList<QByteArray> gammuDeliverPdus(const QString &script, const QJsonObject &message)
{
    QProcess process;
    // Debian's interpreter, which has gammu.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {script, QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))});
    if (!process.waitForFinished(15'000) || process.exitCode() != 0) {
        qWarning() << "Gammu made no PDUs:" << process.readAllStandardError();
        return {};
    }
    QList<QByteArray> pdus;
    for (const QJsonValue &pdu : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        pdus.append(pdu.toString().toLatin1());
    return pdus;
}

// Gammu's reading of one SMS-SUBMIT PDU a modem was handed (service centre
// field first), through `script` (tests/pager/decode_sms_pdu.py): "number",
// "text", "coding" and the rest that script prints. Empty when Gammu could
// not read it.
inline QJsonObject gammuSubmitFields(const QString &script, const QByteArray &pdu)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {script, QString::fromLatin1(pdu)});
    if (!process.waitForFinished(15'000) || process.exitCode() != 0) {
        qWarning() << "Gammu read no PDU:" << process.readAllStandardError();
        return {};
    }
    const QJsonObject fields = QJsonDocument::fromJson(process.readAllStandardOutput().split('\n').value(0)).object();
    if (fields.contains(QLatin1String("error")))
        qWarning() << "Gammu refused the PDU:" << fields.value(QLatin1String("error")).toString();
    return fields;
}
