// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QByteArray>
#include <QDebug>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: when it does not, the input is
// a finding, and libFuzzer keeps it as a crash.
#define FUZZ_CHECK(condition, what)                                                                              \
    do {                                                                                                         \
        if (!(condition)) {                                                                                      \
            std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n  %s\n", __FILE__, __LINE__, #condition,      \
                         qPrintable(QString(what)));                                                             \
            std::abort();                                                                                        \
        }                                                                                                        \
    } while (false)

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The program logs what it makes of bad input (a list read as Latin-1, a
// settings value that does not unscramble); at every run that is only noise.
inline void quietLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

// A text for the report of a finding, control characters spelt out.
inline QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() > 0x7e)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The events a reply reader made of an input, for the report of a finding:
// each as its kind, its code and its text.
template<typename Events>
QString shownEvents(const Events &events)
{
    QString out;
    for (const auto &event : events)
        out += QStringLiteral("[%1 %2 %3]").arg(int(event.kind)).arg(event.code).arg(shown(QString::fromLatin1(event.text)));
    return out;
}

} // namespace fuzz
