#pragma once

#include <QObject>
#include <QTimer>

class MailChecker;
struct SharedValues;

// The one-minute timer that counts minutes in MinuteCount and runs a check
// whenever the count reaches the configured Interval.
class CheckTimer final : public QObject
{
    Q_OBJECT
public:
    CheckTimer(SharedValues &shared, MailChecker &checker, QObject *parent = nullptr);

    // Switching on starts a fresh period.
    void setOn(bool on);
    bool isOn() const;

    void Timer_Timer();

    // The number of minutes Interval asks for, as the tick compares it.
    static double intervalMinutes(const QString &interval);

private:
    SharedValues &m_shared;
    MailChecker &m_checker;
    QTimer m_timer;
};
