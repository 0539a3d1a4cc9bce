// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "QtMessageBoxes.h"

#include <QApplication>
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
    QMessageBox box(qtIconOf(icon), title, shownText(text), QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // texts may hold server or user input
    if (buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int pressed = box.exec();
    if (buttons == BoxButtons::YesNo)
        return pressed == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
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
