// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Program.h"
#include "RecordingSeams.h"
#include "SettingsStore.h"
#include "TestWorld.h"
#include "frmKorvelle.h"
#include "ui_frmKorvelle.h"

#include <QFile>
#include <QStringList>

// Log lines as they are written, for the keyring tests' "logged once" and
// "never the password" checks. One per test; it puts back the handler before.
class LogCapture final
{
public:
    LogCapture()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            s_lines->append(text);
            fprintf(stderr, "%s\n", qPrintable(text));
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    bool anyContains(const QString &part) const { return count(part) > 0; }

    QStringList lines;

private:
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// The program over a fresh configuration folder, its settings window not
// shown, with the mail server on `mailPort`.
struct KeyringWorld : TestWorld
{
    explicit KeyringWorld(quint16 mailPort = 0)
    {
        ProgramSeams seams(&boxes, &dialUp);
        seams.timings = timings;
        seams.timings.keyringReply = std::chrono::seconds(10);
        seams.timings.keyringPrompt = std::chrono::seconds(10);
        seams.mailPort = mailPort;
        program = std::make_unique<Program>(seams);
    }

    Ui::frmKorvelle &ui() { return program->mainWindow().controls(); }

    // The settings window's fields as a user fills them in.
    void fill(const ProgramSettingRecord &record)
    {
        program->mainWindow().showSettings(record, false);
    }

    static QByteArray fileBytes()
    {
        QFile file(SettingsStore::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    RecordingDialUp dialUp{events};
    std::unique_ptr<Program> program;
};
