// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "MessageBoxes.h"

#include <QHash>
#include <QPointer>
#include <QString>

class QMessageBox;

// The program's boxes as QMessageBox windows: a question waits for its
// answer; a notice stays on the screen until its OK and lets the program go
// on meanwhile.
class QtMessageBoxes final : public MessageBoxes
{
public:
    QtMessageBoxes() = default;
    // Notices still open go with it.
    ~QtMessageBoxes() override;
    QtMessageBoxes(const QtMessageBoxes &) = delete;
    QtMessageBoxes &operator=(const QtMessageBoxes &) = delete;

    BoxAnswer show(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons) override;
    void notify(const QString &kind, const QString &text, const QString &title, BoxIcon icon) override;

private:
    // The open notice of each kind; a closed one deletes itself.
    QHash<QString, QPointer<QMessageBox>> m_notices;
};
