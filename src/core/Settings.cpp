// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "Settings.h"

#include "NumericText.h"
#include "PageText.h"

#include <algorithm>
#include <limits>

namespace {

const SettingRule kRules[] = {
    // name, field, fallback, needed by, scrambled, empty takes fallback[, keyring flag]
    {"EmailHost", &ProgramSettingRecord::EmailHost, "", NeededBy::Every, false, false},
    {"EmailUserID", &ProgramSettingRecord::EmailUserID, "", NeededBy::Every, false, false},
    {"EmailPassword", &ProgramSettingRecord::EmailPassword, "", NeededBy::Every, true, false,
     &ProgramSettingRecord::PasswordInKeyring, "PasswordInKeyring"},
    {"Connection", &ProgramSettingRecord::Connection, "", NeededBy::None, false, false},
    {"SenderFilter", &ProgramSettingRecord::SenderFilter, "1", NeededBy::None, false, false},
    {"SubjectFilter", &ProgramSettingRecord::SubjectFilter, "1", NeededBy::None, false, false},
    {"COMPort", &ProgramSettingRecord::COMPort, "", NeededBy::Every, false, false},
    // A text message dials nothing; the alphanumeric page dials the paging service.
    {"PageSequence", &ProgramSettingRecord::PageSequence, "", NeededBy::Numeric | NeededBy::Tap, false, false},
    {"Interval", &ProgramSettingRecord::Interval, "5", NeededBy::None, false, true},
    {"NoMessages", &ProgramSettingRecord::NoMessages, "0", NeededBy::None, false, false},
    // A file from before this value existed reads it as "None"; the store sees to that.
    {"Security", &ProgramSettingRecord::Security, "SSL/TLS", NeededBy::None, false, true},
    // On unless the file says "0": a file without the value pipelines too.
    {"Pipelining", &ProgramSettingRecord::Pipelining, "1", NeededBy::None, false, true},
    // A file without these has no alarm sequence, so a numeric pager has no
    // alarm until one is entered; a text channel has it after 3 failed checks.
    {"AlarmAfter", &ProgramSettingRecord::AlarmAfter, "3", NeededBy::None, false, true},
    {"AlarmSequence", &ProgramSettingRecord::AlarmSequence, "", NeededBy::None, false, false},
    // A file from before this value gives a page up after ten tries, as a new one does.
    {"PageAttempts", &ProgramSettingRecord::PageAttempts, "10", NeededBy::None, false, true},
    // A file from before channels pages numerically, as it always did.
    {"PageChannel", &ProgramSettingRecord::PageChannel, "Numeric", NeededBy::None, false, true},
    {"PageTemplate", &ProgramSettingRecord::PageTemplate, kDefaultPageTemplate, NeededBy::None, false, true},
    {"SmsNumber", &ProgramSettingRecord::SmsNumber, "", NeededBy::Sms, false, false},
    {"SimPin", &ProgramSettingRecord::SimPin, "", NeededBy::None, true, false, &ProgramSettingRecord::SimPinInKeyring,
     "SimPinInKeyring"},
    {"ServiceCentre", &ProgramSettingRecord::ServiceCentre, "", NeededBy::None, false, false},
    {"SmsParts", &ProgramSettingRecord::SmsParts, "3", NeededBy::None, false, true},
    {"SmsModem", &ProgramSettingRecord::SmsModem, "", NeededBy::None, false, false},
    {"TapSpeed", &ProgramSettingRecord::TapSpeed, "1200", NeededBy::None, false, true},
    {"PagerId", &ProgramSettingRecord::PagerId, "", NeededBy::Tap, false, false},
    {"TapPassword", &ProgramSettingRecord::TapPassword, "", NeededBy::None, true, false,
     &ProgramSettingRecord::TapPasswordInKeyring, "TapPasswordInKeyring"},
    {"Notices", &ProgramSettingRecord::Notices, "1", NeededBy::None, false, true},
    {"AckRepeat", &ProgramSettingRecord::AckRepeat, "0", NeededBy::None, false, true},
    {"AckMinutes", &ProgramSettingRecord::AckMinutes, "10", NeededBy::None, false, true},
    {"Repeats", &ProgramSettingRecord::Repeats, "3", NeededBy::None, false, true},
    {"EscalateTo", &ProgramSettingRecord::EscalateTo, "", NeededBy::None, false, false},
    {"EscalateChannel", &ProgramSettingRecord::EscalateChannel, "SMS", NeededBy::None, false, true},
    {"EscalateAfterFailures", &ProgramSettingRecord::EscalateAfterFailures, "0", NeededBy::None, false, true},
    {"QuietHours", &ProgramSettingRecord::QuietHours, "", NeededBy::None, false, false},
    {"QuietSummary", &ProgramSettingRecord::QuietSummary, "1", NeededBy::None, false, true},
    {"FloodControl", &ProgramSettingRecord::FloodControl, "0", NeededBy::None, false, true},
    {"FloodMinutes", &ProgramSettingRecord::FloodMinutes, "2", NeededBy::None, false, true},
    {"PagesPerHour", &ProgramSettingRecord::PagesPerHour, "10", NeededBy::None, false, true},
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

bool neededBy(NeededBy needs, PageChannel channel)
{
    const NeededBy bit = channel == PageChannel::Sms ? NeededBy::Sms
        : channel == PageChannel::Tap                ? NeededBy::Tap
                                                     : NeededBy::Numeric;
    return (unsigned(needs) & unsigned(bit)) != 0;
}

bool ProgramSettingRecord::isComplete() const
{
    const ::PageChannel channel = pageChannel();
    // A modem that ModemManager holds is reached through it, not by a port.
    const bool throughModemManager = channel == ::PageChannel::Sms && !SmsModem.trimmed().isEmpty();
    return std::none_of(std::begin(kRules), std::end(kRules), [&](const SettingRule &rule) {
        if (throughModemManager && rule.field == &ProgramSettingRecord::COMPort)
            return false;
        return neededBy(rule.required, channel) && (this->*rule.field).isEmpty()
            && !(rule.inKeyring && this->*rule.inKeyring);
    });
}

::PageChannel ProgramSettingRecord::pageChannel() const
{
    return pageChannelOf(PageChannel);
}

PageChannel pageChannelOf(const QString &text)
{
    for (const PageChannel channel : {PageChannel::Sms, PageChannel::Tap}) {
        if (text == pageChannelText(channel))
            return channel;
    }
    return PageChannel::Numeric;
}

int ProgramSettingRecord::smsParts() const
{
    // More than ten parts is a letter, not a page; a text that spells no
    // number reads as 0, and one part is the least a page takes.
    return int(roundedValue(SmsParts, 1, 10));
}

qint32 ProgramSettingRecord::tapSpeed() const
{
    const qint64 speed = roundedValue(TapSpeed, 0, std::numeric_limits<qint32>::max());
    return speed == 300 || speed == 2400 ? qint32(speed) : 1200;
}

bool ProgramSettingRecord::notices() const
{
    return Notices != QLatin1String("0");
}

namespace {

// Each channel's names: as the file stores it, as the Modem tab shows it, as
// a log line says it.
struct ChannelNames
{
    PageChannel channel;
    const char *stored;
    const char *shown;
    const char *logged;
};
constexpr ChannelNames kChannelNames[] = {
    {PageChannel::Numeric, "Numeric", "Numeric page (dial sequence)", "numeric page"},
    {PageChannel::Sms, "SMS", "Text message (SMS)", "SMS"},
    {PageChannel::Tap, "TAP", "Alphanumeric pager (TAP)", "TAP page"},
};

const ChannelNames &namesOf(PageChannel channel)
{
    for (const ChannelNames &names : kChannelNames) {
        if (names.channel == channel)
            return names;
    }
    return kChannelNames[0];
}

} // namespace

bool ProgramSettingRecord::acknowledgement() const
{
    return AckRepeat == QLatin1String("1") && pageChannel() == ::PageChannel::Sms;
}

qint64 ProgramSettingRecord::ackMinutes() const
{
    return roundedValue(AckMinutes, 1, 24 * 60);
}

qint64 ProgramSettingRecord::repeats() const
{
    return roundedValue(Repeats, 0, 99);
}

std::optional<::PageChannel> ProgramSettingRecord::escalationChannel() const
{
    if (EscalateTo.trimmed().isEmpty())
        return std::nullopt;
    return pageChannelOf(EscalateChannel);
}

qint64 ProgramSettingRecord::escalateAfterFailures() const
{
    return roundedValue(EscalateAfterFailures, 0, 999);
}

bool ProgramSettingRecord::quietSummary() const
{
    return QuietSummary != QLatin1String("0");
}

bool ProgramSettingRecord::floodControl() const
{
    return FloodControl == QLatin1String("1");
}

qint64 ProgramSettingRecord::floodMinutes() const
{
    return roundedValue(FloodMinutes, 1, 24 * 60);
}

qint64 ProgramSettingRecord::pagesPerHour() const
{
    return roundedValue(PagesPerHour, 0, 999);
}

QString pageChannelText(PageChannel channel)
{
    return QLatin1String(namesOf(channel).stored);
}

QString pageChannelName(PageChannel channel)
{
    return QLatin1String(namesOf(channel).shown);
}

QString channelWords(PageChannel channel)
{
    return QLatin1String(namesOf(channel).logged);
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

bool ProgramSettingRecord::pipelining() const
{
    return Pipelining != QLatin1String("0");
}

qint64 ProgramSettingRecord::alarmAfter() const
{
    // A text channel says the alarm to the number or pager ID its pages go
    // to; only a numeric pager needs a sequence of its own for it.
    if (pageChannel() == ::PageChannel::Numeric && AlarmSequence.isEmpty())
        return 0;
    // A hand-edited text that spells no number reads as 0, which is off.
    return roundedValue(AlarmAfter, 0, std::numeric_limits<qint32>::max());
}

qint64 ProgramSettingRecord::pageAttempts() const
{
    // A hand-edited text that spells no number reads as 0: the page is never
    // given up, which still reaches the user in the end.
    return roundedValue(PageAttempts, 0, std::numeric_limits<qint32>::max());
}

ConnectionSecurity ProgramSettingRecord::security() const
{
    if (Security == securityText(ConnectionSecurity::StartTls))
        return ConnectionSecurity::StartTls;
    if (Security == securityText(ConnectionSecurity::None))
        return ConnectionSecurity::None;
    return ConnectionSecurity::SslTls;
}

QString securityText(ConnectionSecurity security)
{
    switch (security) {
    case ConnectionSecurity::SslTls:
        break;
    case ConnectionSecurity::StartTls:
        return QStringLiteral("STARTTLS");
    case ConnectionSecurity::None:
        return QStringLiteral("None");
    }
    return QStringLiteral("SSL/TLS");
}

quint16 defaultMailPort(ConnectionSecurity security)
{
    return security == ConnectionSecurity::SslTls ? 995 : 110;
}

MailServerAddress parseMailServer(const QString &text)
{
    const QString trimmed = text.trimmed();
    const auto portOf = [](QStringView digits, quint16 &port) {
        bool ok = false;
        const uint value = digits.toUInt(&ok);
        if (!ok || value < 1 || value > 65535 || digits.startsWith(QLatin1Char('+')))
            return false;
        port = quint16(value);
        return true;
    };
    // No host name or address holds a blank or a control character.
    const auto isHost = [](QStringView host) {
        return !host.isEmpty() && std::none_of(host.begin(), host.end(), [](QChar c) {
            return c.isSpace() || c.category() == QChar::Other_Control;
        });
    };
    // Brackets hold an IPv6 address: hex digits, colons, the dots of an
    // embedded IPv4 address, and an optional zone ("%eth0").
    const auto isV6Address = [&isHost](QStringView host) {
        const qsizetype percent = host.indexOf(QLatin1Char('%'));
        const QStringView address = percent < 0 ? host : host.first(percent);
        return isHost(host) && address.contains(QLatin1Char(':'))
            && std::all_of(address.begin(), address.end(), [](QChar c) {
                   const char16_t u = c.unicode();
                   return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == ':'
                       || u == '.';
               })
            && (percent < 0 || percent + 1 < host.size());
    };
    MailServerAddress address;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 2)
            return address;
        address.host = trimmed.mid(1, close - 1);
        const QStringView rest = QStringView(trimmed).mid(close + 1);
        if (!isV6Address(address.host)) {
            address.valid = false;
        } else if (rest.isEmpty()) {
            address.valid = true;
        } else if (rest.startsWith(QLatin1Char(':'))) {
            address.valid = portOf(rest.mid(1), address.port);
        }
        return address;
    }
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon < 0 || trimmed.indexOf(QLatin1Char(':'), colon + 1) >= 0) {
        // No colon, or several: a name, or an IPv6 address without a port.
        address.host = trimmed;
        address.valid = isHost(trimmed);
        return address;
    }
    address.host = trimmed.left(colon);
    address.valid = isHost(address.host) && portOf(QStringView(trimmed).mid(colon + 1), address.port);
    return address;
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
