// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class frmAbout;
}

// The About window: the program's name and version, its licence and a warning. It has no
// title bar and only its OK button closes it; it is made for one showing.
class frmAbout final : public QDialog
{
    Q_OBJECT
public:
    // Centred on `owner`, which it is modal to.
    explicit frmAbout(QWidget *owner);
    ~frmAbout() override;

    // Where the window's top-left goes so that it is centred on `owner`,
    // wherever that puts it, off the screen included.
    static QPoint centredOn(const QRect &owner, const QSize &own);

    Ui::frmAbout &controls() { return *m_ui; }

public Q_SLOTS:
    // Escape and the window manager's close ask for this; only OK closes.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::frmAbout> m_ui;
    bool m_okPressed = false;
};
