// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SettingsStore.h"

#include "PagingSequence.h"
#include "SafeFile.h"
#include "Scrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

Q_LOGGING_CATEGORY(lcSettings, "korvelle.settings")

namespace {

const QString kFolderName = QStringLiteral("Quen Korvelle");
const QString kAutostartEntry = QStringLiteral("Quen Korvelle.desktop");
const QString kPortsGroup = QStringLiteral("Ports");

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Open-or-create: the folder and an empty file exist afterwards, and neither is
// readable by anyone but the owner, also when they existed with wider modes.
void openOrCreateStore()
{
    const QString folder = SettingsStore::folderPath();
    if (!makeOwnerOnlyFolder(folder))
        throw Failure(Failure::FileAccess, QStringLiteral("Cannot create the folder ") + folder);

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

// QSettings takes a lock file beside the settings file while it writes. A save
// killed between making that file and writing its owner into it leaves one
// that names nobody, and QSettings would then wait half a minute for it to
// age. Only one copy of the program runs, so such a file is nobody's; a lock
// that is held is left alone.
void clearOwnerlessLock()
{
    QLockFile lock(SettingsStore::filePath() + QLatin1String(".lock"));
    qint64 pid = 0;
    QString host;
    QString application;
    if (QFileInfo::exists(lock.fileName()) && !lock.getLockInfo(&pid, &host, &application)
        && lock.removeStaleLockFile())
        qCInfo(lcSettings) << "Removed a lock file a killed save left";
}

// A value left unquoted by a hand edit comes back from the INI reader as a
// list split at its commas; paging sequences are full of commas, so join it.
QString asText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    const QString text = value.toString();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

ModemPorts readPorts(QSettings &settings)
{
    ModemPorts ports;
    settings.beginGroup(kPortsGroup);
    for (const QString &key : settings.childKeys()) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const qint64 number = QStringView(key).mid(3).toLongLong(&ok);
        if (ok)
            ports.configure(number, asText(settings.value(key)));
    }
    settings.endGroup();
    return ports;
}

} // namespace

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

LoadResult SettingsStore::load(const ProgramSettingRecord &previous) const
{
    LoadResult result;
    result.settings.record = previous;
    try {
        openOrCreateStore();
    } catch (const Failure &failure) {
        // Nothing can be read then, so every value takes its default; saving
        // will report the problem to the user.
        qCWarning(lcSettings).noquote() << failure.description();
    }

    ProgramSettingRecord &record = result.settings.record;
    QSettings settings(filePath(), QSettings::IniFormat);
    // A file written before the security could be chosen served a plain
    // connection; it keeps doing so. Only a new configuration starts secure.
    // Settings of its own, that is: a [Ports] group alone is no earlier configuration.
    const bool olderFile = !settings.childKeys().isEmpty() && !settings.contains(QStringLiteral("Security"));
    try {
        for (const SettingRule &rule : ProgramSettingRecord::rules()) {
            const QVariant stored = settings.value(QLatin1String(rule.name));
            QString text = stored.isValid() ? asText(stored) : QString::fromLatin1(rule.fallback);
            if (rule.field == &ProgramSettingRecord::Security && olderFile)
                text = securityText(ConnectionSecurity::None);
            if (rule.scrambled && stored.isValid())
                text = unscrambleText(text); // raises: the values after it keep what they held
            if (rule.emptyTakesFallback && text.isEmpty())
                text = QString::fromLatin1(rule.fallback);
            record.*rule.field = text;
        }
    } catch (const Failure &failure) {
        qCWarning(lcSettings).noquote() << "Loading the settings failed:" << failure.boxText();
        result.failure = failure;
        return result;
    }
    for (const SettingRule &rule : ProgramSettingRecord::rules()) {
        if (rule.inKeyring)
            record.*rule.inKeyring = asText(settings.value(QLatin1String(rule.keyringFlagName))) == QLatin1String("1");
    }
    // A hand edit can put into a sequence what the window would refuse. The
    // log names the value and the reason, never the sequence: it may hold a PIN.
    for (const auto &[name, sequence] : {std::pair{"PageSequence", &record.PageSequence},
                                         std::pair{"AlarmSequence", &record.AlarmSequence}}) {
        if (const QString problem = pagingSequenceProblem(*sequence); !problem.isEmpty())
            qCWarning(lcSettings).noquote() << "The stored" << name << "cannot go to the modem:" << problem;
    }
    result.settings.ports = readPorts(settings);
    // Whoever made the entry, its presence is the switch.
    result.settings.launchAtLogin = QFileInfo::exists(autostartPath());
    return result;
}

std::optional<Failure> SettingsStore::save(const ProgramSettingRecord &record, bool launchAtLogin,
                                           const QString &programPath) const
{
    try {
        // No empty file first: a save killed before QSettings puts the whole
        // file in place would leave it empty. The folder keeps the file from
        // others until its mode is set.
        const QString folder = folderPath();
        if (!makeOwnerOnlyFolder(folder))
            throw Failure(Failure::FileAccess, QStringLiteral("Cannot create the folder ") + folder);
        clearOwnerlessLock();
        {
            // A first file is made owner-only from the start, not only once
            // it is complete.
            const OwnerOnlyCreation ownerOnly;
            // Values set before a failure are still written when `settings`
            // goes out of scope; the ones after it are not.
            QSettings settings(filePath(), QSettings::IniFormat);
            for (const SettingRule &rule : ProgramSettingRecord::rules()) {
                const QString &text = record.*rule.field;
                const bool inKeyring = rule.inKeyring && record.*rule.inKeyring;
                if (inKeyring)
                    settings.setValue(QLatin1String(rule.name), QString(QLatin1String(""))); // it is in the keyring
                else
                    settings.setValue(QLatin1String(rule.name), rule.scrambled ? scrambleText(text) : text);
            }
            for (const SettingRule &rule : ProgramSettingRecord::rules()) {
                if (!rule.inKeyring)
                    continue;
                if (record.*rule.inKeyring)
                    settings.setValue(QLatin1String(rule.keyringFlagName), QStringLiteral("1"));
                else
                    settings.remove(QLatin1String(rule.keyringFlagName));
            }
            settings.sync();
            if (settings.status() != QSettings::NoError)
                throw Failure(Failure::FileAccess, QStringLiteral("Cannot write the settings file ") + filePath());
        }
        QFile::setPermissions(filePath(), kOwnerOnly);
        if (launchAtLogin)
            setAutoStart(programPath);
        else
            clearAutoStart();
    } catch (const Failure &failure) {
        qCWarning(lcSettings).noquote() << "Saving the settings failed:" << failure.boxText();
        return failure;
    }
    return std::nullopt;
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

void SettingsStore::setAutoStart(const QString &programPath)
{
    const QString path = autostartPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray entry = (QLatin1String("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Quen Korvelle\n"
                                            "Comment=Pages you when new mail arrives\n"
                                            "Icon=quen-korvelle\n"
                                            "Exec=")
                              + desktopExec(programPath)
                              + QLatin1String("\nTerminal=false\n"
                                              "X-GNOME-Autostart-enabled=true\n"))
                                 .toUtf8();
    const QString error = writeWholeFile(path, entry);
    if (!error.isEmpty())
        throw Failure(Failure::FileAccess,
                      QStringLiteral("Cannot write the autostart entry ") + path + QLatin1String(": ") + error);
}

void SettingsStore::clearAutoStart()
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
