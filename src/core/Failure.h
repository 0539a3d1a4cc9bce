// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

#include <exception>

// A failing operation raised to a caller that settles what then happens. The
// procedures that end at the first failure catch it at their boundary and show
// "number: description".
class Failure final : public std::exception
{
public:
    Failure(int number, QString description)
        : m_number(number), m_description(std::move(description)) {}

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    QString boxText() const { return QString::number(m_number) + QLatin1String(": ") + m_description; }
    const char *what() const noexcept override { return "Failure"; }

    // Numbers the program gives its own failures.
    enum Number {
        InvalidCharacter = 5,  // a character the scrambler cannot code
        FileAccess = 75,       // a file or folder that cannot be written or removed
    };

private:
    int m_number;
    QString m_description;
};
