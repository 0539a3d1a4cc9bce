// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QWidget>

// Marks a keyring operation under way for as long as it lives. Events run
// while it waits (the keyring's prompt may be up for minutes), so the settings
// window's buttons rest meanwhile.
class KeyringBusy final
{
public:
    KeyringBusy(bool &flag, QWidget &window) : m_flag(flag), m_window(window), m_wasEnabled(window.isEnabled())
    {
        m_flag = true;
        m_window.setEnabled(false);
    }
    ~KeyringBusy()
    {
        m_window.setEnabled(m_wasEnabled);
        m_flag = false;
    }
    KeyringBusy(const KeyringBusy &) = delete;
    KeyringBusy &operator=(const KeyringBusy &) = delete;

private:
    bool &m_flag;
    QWidget &m_window;
    const bool m_wasEnabled;
};
