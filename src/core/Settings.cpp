#include "Settings.h"

#include "NumericText.h"

#include <algorithm>
#include <limits>

namespace {

const SettingRule kRules[] = {
    // name, field, fallback, required, scrambled, empty takes fallback
    {"EmailHost", &ProgramSettingRecord::EmailHost, "", true, false, false},
    {"EmailUserID", &ProgramSettingRecord::EmailUserID, "", true, false, false},
    {"EmailPassword", &ProgramSettingRecord::EmailPassword, "", true, true, false},
    {"Connection", &ProgramSettingRecord::Connection, "", false, false, false},
    {"SenderFilter", &ProgramSettingRecord::SenderFilter, "1", false, false, false},
    {"SubjectFilter", &ProgramSettingRecord::SubjectFilter, "1", false, false, false},
    {"COMPort", &ProgramSettingRecord::COMPort, "", true, false, false},
    {"PageSequence", &ProgramSettingRecord::PageSequence, "", true, false, false},
    {"Interval", &ProgramSettingRecord::Interval, "5", false, false, true},
    {"NoMessages", &ProgramSettingRecord::NoMessages, "0", false, false, false},
};

} // namespace

std::span<const SettingRule> ProgramSettingRecord::rules()
{
    return kRules;
}

ProgramSettingRecord ProgramSettingRecord::defaults()
{
    ProgramSettingRecord record;
    for (const SettingRule &rule : kRules)
        record.*rule.field = QString::fromLatin1(rule.fallback);
    return record;
}

bool ProgramSettingRecord::isComplete() const
{
    return std::none_of(std::begin(kRules), std::end(kRules),
                        [this](const SettingRule &rule) { return rule.required && (this->*rule.field).isEmpty(); });
}

bool ProgramSettingRecord::messagesAllowed() const
{
    return NoMessages == QLatin1String("0");
}

bool ProgramSettingRecord::unattendedChecked() const
{
    return numericValue(NoMessages) == 1.0;
}

double ProgramSettingRecord::intervalMinutes() const
{
    // Only a hand-edited file can hold more than four digits; such an interval
    // is held at the largest count the minute counter can reach, so a check
    // still comes, about every 23 days.
    return std::min(numericValue(Interval), double(std::numeric_limits<qint16>::max()));
}

qint64 ProgramSettingRecord::portNumber() const
{
    return roundedValue(COMPort, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
}

FilterMode filterModeOf(const QString &mode)
{
    if (mode == QLatin1String("1"))
        return FilterMode::Off;
    if (mode == QLatin1String("2"))
        return FilterMode::InList;
    if (mode == QLatin1String("3"))
        return FilterMode::NotInList;
    return FilterMode::Unknown;
}

FilterMode ProgramSettingRecord::senderMode() const
{
    return filterModeOf(SenderFilter);
}

FilterMode ProgramSettingRecord::subjectMode() const
{
    return filterModeOf(SubjectFilter);
}

void ModemPorts::configure(qint64 number, const QString &value)
{
    const QString device = value.trimmed();
    if (device.isEmpty())
        m_devices.remove(number);
    else
        m_devices.insert(number, device.startsWith(QLatin1Char('/')) ? device : QLatin1String("/dev/") + device);
}

ModemPort ModemPorts::port(qint64 number) const
{
    if (number < 1)
        return {number, {}};
    return {number, m_devices.value(number, QLatin1String("/dev/ttyS") + QString::number(number - 1))};
}
