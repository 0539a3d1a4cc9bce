// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QObject>
#include <QString>
#include <QValidator>

class QLineEdit;
class QWidget;

// A key filter for a text field: characters outside `allowed` are dropped,
// whether typed, pasted or dropped in, and a text that would grow beyond `most`
// characters is refused as a whole.
class CharacterFilter final : public QValidator
{
    Q_OBJECT
public:
    CharacterFilter(QString allowed, int most, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    QString m_allowed;
    int m_most;
};

// The whole text is selected whenever the field gets the focus, by mouse as by
// keyboard, so that typing replaces it.
void selectAllOnFocus(QLineEdit *field);

// The field keeps its text unselected when the focus arrives by Tab, which Qt
// would otherwise select; the caret is simply there.
void keepSelectionOnTab(QWidget *field);

// Typed letters go in as capitals; pasted text and text set by the program are
// taken as they are.
void typeInCapitals(QLineEdit *field);
