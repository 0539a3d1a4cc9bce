// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <sys/stat.h>

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    // Unbuffered, because a buffered write that the disk cuts short is not
    // reported and would be committed as if whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const qint64 written = bytes.isEmpty() ? 0 : file.write(bytes);
    if (written != bytes.size()) {
        const QString error = written < 0
            ? file.errorString()
            : QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
        file.cancelWriting();
        file.commit();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString writeOwnerOnlyFile(const QString &path, const QByteArray &bytes)
{
    // No empty placeholder is made first: a kill right after it would leave
    // a file that is neither the old state nor the new.
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const OwnerOnlyCreation ownerOnly;
    return writeWholeFile(path, bytes);
}

QString writeWholeFileModeOf(const QString &path, const QByteArray &bytes, const QString &model)
{
    struct stat modelStat = {};
    if (::stat(QFile::encodeName(model).constData(), &modelStat) != 0)
        return writeWholeFile(path, bytes);
    const mode_t mode = modelStat.st_mode & 07777;
    // A replacement takes the mode of the file it replaces; a first file is
    // created under a umask that leaves the model's bits at most.
    if (QFileInfo::exists(path))
        ::chmod(QFile::encodeName(path).constData(), mode);
    const mode_t previous = ::umask(~mode & 0777);
    const QString error = writeWholeFile(path, bytes);
    ::umask(previous);
    return error;
}

OwnerOnlyCreation::OwnerOnlyCreation() : m_previous(::umask(S_IRWXG | S_IRWXO)) {}

OwnerOnlyCreation::~OwnerOnlyCreation()
{
    ::umask(m_previous);
}

bool makeOwnerOnlyFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QString writeOwnerOnlyFileMakingFolder(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeOwnerOnlyFolder(folder))
        return QStringLiteral("cannot create the folder ") + folder;
    return writeOwnerOnlyFile(path, bytes);
}

SmallFileRead readSmallFile(const QString &path, qint64 mostBytes)
{
    SmallFileRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    read.exists = true;
    if (const qint64 size = QFileInfo(path).size(); size > mostBytes)
        read.problem = QStringLiteral("it is %1 bytes long").arg(size);
    else if (!file.open(QIODevice::ReadOnly))
        read.problem = file.errorString();
    else
        read.bytes = file.readAll();
    return read;
}

QByteArray textField(const QString &text)
{
    // "-" stands for an empty text, so a text "-" is written encoded.
    return text.isEmpty() ? QByteArray("-") : QUrl::toPercentEncoding(text, "@:[]/+", "-");
}

QString textOfField(const QByteArray &field)
{
    return field == "-" ? QString() : QUrl::fromPercentEncoding(field);
}

QByteArray timeField(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs).toLatin1() : QByteArray("-");
}

bool readTimeField(const QByteArray &field, QDateTime *time)
{
    *time = field == "-" ? QDateTime() : QDateTime::fromString(QString::fromLatin1(field), Qt::ISODateWithMs);
    return field == "-" || time->isValid();
}
