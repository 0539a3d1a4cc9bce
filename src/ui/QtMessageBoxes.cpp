// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "QtMessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

QMessageBox::Icon qtIconOf(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None: break;
    case BoxIcon::Stop: return QMessageBox::Critical;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A Yes/No question answered only by its buttons. QMessageBox takes No for
// Escape and for the window's close button, and a question such as "Save
// now?" answered No by a reflex drops what the user typed. With No as its
// escape button set aside, Qt picks it again when the box shows, so the two
// ways out are refused here instead.
class QuestionBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

QString shownText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace

QtMessageBoxes::~QtMessageBoxes()
{
    for (const QPointer<QMessageBox> &box : std::as_const(m_notices))
        delete box.data();
}

BoxAnswer QtMessageBoxes::show(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons)
{
    QWidget *const owner = QApplication::activeWindow();
    if (buttons == BoxButtons::YesNo) {
        QuestionBox box(qtIconOf(icon), title, shownText(text), QMessageBox::Yes | QMessageBox::No, owner);
        box.setTextFormat(Qt::PlainText); // texts may hold server or user input
        box.setDefaultButton(QMessageBox::Yes);
        // Neither button: the event loop was left under it, the program is ending.
        switch (box.exec()) {
        case QMessageBox::Yes: return BoxAnswer::Yes;
        case QMessageBox::No: return BoxAnswer::No;
        default: return BoxAnswer::None;
        }
    }
    QMessageBox box(qtIconOf(icon), title, shownText(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return BoxAnswer::Ok;
}

void QtMessageBoxes::notify(const QString &kind, const QString &text, const QString &title, BoxIcon icon)
{
    if (const QPointer<QMessageBox> open = m_notices.take(kind))
        open->close();
    // No owner window: it outlives a list editor or About window that was in
    // front when it came, and stays up when the settings window is hidden.
    auto *const box = new QMessageBox(qtIconOf(icon), title, shownText(text), QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal); // a QMessageBox is modal unless told otherwise
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_notices.insert(kind, box);
    box->show();
}
