#include "CheckTimer.h"

#include "NumericText.h"
#include "Seams.h"
#include "SharedValues.h"

#include <limits>

CheckTimer::CheckTimer(SharedValues &shared, MailChecker &checker, QObject *parent)
    : QObject(parent), m_shared(shared), m_checker(checker)
{
    m_timer.setInterval(m_shared.timings.checkTick);
    // A coarse timer lets the system bundle this wake-up with others.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CheckTimer::Timer_Timer);
}

void CheckTimer::setOn(bool on)
{
    if (on) {
        m_timer.setInterval(m_shared.timings.checkTick);
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

bool CheckTimer::isOn() const
{
    return m_timer.isActive();
}

double CheckTimer::intervalMinutes(const QString &interval)
{
    // Only a hand-edited file can hold more than four digits; such an interval
    // is held at the largest count the minute counter can reach, so a check
    // still comes, about every 23 days.
    return std::min(numericValue(interval), double(std::numeric_limits<qint16>::max()));
}

void CheckTimer::Timer_Timer()
{
    if (m_shared.MinuteCount < std::numeric_limits<qint16>::max())
        ++m_shared.MinuteCount;
    if (intervalMinutes(m_shared.ProgramSetting.Interval) > m_shared.MinuteCount)
        return;
    m_checker.CheckMailbox();
    m_shared.MinuteCount = 0;
}
