// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// A fresh temporary folder that serves as XDG_CONFIG_HOME and as the working
// folder for as long as the object lives, so no test touches the user's files
// or another test's.
class TestHome final
{
public:
    TestHome()
        : m_previousCwd(QDir::currentPath()), m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        QVERIFY2(m_dir.isValid(), "cannot make a temporary folder");
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        QDir(m_dir.path()).mkpath(QStringLiteral("work"));
        qputenv("XDG_CONFIG_HOME", config().toLocal8Bit());
        QDir::setCurrent(work());
    }
    ~TestHome()
    {
        QDir::setCurrent(m_previousCwd);
        if (m_previousConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString config() const { return m_dir.path() + QStringLiteral("/config"); }
    QString work() const { return m_dir.path() + QStringLiteral("/work"); }

private:
    QTemporaryDir m_dir;
    QString m_previousCwd;
    QByteArray m_previousConfig;
};
