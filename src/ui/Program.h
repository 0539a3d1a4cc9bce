#pragma once

#include "SharedValues.h"

#include <memory>

class MessageBoxes;
class frmKorvelle;

// The running program: its shared values, its subsystems and its main window,
// wired together. `main` builds one and calls Main().
class Program final
{
public:
    // `boxes` replaces the program's own message boxes (tests record them).
    explicit Program(MessageBoxes *boxes = nullptr);
    ~Program();

    // Loads the main window hidden and, when the settings are complete,
    // switches the check timer on.
    void Main();

    SharedValues &shared() { return m_shared; }
    frmKorvelle &mainWindow() { return *m_window; }

private:
    struct Parts;
    SharedValues m_shared;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<frmKorvelle> m_window;
};
