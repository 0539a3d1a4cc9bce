// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "frmAbout.h"

#include "ui_frmAbout.h"

#include "Application.h"
#include "TrayIcon.h"

#include <QCloseEvent>

namespace {

// The window's inside: 5880 x 3345 twips at 15 twips a pixel.
constexpr QSize kSize(392, 223);

} // namespace

frmAbout::frmAbout(QWidget *owner)
    : QDialog(owner), m_ui(std::make_unique<Ui::frmAbout>())
{
    m_ui->setupUi(this);
    // A dialog frame without title bar, close box or system menu; no taskbar
    // button since it has an owner.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setModal(true);
    setFixedSize(kSize);
    m_ui->Picture1->setPixmap(programIcon().pixmap(QSize(64, 64)));
    m_ui->lblProgramName->setText(Application::programCaption());
    connect(m_ui->cmdOK, &QPushButton::clicked, this, [this] {
        m_okPressed = true;
        accept();
    });

    if (owner) {
        // Made native first, so that its outer size counts the frame the
        // window system gives it, as the owner's does.
        winId();
        const QWidget *window = owner->window();
        move(centredOn(window->frameGeometry(), frameGeometry().size()));
    }
}

frmAbout::~frmAbout() = default;

QPoint frmAbout::centredOn(const QRect &owner, const QSize &own)
{
    // Half the difference in single precision, then to the nearest pixel;
    // the result is not pulled back onto the screen.
    const float left = float(owner.x()) + (float(owner.width()) - float(own.width())) / 2.0f;
    const float top = float(owner.y()) + (float(owner.height()) - float(own.height())) / 2.0f;
    return QPoint(qRound(left), qRound(top));
}

void frmAbout::reject()
{
}

void frmAbout::closeEvent(QCloseEvent *event)
{
    if (m_okPressed)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
