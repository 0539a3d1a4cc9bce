#pragma once

// The program's presence in the desktop's notification area: an icon, and the
// hook that hands a double-click on it to the main window.
class NotificationArea
{
public:
    virtual ~NotificationArea() = default;
    virtual void ShellTrayAdd() = 0;
    virtual void HookWindow() = 0;
    virtual void ShellTrayDelete() = 0;
    virtual void UnhookWindow() = 0;
};
