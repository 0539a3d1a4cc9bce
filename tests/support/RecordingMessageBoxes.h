// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "MessageBoxes.h"

#include <QList>

#include <functional>
#include <QString>

// Records every box the program would show, notices among them, and answers
// the boxes that wait from a script (OK, or Yes when nothing is scripted).
class RecordingMessageBoxes final : public MessageBoxes
{
public:
    struct Box
    {
        QString text;
        QString title;
        BoxIcon icon;
        BoxButtons buttons;
        QString kind; // a notice's kind; empty for a box that waits for its answer
    };

    BoxAnswer show(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons) override
    {
        boxes.append({text, title, icon, buttons, QString()});
        if (onShow)
            onShow(boxes.last());
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }

    // A notice has nothing to answer, so it takes nothing from the script.
    void notify(const QString &kind, const QString &text, const QString &title, BoxIcon icon) override
    {
        boxes.append({text, title, icon, BoxButtons::Ok, kind});
        if (onShow)
            onShow(boxes.last());
    }

    QList<Box> boxes;
    QList<BoxAnswer> answers;
    // Runs while the box is "open": before it is answered, or as a notice comes.
    std::function<void(const Box &)> onShow;
};
