#include "SettingsStore.h"

#include "Failure.h"
#include "MessageBoxes.h"
#include "NumericText.h"
#include "Scrambler.h"
#include "SettingsForm.h"
#include "SharedValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcSettings, "korvelle.settings")

namespace {

const QString kFolderName = QStringLiteral("Quen Korvelle");
const QString kAutostartEntry = QStringLiteral("Quen Korvelle.desktop");

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Open-or-create: the folder and an empty file exist afterwards, and neither is
// readable by anyone but the owner, also when they existed with wider modes.
void openOrCreateStore()
{
    const QString folder = SettingsStore::folderPath();
    if (!QDir().mkpath(folder))
        throw Failure(Failure::FileAccess, QStringLiteral("Cannot create the folder ") + folder);
    QFile::setPermissions(folder, kOwnerFolder);

    const QString path = SettingsStore::filePath();
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly, kOwnerOnly))
            throw Failure(Failure::FileAccess,
                          QStringLiteral("Cannot create the settings file ") + path + QLatin1String(": ")
                              + file.errorString());
    }
    QFile::setPermissions(path, kOwnerOnly);
}

// A value left unquoted by a hand edit comes back from the INI reader as a
// list split at its commas; paging sequences are full of commas, so join it.
QString asText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

struct Value
{
    const char *name;
    QString ProgramSettingRecord::*field;
    const char *fallback;
};

// The order of the file and of every read and write.
const Value kValues[] = {
    {"EmailHost", &ProgramSettingRecord::EmailHost, ""},
    {"EmailUserID", &ProgramSettingRecord::EmailUserID, ""},
    {"EmailPassword", &ProgramSettingRecord::EmailPassword, ""},
    {"Connection", &ProgramSettingRecord::Connection, ""},
    {"SenderFilter", &ProgramSettingRecord::SenderFilter, "1"},
    {"SubjectFilter", &ProgramSettingRecord::SubjectFilter, "1"},
    {"COMPort", &ProgramSettingRecord::COMPort, ""},
    {"PageSequence", &ProgramSettingRecord::PageSequence, ""},
    {"Interval", &ProgramSettingRecord::Interval, "5"},
    {"NoMessages", &ProgramSettingRecord::NoMessages, "0"},
};

bool isPassword(const Value &v) { return v.field == &ProgramSettingRecord::EmailPassword; }

} // namespace

SettingsStore::SettingsStore(SharedValues &shared, SettingsForm &form, MessageBoxes &boxes)
    : m_shared(shared), m_form(form), m_boxes(boxes)
{
}

QString SettingsStore::folderPath()
{
    return configHome() + QLatin1Char('/') + kFolderName;
}

QString SettingsStore::filePath()
{
    return folderPath() + QLatin1Char('/') + kFolderName + QLatin1String(".conf");
}

QString SettingsStore::autostartPath()
{
    return configHome() + QLatin1String("/autostart/") + kAutostartEntry;
}

QString SettingsStore::readValue(const QString &key)
{
    if (!QFileInfo::exists(filePath()))
        return {};
    QSettings settings(filePath(), QSettings::IniFormat);
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return {};
    const QString text = asText(value);
    return text.isNull() ? QString(QLatin1String("")) : text;
}

void SettingsStore::LoadSetting()
{
    try {
        loadValues();
    } catch (const Failure &failure) {
        qCWarning(lcSettings).noquote() << "Loading the settings failed:" << failure.boxText();
        if (m_shared.messagesAllowed())
            m_boxes.show(failure.boxText(), QString(), BoxIcon::Stop);
    }
}

void SettingsStore::loadValues()
{
    try {
        openOrCreateStore();
    } catch (const Failure &failure) {
        // Nothing can be read then, so every value takes its default; saving
        // will report the problem to the user.
        qCWarning(lcSettings).noquote() << failure.description();
    }
    ProgramSettingRecord &record = m_shared.ProgramSetting;
    {
        QSettings settings(filePath(), QSettings::IniFormat);
        for (const Value &v : kValues) {
            const QVariant stored = settings.value(QLatin1String(v.name));
            QString text = stored.isValid() ? asText(stored) : QString::fromLatin1(v.fallback);
            if (isPassword(v) && stored.isValid())
                text = UnscrambleText(text); // raises: the fields after it keep their contents
            if (v.field == &ProgramSettingRecord::Interval && text.isEmpty())
                text = QStringLiteral("5");
            record.*v.field = text;
        }
    }

    m_form.setChecked(SettingsForm::Check::NoMessages, numericValue(record.NoMessages) == 1.0);
    m_form.setFieldText(SettingsForm::Text::EmailHost, record.EmailHost);
    m_form.setFieldText(SettingsForm::Text::EmailUserId, record.EmailUserID);
    m_form.setFieldText(SettingsForm::Text::EmailPassword, record.EmailPassword);
    m_form.setFieldText(SettingsForm::Text::Connection, record.Connection);
    for (int option = 1; option <= 3; ++option) {
        const QString name = QString::number(option);
        if (record.SenderFilter == name)
            m_form.selectFilter(SettingsForm::FilterGroup::Sender, option);
        if (record.SubjectFilter == name)
            m_form.selectFilter(SettingsForm::FilterGroup::Subject, option);
    }
    m_form.setFieldText(SettingsForm::Text::COMPort, record.COMPort);
    m_form.setFieldText(SettingsForm::Text::PageSequence, record.PageSequence);
    m_form.setFieldText(SettingsForm::Text::Interval, record.Interval);

    // Whoever made the entry, its presence is the switch.
    m_form.setChecked(SettingsForm::Check::LaunchWithWindow, QFileInfo::exists(autostartPath()));
}

void SettingsStore::SaveSetting()
{
    try {
        saveValues();
    } catch (const Failure &failure) {
        // Shown whatever NoMessages holds: the user has just asked to save.
        qCWarning(lcSettings).noquote() << "Saving the settings failed:" << failure.boxText();
        m_boxes.show(failure.boxText(), QString(), BoxIcon::Stop);
    }
}

void SettingsStore::saveValues()
{
    ProgramSettingRecord &record = m_shared.ProgramSetting;
    record.EmailHost = m_form.fieldText(SettingsForm::Text::EmailHost);
    record.EmailUserID = m_form.fieldText(SettingsForm::Text::EmailUserId);
    record.EmailPassword = m_form.fieldText(SettingsForm::Text::EmailPassword);
    record.Connection = m_form.fieldText(SettingsForm::Text::Connection);
    record.COMPort = m_form.fieldText(SettingsForm::Text::COMPort);
    record.PageSequence = m_form.fieldText(SettingsForm::Text::PageSequence);
    record.Interval = m_form.fieldText(SettingsForm::Text::Interval);
    record.NoMessages = m_form.isChecked(SettingsForm::Check::NoMessages) ? QStringLiteral("1")
                                                                          : QStringLiteral("0");

    openOrCreateStore();
    {
        // Values set before a failure are still written when `settings` goes
        // out of scope; the ones after it are not.
        QSettings settings(filePath(), QSettings::IniFormat);
        for (const Value &v : kValues) {
            const QString &text = record.*v.field;
            settings.setValue(QLatin1String(v.name), isPassword(v) ? ScrambleText(text) : text);
        }
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw Failure(Failure::FileAccess, QStringLiteral("Cannot write the settings file ") + filePath());
    }

    if (m_form.isChecked(SettingsForm::Check::LaunchWithWindow))
        SetAutoStart();
    else
        ClearAutoStart();
}

QString SettingsStore::desktopExec(const QString &programPath)
{
    // Inside a quoted argument ", `, $ and \ take a backslash; the value is
    // then a string in which every backslash is doubled, and % starts a field
    // code, so it is doubled too.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return quoted;
}

void SettingsStore::SetAutoStart()
{
    const QString path = autostartPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray entry = (QLatin1String("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Quen Korvelle\n"
                                            "Comment=Pages you when new mail arrives\n"
                                            "Exec=")
                              + desktopExec(m_shared.ProgramPath) + QLatin1String("\nTerminal=false\n"))
                                 .toUtf8();
    // Unbuffered, so that a write the disk cuts short is seen here and the
    // half-written entry is discarded instead of committed.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (file.write(entry) == entry.size() && file.commit())
            return;
        file.cancelWriting();
    }
    throw Failure(Failure::FileAccess,
                  QStringLiteral("Cannot write the autostart entry ") + path + QLatin1String(": ")
                      + file.errorString());
}

void SettingsStore::ClearAutoStart()
{
    const QString path = autostartPath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        throw Failure(Failure::FileAccess,
                      QStringLiteral("Cannot remove the autostart entry ") + path + QLatin1String(": ")
                          + file.errorString());
}
