// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "RecordingMessageBoxes.h"
#include "Scrambler.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TestHome.h"
#include "Timings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <chrono>

// Settings a check can run with: the mail server on loopback, user "joe" with
// password "secret", modem port 1, a paging sequence full of commas, both
// filters off, messages on, a plain connection (the scripted server speaks no TLS).
inline ProgramSettingRecord completeSettings()
{
    ProgramSettingRecord s = ProgramSettingRecord::defaults();
    s.EmailHost = QStringLiteral("127.0.0.1");
    s.EmailUserID = QStringLiteral("joe");
    s.EmailPassword = QStringLiteral("secret");
    s.COMPort = QStringLiteral("1");
    s.PageSequence = QStringLiteral("ATDT555,,,,*777**,");
    s.Security = QStringLiteral("None");
    return s;
}

// Limits long enough for a loaded machine, pauses short enough for a test.
inline Timings testTimings()
{
    using namespace std::chrono_literals;
    Timings t;
    t.connectAndGreeting = 20s;
    t.reply = 20s;
    t.pauseSecond = 5ms;
    return t;
}

// Writes values straight into the settings file, as an earlier run or a hand
// edit would have left them.
inline void storeValues(const QMap<QString, QString> &values)
{
    QDir().mkpath(SettingsStore::folderPath());
    QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
}

// The values a settings file holds for the record, as the program would have
// saved them (the password scrambled).
inline QMap<QString, QString> storedForm(const ProgramSettingRecord &record)
{
    QMap<QString, QString> values;
    for (const SettingRule &rule : ProgramSettingRecord::rules()) {
        const QString &text = record.*rule.field;
        values.insert(QString::fromLatin1(rule.name), rule.scrambled ? scrambleText(text) : text);
    }
    return values;
}

// Writes a list file of the settings folder (Sender.dat, Subject.dat) as a
// user's editor would have left it; a null array writes no file at all.
inline bool writeListFile(const QString &name, const QByteArray &bytes)
{
    if (bytes.isNull())
        return true;
    QDir().mkpath(SettingsStore::folderPath());
    QFile file(SettingsStore::folderPath() + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every test's own world: a temporary configuration and working folder, a
// complete record, fast timings, a list of events in the order they happened
// and the boxes the user would have seen.
struct TestWorld
{
    TestHome home;
    ProgramSettingRecord settings = completeSettings();
    Timings timings = testTimings();
    QStringList events;
    RecordingMessageBoxes boxes;
};
