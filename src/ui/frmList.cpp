// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "frmList.h"

#include "ui_frmList.h"

#include "Application.h"
#include "Failure.h"
#include "FieldBehaviour.h"
#include "ListEntries.h"
#include "ListFile.h"
#include "MessageBoxes.h"
#include "SpaceTrim.h"
#include "TrayIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLoggingCategory>
#include <QSessionManager>

Q_LOGGING_CATEGORY(lcListEditor, "korvelle.lists")

namespace {

constexpr int kHelpContext = 3;

QString titleOf(frmList::List list)
{
    switch (list) {
    case frmList::List::Sender:
        return QStringLiteral("Sender List");
    case frmList::List::Subject:
        return QStringLiteral("Subject List");
    case frmList::List::Vip:
        return QStringLiteral("VIP Senders");
    }
    return {};
}

QString failureText(const Failure &failure, const QString &lastLine)
{
    return QStringLiteral("Error ") + failure.boxText() + QStringLiteral("\r\n") + lastLine;
}

} // namespace

frmList::frmList(List list, MessageBoxes &boxes, QWidget *owner)
    : QDialog(owner), m_ui(std::make_unique<Ui::frmList>()), m_boxes(boxes), m_entries(new ListEntries(this)),
      m_fileName(fileOf(list))
{
    m_ui->setupUi(this);
    setWindowTitle(titleOf(list));
    // A fixed dialog frame with a close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setModal(true);
    m_ui->picList->setPixmap(programIcon().pixmap(QSize(64, 64)));

    m_ui->lstItem->setModel(m_entries);
    m_ui->txtItem->installEventFilter(this);
    m_ui->lstItem->installEventFilter(this);
    selectAllOnFocus(m_ui->txtItem);

    connect(m_ui->cmdClearAll, &QPushButton::clicked, this, &frmList::cmdClearAll_Click);
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &frmList::cmdSave_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmList::reject);
    connect(m_ui->cmdHelp, &QPushButton::clicked, this, [this] { Q_EMIT helpClicked(kHelpContext); });
    connect(m_ui->txtItem, &QLineEdit::textEdited, this, &frmList::addPastedLines);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &frmList::sessionEnding);

    loadList();
    offerUnsaved();
    m_ui->txtItem->setFocus(Qt::OtherFocusReason);
}

frmList::~frmList() = default;

QString frmList::fileOf(List list)
{
    switch (list) {
    case List::Sender:
        return ListFile::senderList();
    case List::Subject:
        return ListFile::subjectList();
    case List::Vip:
        return ListFile::vipList();
    }
    return {};
}

void frmList::run()
{
    exec();
    if (isVisible()) {
        keepUnsaved();
        m_listChanged = false;
        QDialog::reject();
    }
}

QStringList frmList::entries() const
{
    return m_entries->entries();
}

void frmList::loadList()
{
    m_listChanged = false;
    m_entries->clear();
    if (!ListFile::listExists(m_fileName))
        return;
    QStringList read;
    try {
        ListFile::readList(m_fileName, read);
    } catch (const Failure &failure) {
        m_entries->setEntries(read);
        m_boxes.show(failureText(failure, QStringLiteral("Unable to access ") + m_fileName + QLatin1Char('.')),
                     Application::programCaption(), BoxIcon::Stop);
        return;
    }
    m_entries->setEntries(read);
}

void frmList::offerUnsaved()
{
    const QString unsaved = ListFile::unsavedList(m_fileName);
    if (!ListFile::listExists(unsaved))
        return;
    switch (m_boxes.show(QStringLiteral("The list was changed but not saved when the program last ended.\r\n"
                                        "Restore those changes?"),
                         QStringLiteral("Restore List"), BoxIcon::Question, BoxButtons::YesNo)) {
    case BoxAnswer::Yes:
        break;
    case BoxAnswer::No:
        removeUnsaved();
        return;
    default:
        return; // the program is ending: offered again next time
    }
    QStringList kept;
    try {
        ListFile::readList(unsaved, kept);
    } catch (const Failure &failure) {
        // The copy stays for another try; the list stays as the file has it.
        m_boxes.show(failureText(failure, QStringLiteral("Unable to access ") + unsaved + QLatin1Char('.')),
                     Application::programCaption(), BoxIcon::Stop);
        return;
    }
    // Changes as they were, still to be saved: the copy goes once they are.
    m_entries->setEntries(kept);
    m_listChanged = true;
}

void frmList::keepUnsaved()
{
    if (!m_listChanged)
        return;
    const QString unsaved = ListFile::unsavedList(m_fileName);
    try {
        ListFile::keepUnsaved(m_fileName, m_entries->entries());
    } catch (const Failure &failure) {
        qCWarning(lcListEditor).noquote() << "The changes to" << m_fileName << "were not saved and could not be kept:"
                                          << failure.description();
        return;
    }
    qCInfo(lcListEditor).noquote() << "The changes to" << m_fileName << "were not saved; kept in" << unsaved
                                   << "until the list is edited again";
}

void frmList::removeUnsaved()
{
    const QString path = ListFile::listPath(ListFile::unsavedList(m_fileName));
    if (QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcListEditor).noquote() << "Cannot remove" << path;
}

void frmList::sessionEnding(QSessionManager &manager)
{
    if (!isVisible() || !m_listChanged)
        return;
    // Asked only where the session manager lets the program ask; otherwise
    // the changes are kept for next time, and the window stays in case the
    // logout is cancelled.
    if (manager.allowsInteraction()) {
        reject();
        manager.release();
    } else {
        keepUnsaved();
    }
}

int frmList::enterEntry(const QString &text, bool &added)
{
    int row = m_entries->find(text);
    added = row < 0;
    if (added) {
        row = m_entries->insert(text);
        m_listChanged = true;
    }
    return row;
}

void frmList::addTypedText()
{
    const QString text = m_ui->txtItem->text();
    if (text.isEmpty())
        return;
    bool added = false;
    const int row = enterEntry(text, added);
    m_ui->txtItem->clear();
    m_ui->txtItem->setFocus(Qt::OtherFocusReason);
    selectRow(row, added);
}

void frmList::addPastedLines(const QString &text)
{
    // A line break in an entry would be written as two lines and read back as
    // two entries: text pasted or dropped in with line breaks goes in line by
    // line, as if each non-empty line had been typed and entered.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return;
    int row = -1;
    bool added = false;
    for (const QString &line : ListFile::linesOf(text)) {
        if (!line.isEmpty())
            row = enterEntry(line, added);
    }
    m_ui->txtItem->clear();
    if (row >= 0)
        selectRow(row, added);
}

void frmList::extractSelected()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_ui->txtItem->setText(m_entries->takeAt(row));
    if (row < m_entries->count())
        selectRow(row, false);
    else if (row > 0)
        selectRow(row - 1, false);
    else
        m_ui->lstItem->selectionModel()->clear();
    m_listChanged = true;
}

void frmList::cmdClearAll_Click()
{
    if (m_boxes.show(QStringLiteral("Confirm clear all items in the List?"), QStringLiteral("Clear List"),
                     BoxIcon::Question, BoxButtons::YesNo)
        != BoxAnswer::Yes)
        return;
    m_entries->clear();
    m_listChanged = true;
}

void frmList::cmdSave_Click()
{
    if (saveList())
        accept();
}

bool frmList::saveList()
{
    try {
        ListFile::writeList(m_fileName, m_entries->entries());
    } catch (const Failure &failure) {
        m_boxes.show(failureText(failure, QStringLiteral("Output to ") + m_fileName + QStringLiteral(" failed.")),
                     Application::programCaption(), BoxIcon::Stop);
        return false;
    }
    m_listChanged = false;
    removeUnsaved();
    return true;
}

void frmList::reject()
{
    if (m_listChanged) {
        switch (m_boxes.show(QStringLiteral("Changes not saved to file.\r\nSave now?"), QStringLiteral("Save to File"),
                             BoxIcon::Question, BoxButtons::YesNo)) {
        case BoxAnswer::Yes:
            // A failure is shown and the window stays with the changes: the
            // user may free the disk and save, or close again and answer No.
            if (!saveList())
                return;
            break;
        case BoxAnswer::No:
            removeUnsaved(); // dropped by choice, a copy kept earlier with them
            break;
        default:
            keepUnsaved(); // the program ended under the question
            break;
        }
    }
    m_listChanged = false;
    QDialog::reject();
}

void frmList::selectRow(int row, bool toTop)
{
    const QModelIndex index = m_entries->index(row);
    m_ui->lstItem->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_ui->lstItem->scrollTo(index, toTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
}

int frmList::selectedRow() const
{
    const QModelIndexList selected = m_ui->lstItem->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

bool frmList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->txtItem) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Consumed even on an empty box: no default button, no beep.
                addTypedText();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const QString trimmed = trimmedSpaces(m_ui->txtItem->text());
            if (trimmed != m_ui->txtItem->text())
                m_ui->txtItem->setText(trimmed);
        }
    } else if (watched == m_ui->lstItem && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier)
            extractSelected();
        // The key goes on to the list, where it does nothing more.
    }
    return QDialog::eventFilter(watched, event);
}

void frmList::keyPressEvent(QKeyEvent *event)
{
    // No default and no cancel button: Enter presses only the button that has
    // the focus (as Space does), and Escape none.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void frmList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_ui->txtItem->setFocus(Qt::OtherFocusReason);
}
