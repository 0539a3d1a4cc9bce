// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <span>

struct ProgramSettingRecord;

// What a page says and how it travels.
enum class PageChannel {
    Numeric, // the modem dials the paging sequence: the pager shows that mail came
    Sms,     // a text message through a mobile modem, on its port or through ModemManager
    Tap,     // an alphanumeric page: the modem dials the paging service's terminal (TAP)
};

// The channels that need a value before a check can run.
enum class NeededBy : unsigned {
    None = 0,
    Numeric = 1,
    Sms = 2,
    Tap = 4,
    Every = 7,
};
constexpr NeededBy operator|(NeededBy a, NeededBy b)
{
    return NeededBy(unsigned(a) | unsigned(b));
}
bool neededBy(NeededBy needs, PageChannel channel);

// How one value of the settings file is named, read and written. The table of
// these is the order of the file and of every read and write.
struct SettingRule
{
    const char *name;                   // the value's name in the file
    QString ProgramSettingRecord::*field;
    const char *fallback;               // what a missing value reads as
    NeededBy required;                  // no check runs while it is empty on these channels
    bool scrambled;                     // stored scrambled (the password, the SIM PIN, the TAP password)
    bool emptyTakesFallback;            // a stored empty text reads as the fallback too
    // Set where the value lives in the keyring instead of the file; the
    // file keeps an empty text and a flag of this name set to "1".
    bool ProgramSettingRecord::*inKeyring = nullptr;
    const char *keyringFlagName = nullptr;
};

// What a filter mode text asks for; any text but "1", "2" or "3" is Unknown
// and never lets a message pass.
enum class FilterMode { Off, InList, NotInList, Unknown };

// How the connection to the mail server is protected.
enum class ConnectionSecurity {
    SslTls,   // POP3S: encrypted from the first byte
    StartTls, // plain connection made secure by STLS before logging on
    None,     // plain text, the password readable on the network
};

// The settings, each named like the value that stores it. The values are
// texts, kept as the file or the window gave them, so that a hand-edited value
// is written back as it stands; the readings below say what they mean.
struct ProgramSettingRecord
{
    QString EmailHost;
    QString EmailUserID;
    QString EmailPassword; // plain text in memory; scrambled only in the store
    QString Connection;    // NetworkManager profile; empty means a direct connection
    QString SenderFilter;
    QString SubjectFilter;
    QString COMPort;
    QString PageSequence;
    QString Interval;
    QString NoMessages;
    QString Security;      // "SSL/TLS", "STARTTLS" or "None"
    QString Pipelining;    // "1" (or anything but "0"): several TOP commands in flight when the server offers it
    QString AlarmAfter;    // failed checks in a row that page the alarm; "0" never
    QString AlarmSequence; // the modem paging sequence of a numeric pager's alarm; empty: none
    QString PageAttempts;  // tries of a page that does not go out before it is given up; "0" never gives up
    QString PageChannel;   // "Numeric", "SMS" or "TAP"; any other text pages numerically
    QString PageTemplate;  // what a text page says, with fields in braces
    QString SmsNumber;     // the mobile number a text goes to
    QString SimPin;        // the SIM card's PIN; empty when it asks for none
    QString ServiceCentre; // the SMS service centre; empty takes the one stored on the SIM
    QString SmsParts;      // the most parts a long text is sent in
    QString SmsModem;      // the modem ModemManager holds (its IMEI); empty: the modem on the COM port
    QString TapSpeed;      // the paging service's line speed: "300", "1200" or "2400"
    QString PagerId;       // the pager's ID at the paging service
    QString TapPassword;   // the paging service's password; empty when it asks for none
    QString Notices;       // "0" turns the desktop notices of pages off
    // Who answers. All off in a file from before them, and in a new one.
    QString AckRepeat;       // "1": an SMS page asks for a reply and is repeated until one comes
    QString AckMinutes;      // minutes to wait for the reply before a repeat
    QString Repeats;         // repeats of a page nobody answered
    QString EscalateTo;      // the second recipient: a number (SMS), a paging sequence (numeric), a pager ID (TAP); empty: none
    QString EscalateChannel; // "SMS", "Numeric" or "TAP", as PageChannel
    QString EscalateAfterFailures; // attempts of the first channel that failed before the second is paged; "0" never
    QString QuietHours;      // hours of the week without pages ("Mon-Fri 22:00-07:00, Sat-Sun 00:00-24:00"); empty: none
    QString QuietSummary;    // "1": what the quiet hours kept is paged in one summary when they end
    QString FloodControl;    // "1": several matching messages give one page, and pages per hour are limited
    QString FloodMinutes;    // the window in which matching messages join one page
    QString PagesPerHour;    // the most pages in an hour; "0" no limit
    // The password lives in the keyring (the file's PasswordInKeyring=1), not
    // in the file; EmailPassword is then empty until it is read from there.
    bool PasswordInKeyring = false;
    // The same for the SIM PIN (SimPinInKeyring=1) and the TAP service's
    // password (TapPasswordInKeyring=1).
    bool SimPinInKeyring = false;
    bool TapPasswordInKeyring = false;

    static std::span<const SettingRule> rules();
    // Every value at its fallback: what a first run starts from.
    static ProgramSettingRecord defaults();

    // The required values are all there, so a check can run; a password kept
    // in the keyring counts as there.
    bool isComplete() const;
    // The password is to be read from the keyring before it can be used.
    bool passwordFromKeyring() const { return PasswordInKeyring && EmailPassword.isEmpty(); }
    // Boxes that report failures of background work appear only when
    // NoMessages is exactly "0"; any other text keeps them away.
    bool messagesAllowed() const;
    // The "Unattended Execution" check box shows the number NoMessages spells:
    // 1 checks it, anything else clears it.
    bool unattendedChecked() const;
    // Minutes between timed checks, as the minute counter compares them.
    double intervalMinutes() const;
    // The modem port's number, rounded to a whole number.
    qint64 portNumber() const;
    FilterMode senderMode() const;
    FilterMode subjectMode() const;
    // Any text but "STARTTLS" or "None" asks for SSL/TLS, the safe choice.
    ConnectionSecurity security() const;
    // Only "0" turns pipelining off, for a server that offers it and then fails at it.
    bool pipelining() const;
    // Failed checks in a row after which the alarm is paged; 0 when there is
    // to be no alarm (switched off, or a numeric pager without an alarm sequence).
    qint64 alarmAfter() const;
    // How many times a page that does not go out is tried before it is given
    // up; 0 when it is tried until it goes out.
    qint64 pageAttempts() const;
    // The channel pages go out on; a file from before channels pages numerically.
    ::PageChannel pageChannel() const;
    // The PIN is to be read from the keyring before the SIM can be unlocked.
    bool simPinFromKeyring() const { return SimPinInKeyring && SimPin.isEmpty(); }
    // The same for the TAP service's password, before the paging terminal is logged on to.
    bool tapPasswordFromKeyring() const { return TapPasswordInKeyring && TapPassword.isEmpty(); }
    // The parts a text may take, 1 to 10.
    int smsParts() const;
    // 300, 1200 or 2400; any other text is 1200, the speed most services answer.
    qint32 tapSpeed() const;
    // Only "0" turns the desktop notices off.
    bool notices() const;
    // Only "1" asks for replies; and only a text message can be answered.
    bool acknowledgement() const;
    // Minutes before a repeat, at least 1; repeats, 0 to 99.
    qint64 ackMinutes() const;
    qint64 repeats() const;
    // The second recipient's channel; none when nobody is named.
    std::optional<::PageChannel> escalationChannel() const;
    qint64 escalateAfterFailures() const;
    bool quietSummary() const;
    bool floodControl() const;
    // Minutes of the flood window, at least 1; pages an hour, 0 for no limit.
    qint64 floodMinutes() const;
    qint64 pagesPerHour() const;

    friend bool operator==(const ProgramSettingRecord &, const ProgramSettingRecord &) = default;
};

FilterMode filterModeOf(const QString &mode);

// The texts the PageChannel value is stored as, what the Modem tab names
// them, and what a log line calls a page of the channel ("numeric page", "SMS", "TAP page").
QString pageChannelText(PageChannel channel);
QString pageChannelName(PageChannel channel);
QString channelWords(PageChannel channel);
// The channel a stored text names; any text but "SMS" or "TAP" is the numeric page.
PageChannel pageChannelOf(const QString &text);

// The texts the Security value is stored as.
QString securityText(ConnectionSecurity security);

// The port POP3 uses by default with this security: 995 for SSL/TLS, else 110.
quint16 defaultMailPort(ConnectionSecurity security);

// The mail server field: a host name or address, optionally with a port
// ("host:port", "[v6-address]:port"); a bare IPv6 address has no port.
struct MailServerAddress
{
    QString host;
    quint16 port = 0; // 0: none given
    bool valid = false;
};
MailServerAddress parseMailServer(const QString &text);

// The modem's serial device, chosen by its port number.
struct ModemPort
{
    qint64 number = 0;
    QString device; // empty when the number names no device
};

// The group [Ports] of the settings file: COM{n} names the device of port n
// where it is not /dev/ttyS{n-1} (a USB modem, say).
class ModemPorts final
{
public:
    // `value` is a path, or a name under /dev; an empty one keeps the default.
    void configure(qint64 number, const QString &value);
    ModemPort port(qint64 number) const;

    friend bool operator==(const ModemPorts &, const ModemPorts &) = default;

private:
    QHash<qint64, QString> m_devices;
};
