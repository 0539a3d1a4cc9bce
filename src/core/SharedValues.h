#pragma once

#include "Timings.h"

#include <QString>
#include <QtGlobal>

// The ten settings, each named like the value that stores it.
struct ProgramSettingRecord
{
    QString EmailHost;
    QString EmailUserID;
    QString EmailPassword; // plain text in memory; scrambled only in the store
    QString Connection;    // dial-up entry; empty means a direct connection
    QString SenderFilter;
    QString SubjectFilter;
    QString COMPort;
    QString PageSequence;
    QString Interval;
    QString NoMessages;    // exactly "0" shows messages of background work
};

// The values every part of the running program shares. One object per running
// program (or per test), handed by reference to whoever reads or writes it.
struct SharedValues
{
    ProgramSettingRecord ProgramSetting;
    bool CheckBusy = false;
    qint32 LastMailCount = 0;
    qint16 MinuteCount = 0;
    qint16 ModemFailed = 0;
    bool ListChanged = false;
    qint32 LastApiResult = 0;
    QString ProgramPath;

    Timings timings;

    // Boxes that report failures of background work appear only in this case.
    bool messagesAllowed() const { return ProgramSetting.NoMessages == QLatin1String("0"); }
};
