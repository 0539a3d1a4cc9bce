// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QDialog>

#include <memory>

class ListEntries;
class MessageBoxes;
class QSessionManager;

namespace Ui {
class frmList;
}

// The editor of one list, the sender list, the subject list or the VIP list:
// the same window and behaviour for each, differing only in title, file and
// the wording of its failure boxes. Each opening starts from the list file; the
// only lasting effect is that file.
class frmList final : public QDialog
{
    Q_OBJECT
public:
    enum class List { Sender, Subject, Vip };
    // The list file each list is kept in.
    static QString fileOf(List list);

    // Loads the list; a file that cannot be read is reported through `boxes`
    // and the window opens with what was read. Changes kept when the program
    // last ended unasked are offered back.
    frmList(List list, MessageBoxes &boxes, QWidget *owner = nullptr);
    ~frmList() override;

    // Shown modally until closed in any way. When the event loop is left
    // under it (the program ending), no question can be answered any more:
    // unsaved changes are kept beside the list file and offered next time.
    void run();

    // True while the list shown differs from what was last read or written.
    bool ListChanged() const { return m_listChanged; }
    // The entries as shown, first to last.
    QStringList entries() const;

    Ui::frmList &controls() { return *m_ui; }

Q_SIGNALS:
    // The Help button: the help topic of the list editors (the filter lists'
    // topic, which tells how the editor is used, for the VIP list too).
    void helpClicked(int context);

public Q_SLOTS:
    // Every way of closing but Save ends here: the unsaved-changes prompt,
    // which cannot keep the window open.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadList();
    void offerUnsaved();
    void keepUnsaved();
    void removeUnsaved();
    void sessionEnding(QSessionManager &manager);
    int enterEntry(const QString &text, bool &added);
    void addTypedText();
    void addPastedLines(const QString &text);
    void extractSelected();
    void cmdClearAll_Click();
    void cmdSave_Click();
    bool saveList();
    void selectRow(int row, bool toTop);
    int selectedRow() const;

    std::unique_ptr<Ui::frmList> m_ui;
    MessageBoxes &m_boxes;
    ListEntries *m_entries;
    QString m_fileName;
    bool m_listChanged = false;
};
