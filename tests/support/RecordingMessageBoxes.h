#pragma once

#include "MessageBoxes.h"

#include <QList>

#include <functional>
#include <QString>

// Records every box the program would show and answers it from a script
// (OK, or Yes when nothing is scripted).
class RecordingMessageBoxes final : public MessageBoxes
{
public:
    struct Box
    {
        QString text;
        QString title;
        BoxIcon icon;
        BoxButtons buttons;
    };

    BoxAnswer show(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons) override
    {
        boxes.append({text, title, icon, buttons});
        if (onShow)
            onShow(boxes.last());
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }

    QList<Box> boxes;
    QList<BoxAnswer> answers;
    // Runs while the box is "open", before it is answered.
    std::function<void(const Box &)> onShow;
};
