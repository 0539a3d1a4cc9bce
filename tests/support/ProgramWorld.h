// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Clock.h"
#include "Program.h"
#include "PtyModem.h"
#include "RecordingSeams.h"
#include "SettingsStore.h"
#include "TestWorld.h"
#include "frmKorvelle.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

// The program as it runs, over a world of its own: the temporary home, the
// settings stored to the real settings file, the recorders in place of the
// boxes and the dial-up, fast timings, and the Program built from them.
//
//     ProgramWorld w({.stored = completeSettings()});   // stored, started as at login
//
// A world whose peers are members of its own (a scripted server, a modem)
// starts the program once they exist: `struct World : ProgramWorld { ... }`
// with `start({...})` in its constructor.
struct ProgramWorld : TestWorld
{
    struct Options
    {
        // Written to the settings file as the program would have saved it;
        // none: nothing is written (no file yet, or what the test stored itself).
        std::optional<ProgramSettingRecord> stored = std::nullopt;
        // The modem on a pseudo-terminal, named in [Ports] for the stored COMPort.
        const PtyModem *modem = nullptr;
        // The mail server's port when the mail server field names none.
        quint16 mailPort = 0;
        TlsOptions tls = {};
        // The desktop's notification service; none: the session bus.
        std::optional<QDBusConnection> noticeBus = std::nullopt;
        // The delivery policy's time; null: the system's.
        const Clock *clock = nullptr;
        NotificationArea *tray = nullptr;   // null: the program's own icon
        bool recordBoxes = true;            // false: the program's own QMessageBox windows
        bool recordDialUp = true;           // false: NetworkManager on the system bus
        bool main = true;                   // false: built only, nothing loaded
        Pager *pager = nullptr;             // null: the program's own modem pager
    };

    // Nothing built yet; the modem's 30 seconds are cut to a limit that is
    // still long on a loaded machine.
    ProgramWorld() { timings.modemAnswer = std::chrono::seconds(5); }
    explicit ProgramWorld(const Options &options) : ProgramWorld() { start(options); }

    // Stores the settings, builds the program and, unless told otherwise,
    // runs Main.
    Program &start(const Options &options)
    {
        if (options.stored) {
            storeValues(storedForm(*options.stored));
            if (options.modem)
                options.modem->assignPort(options.stored->COMPort.toInt());
        }
        m_options = options;
        return restart();
    }
    // Another run of the program over what is stored now, built as the last
    // one was (after it has gone: one program at a time).
    Program &restart()
    {
        program.reset();
        seams = ProgramSeams(m_options.recordBoxes ? &boxes : nullptr, m_options.recordDialUp ? &dialUp : nullptr,
                             m_options.tray);
        seams.timings = timings;
        seams.mailPort = m_options.mailPort;
        seams.tls = m_options.tls;
        seams.noticeBus = m_options.noticeBus;
        seams.clock = m_options.clock;
        seams.pager = m_options.pager;
        program = std::make_unique<Program>(seams);
        if (m_options.main)
            program->Main();
        return *program;
    }

    // Another run of the program beside this one, over the same seams, not loaded.
    std::unique_ptr<Program> anotherRun() const { return std::make_unique<Program>(seams); }

    // What a double-click on the icon does, and the window in front.
    bool open()
    {
        program->ProcMsg();
        QApplication::setActiveWindow(&program->mainWindow());
        return QTest::qWaitForWindowActive(&program->mainWindow());
    }

    static QByteArray storedFile()
    {
        QFile file(SettingsStore::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString stored(const QString &key)
    {
        return QSettings(SettingsStore::filePath(), QSettings::IniFormat).value(key).toString();
    }

    RecordingDialUp dialUp{events};
    ProgramSeams seams;
    std::unique_ptr<Program> program;

private:
    Options m_options;
};

// The program with these settings stored, started as at login, its pager a
// recorder and its settings window at hand.
struct SettingsWindowWorld : ProgramWorld
{
    explicit SettingsWindowWorld(const ProgramSettingRecord &stored)
    {
        start({.stored = stored, .pager = &pager});
        window = &program->mainWindow();
        ui = &window->controls();
    }
    // The program run again over what is stored now.
    void restartProgram()
    {
        restart();
        window = &program->mainWindow();
        ui = &window->controls();
    }
    QString focused() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

    RecordingPager pager{events};
    frmKorvelle *window = nullptr;
    Ui::frmKorvelle *ui = nullptr;
};
