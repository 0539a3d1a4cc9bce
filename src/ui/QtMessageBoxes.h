#pragma once

#include "MessageBoxes.h"

// The program's boxes as QMessageBox windows.
class QtMessageBoxes final : public MessageBoxes
{
public:
    BoxAnswer show(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons) override;
};
