#pragma once

#include <QString>

class MessageBoxes;
class SettingsForm;
struct SharedValues;

// Keeps the ten settings in "$XDG_CONFIG_HOME/Quen Korvelle/Quen Korvelle.conf"
// and the start-at-login switch as an XDG autostart entry. Each operation opens
// the file afresh and is done with it before it returns.
class SettingsStore final
{
public:
    SettingsStore(SharedValues &shared, SettingsForm &form, MessageBoxes &boxes);

    void LoadSetting();
    void SaveSetting();
    void SetAutoStart();
    void ClearAutoStart();

    static QString folderPath();
    static QString filePath();
    static QString autostartPath();
    // The Exec= value for a program path, quoted as desktop entries require.
    static QString desktopExec(const QString &programPath);

    // A value of the settings file as the text it holds, or a null string when
    // the file has no such value. Other parts read their own groups with it.
    static QString readValue(const QString &key);

private:
    void loadValues();
    void saveValues();

    SharedValues &m_shared;
    SettingsForm &m_form;
    MessageBoxes &m_boxes;
};
