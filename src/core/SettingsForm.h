#pragma once

#include <QString>

// The settings window as the store sees it: the fields it fills when loading
// and reads when saving. The window itself lives in the user-interface layer.
class SettingsForm
{
public:
    enum class Text { EmailHost, EmailUserId, EmailPassword, Connection, COMPort, PageSequence, Interval };
    enum class Check { LaunchWithWindow, NoMessages };
    enum class FilterGroup { Sender, Subject };

    virtual ~SettingsForm() = default;

    virtual QString fieldText(Text field) const = 0;
    virtual void setFieldText(Text field, const QString &text) = 0;
    virtual bool isChecked(Check box) const = 0;
    virtual void setChecked(Check box, bool checked) = 0;
    // Selects option button 1, 2 or 3 of a group, which runs its click handling.
    virtual void selectFilter(FilterGroup group, int option) = 0;
};
