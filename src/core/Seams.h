#pragma once

#include <QString>
#include <QStringList>

// What the core calls in the other subsystems. Each subsystem implements its
// interface; the program wires them together at start-up.

class MailChecker
{
public:
    virtual ~MailChecker() = default;
    // One whole check cycle; returns when it has ended.
    virtual void CheckMailbox() = 0;
};

class DialUp
{
public:
    virtual ~DialUp() = default;
    // The names of the dial-up entries, in the system's order; 0 on success.
    virtual qint32 EnumConnections(QStringList &entries) = 0;
    // Brings up the entry named by Connection: "" when it is up, otherwise the
    // text to show the user.
    virtual QString DialConnection() = 0;
    // Takes down what the last DialConnection brought up (or tried to).
    virtual void HangUp() = 0;
};

class Pager
{
public:
    virtual ~Pager() = default;
    // Sends one page; the outcome is in ModemFailed.
    virtual void SendPage() = 0;
};

// The main window as the check cycle sees it.
class MainWindowView
{
public:
    virtual ~MainWindowView() = default;
    virtual void setCaption(const QString &caption) = 0;
    virtual void refresh() = 0;
};
