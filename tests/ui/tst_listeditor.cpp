// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

// The filter list editor as its user meets it: loading, typing entries in,
// taking them out with Shift+Delete, Clear All, Save and every way of closing,
// against real list files in a folder of the test's own, with the boxes
// recorded and answered from a script.

#include "EndOnSignals.h"
#include "Failure.h"
#include "ListFile.h"
#include "ProgramWorld.h"
#include "SettingsStore.h"
#include "TestWorld.h"
#include "frmKorvelle.h"
#include "frmList.h"
#include "ui_frmKorvelle.h"
#include "ui_frmList.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QSessionManager>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using List = frmList::List;

namespace {

const QString kTitle = QStringLiteral("Quen Korvelle 3.0");

QString fileOf(List list)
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

void writeBytes(List list, const QByteArray &bytes)
{
    const QString path = ListFile::listPath(fileOf(list));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString unsavedPath(List list)
{
    return ListFile::listPath(ListFile::unsavedList(fileOf(list)));
}

QByteArray readBytes(List list)
{
    QFile file(ListFile::listPath(fileOf(list)));
    if (!file.open(QIODevice::ReadOnly))
        return "(no file)";
    return file.readAll();
}

// Writes fail for as long as it lives, by a file size limit, which stops root
// too.
class SmallFileLimit final
{
public:
    SmallFileLimit()
        : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit small = m_previous;
        small.rlim_cur = 16;
        m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~SmallFileLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    SmallFileLimit(const SmallFileLimit &) = delete;
    SmallFileLimit &operator=(const SmallFileLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    void (*m_handler)(int);
    rlimit m_previous{};
    bool m_set = false;
};

// An editor opened on a list file that holds `bytes` (none: no file), shown
// and active.
struct World : TestWorld
{
    std::unique_ptr<frmList> editor;
    Ui::frmList *ui = nullptr;
    List list = List::Sender;

    bool open(List which = List::Sender)
    {
        list = which;
        editor = std::make_unique<frmList>(which, boxes);
        ui = &editor->controls();
        editor->show();
        QApplication::setActiveWindow(editor.get());
        return QTest::qWaitForWindowActive(editor.get());
    }
    bool open(List which, const QByteArray &bytes)
    {
        writeBytes(which, bytes);
        return open(which);
    }

    QString focused() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }
    int selectedRow() const
    {
        const QModelIndexList selected = ui->lstItem->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    QString selectedText() const
    {
        const int row = selectedRow();
        return row < 0 ? QString() : editor->entries().at(row);
    }
    void select(int row)
    {
        ui->lstItem->setFocus(Qt::OtherFocusReason);
        ui->lstItem->selectionModel()->setCurrentIndex(ui->lstItem->model()->index(row, 0),
                                                       QItemSelectionModel::ClearAndSelect);
    }
    void type(const QString &text)
    {
        ui->txtItem->setFocus(Qt::OtherFocusReason);
        ui->txtItem->clear();
        QTest::keyClicks(ui->txtItem, text);
    }
};

QByteArray linesOf(const QStringList &entries)
{
    QByteArray bytes;
    for (const QString &entry : entries)
        bytes += entry.toUtf8() + "\r\n";
    return bytes;
}

} // namespace

class tst_ListEditor final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowForEachList_data();
    void windowForEachList();
    void noButtonIsDefault();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void loadsSorted_data();
    void loadsSorted();
    void unreadableFile_data();
    void unreadableFile();
    void enterAddsAtItsPlace_data();
    void enterAddsAtItsPlace();
    void addedEntryIsTheTopLine();
    void spacesTrimmedOnLeaving_data();
    void spacesTrimmedOnLeaving();
    void pastedLinesAreEntries_data();
    void pastedLinesAreEntries();
    void selectAllOnFocus();
    void shiftDelete_data();
    void shiftDelete();
    void clearAll_data();
    void clearAll();
    void saveWritesSortedAndCloses();
    void closing_data();
    void closing();
    void failedWrite_data();
    void failedWrite();
    void editListOpensTheEditor_data();
    void editListOpensTheEditor();
    // Last: a signal gives up every wait of the process for good.
    void endingUnaskedKeepsTheChanges_data();
    void endingUnaskedKeepsTheChanges();
};

void tst_ListEditor::windowForEachList_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QString>("title");
    QTest::newRow("sender") << List::Sender << "Sender List";
    QTest::newRow("subject") << List::Subject << "Subject List";
    QTest::newRow("VIP senders") << List::Vip << "VIP Senders";
}

void tst_ListEditor::windowForEachList()
{
    QFETCH(List, list);
    QFETCH(QString, title);
    World w;
    QVERIFY(w.open(list, "x\r\n"));

    QCOMPARE(w.editor->windowTitle(), title);
    QCOMPARE(w.editor->entries(), QStringList{"x"});
    QVERIFY(w.editor->isModal());
    QCOMPARE(w.focused(), QStringLiteral("txtItem"));
    QCOMPARE(w.ui->txtItem->toolTip(), QStringLiteral("Press Enter to insert Item into the List below"));
    QCOMPARE(w.ui->lstItem->toolTip(), QStringLiteral("Press Shift+Del to extract item from List for editing"));
    QCOMPARE(w.ui->cmdClearAll->toolTip(), QStringLiteral("Clear all items from List"));
    QCOMPARE(w.ui->cmdSave->toolTip(), QStringLiteral("Save List to Disk"));
    QCOMPARE(w.ui->cmdCancel->toolTip(), QStringLiteral("Exit without saving"));
    QVERIFY(!(w.editor->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    QStringList order;
    for (int i = 0; i < 6; ++i) {
        order.append(w.focused());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"txtItem", "lstItem", "cmdClearAll", "cmdSave", "cmdHelp", "cmdCancel"}));
    QCOMPARE(w.focused(), QStringLiteral("txtItem"));
}

// Escape presses no button, wherever the focus is; nor does Enter where no
// button has the focus.
void tst_ListEditor::noButtonIsDefault()
{
    World w;
    QVERIFY(w.open(List::Sender, "a\r\nb\r\n"));
    w.select(0);
    QTest::keyClick(w.ui->txtItem, Qt::Key_X);
    for (QWidget *widget : std::initializer_list<QWidget *>{w.ui->txtItem, w.ui->lstItem, w.ui->cmdClearAll,
                                                            w.ui->cmdSave, w.ui->cmdHelp, w.ui->cmdCancel}) {
        widget->setFocus(Qt::OtherFocusReason);
        if (!qobject_cast<QPushButton *>(widget)) {
            QTest::keyClick(widget, Qt::Key_Return);
            QTest::keyClick(widget, Qt::Key_Enter);
        }
        QTest::keyClick(widget, Qt::Key_Escape);
    }
    for (QPushButton *button : {w.ui->cmdClearAll, w.ui->cmdSave, w.ui->cmdHelp, w.ui->cmdCancel})
        QVERIFY(!button->isDefault() && !button->autoDefault());
    QVERIFY(w.editor->isVisible());
    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(readBytes(List::Sender), QByteArray("a\r\nb\r\n"));
}

void tst_ListEditor::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("boxTitle"); // the box it brings up, answered No; empty: none
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QByteArray>("file");
    const QByteArray before = "b\r\na\r\n";
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const char *const name = key == Qt::Key_Return ? "Return" : "Enter";
        QTest::addRow("%s on Clear All: its question", name) << "cmdClearAll" << "Clear List" << false << false << before;
        QTest::addRow("%s on Save: saved and closed", name) << "cmdSave" << "" << true << false << QByteArray("a\r\nb\r\nc\r\n");
        QTest::addRow("%s on Help: the help", name) << "cmdHelp" << "" << false << true << before;
        QTest::addRow("%s on Cancel: the closing prompt", name) << "cmdCancel" << "Save to File" << true << false << before;
    }
}

// A real key press on the window, which Qt gives to the focused button.
void tst_ListEditor::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(QString, boxTitle);
    QFETCH(bool, closes);
    QFETCH(bool, help);
    QFETCH(QByteArray, file);
    const Qt::Key key = QByteArray(QTest::currentDataTag()).startsWith("Return") ? Qt::Key_Return : Qt::Key_Enter;
    World w;
    QVERIFY(w.open(List::Subject, "b\r\na\r\n"));
    w.type(QStringLiteral("c"));
    QTest::keyClick(w.ui->txtItem, Qt::Key_Return);
    QSignalSpy helpAsked(w.editor.get(), &frmList::helpClicked);
    w.boxes.answers = {BoxAnswer::No};
    auto *const focused = w.editor->findChild<QPushButton *>(button);
    QVERIFY(focused);
    focused->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.focused(), button);

    QTest::keyClick(w.editor->windowHandle(), key);

    QStringList titles;
    for (const RecordingMessageBoxes::Box &box : std::as_const(w.boxes.boxes))
        titles.append(box.title);
    QCOMPARE(titles, boxTitle.isEmpty() ? QStringList() : QStringList{boxTitle});
    QCOMPARE(w.editor->isVisible(), !closes);
    QCOMPARE(helpAsked.count(), help ? 1 : 0);
    if (help)
        QCOMPARE(helpAsked.first().first().toInt(), 3);
    QCOMPARE(readBytes(List::Subject), file);
}

void tst_ListEditor::loadsSorted_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "(none)": no file
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("no file") << QByteArray("(none)") << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("empty line and letter case") << QByteArray("b\r\n\r\nA\r\n") << QStringList{"", "A", "b"};
    QTest::newRow("letter case ignored, file order among equals")
        << QByteArray("beta\r\nAlpha\r\nBETA\r\nalpha\r\nGamma\r\n")
        << QStringList{"Alpha", "alpha", "beta", "BETA", "Gamma"};
    QTest::newRow("the same line twice") << QByteArray("same\r\nx\r\nsame\r\n") << QStringList{"same", "same", "x"};
    QTest::newRow("spaces kept") << QByteArray(" b \r\na\r\n") << QStringList{" b ", "a"};
}

void tst_ListEditor::loadsSorted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    for (const List list : {List::Sender, List::Subject}) {
        World w;
        if (bytes == "(none)")
            QVERIFY(w.open(list));
        else
            QVERIFY(w.open(list, bytes));

        QCOMPARE(w.editor->entries(), shown);
        QCOMPARE(w.ui->lstItem->model()->rowCount(), shown.size());
        QVERIFY(w.boxes.boxes.isEmpty());
        QVERIFY(!w.editor->ListChanged());
        QCOMPARE(w.selectedRow(), -1);
    }
}

void tst_ListEditor::unreadableFile_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("sender") << List::Sender << "Unable to access Sender.dat.";
    QTest::newRow("subject") << List::Subject << "Unable to access Subject.dat.";
    QTest::newRow("VIP senders") << List::Vip << "Unable to access VIP.dat.";
}

// A list path that is a folder exists but cannot be read: the box, then the
// window opens empty and unchanged.
void tst_ListEditor::unreadableFile()
{
    QFETCH(List, list);
    QFETCH(QString, lastLine);
    World w;
    QVERIFY(QDir().mkpath(ListFile::listPath(fileOf(list))));
    QString textWhileLoading;
    bool visibleAtBox = true;
    w.boxes.onShow = [&](const RecordingMessageBoxes::Box &) { visibleAtBox = w.editor && w.editor->isVisible(); };

    QVERIFY(w.open(list));

    QCOMPARE(w.boxes.boxes.size(), 1);
    const RecordingMessageBoxes::Box box = w.boxes.boxes[0];
    const QString expectedStart = QStringLiteral("Error %1: Cannot open %2: ")
                                      .arg(int(Failure::FileAccess))
                                      .arg(ListFile::listPath(fileOf(list)));
    QVERIFY2(box.text.startsWith(expectedStart), qPrintable(box.text));
    QVERIFY2(box.text.endsWith(QStringLiteral("\r\n") + lastLine), qPrintable(box.text));
    QCOMPARE(box.text.count(QStringLiteral("\r\n")), 1);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, BoxIcon::Stop);
    QCOMPARE(box.buttons, BoxButtons::Ok);
    QVERIFY(!visibleAtBox);
    QVERIFY(w.editor->isVisible());
    QVERIFY(w.editor->entries().isEmpty());
    QVERIFY(!w.editor->ListChanged());
}

void tst_ListEditor::enterAddsAtItsPlace_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("changed");

    const QByteArray abc = "ABC\r\nm\r\nzed\r\n";
    QTest::newRow("new entry at its sorted place") << abc << "Lima" << QStringList{"ABC", "Lima", "m", "zed"} << 1
                                                   << true;
    QTest::newRow("first") << abc << "0" << QStringList{"0", "ABC", "m", "zed"} << 0 << true;
    QTest::newRow("last") << abc << "zz" << QStringList{"ABC", "m", "zed", "zz"} << 3 << true;
    QTest::newRow("into an empty list") << QByteArray() << "one" << QStringList{"one"} << 0 << true;
    QTest::newRow("duplicate in another letter case") << abc << "abc" << QStringList{"ABC", "m", "zed"} << 0
                                                      << false;
    QTest::newRow("exact duplicate") << abc << "zed" << QStringList{"ABC", "m", "zed"} << 2 << false;
    QTest::newRow("a line held twice") << QByteArray("same\r\nsame\r\n") << "SAME" << QStringList{"same", "same"}
                                       << 0 << false;
    QTest::newRow("spaces kept as typed") << abc << "  abc " << QStringList{"  abc ", "ABC", "m", "zed"} << 0
                                          << true;
    QTest::newRow("empty box") << abc << "" << QStringList{"ABC", "m", "zed"} << -1 << false;
}

void tst_ListEditor::enterAddsAtItsPlace()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(int, selected);
    QFETCH(bool, changed);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        World w;
        QVERIFY(w.open(List::Subject, bytes));
        QSignalSpy reachedTheBox(w.ui->txtItem, &QLineEdit::returnPressed);
        w.type(typed);

        QTest::keyClick(w.ui->txtItem, Qt::Key(key));

        QCOMPARE(w.editor->entries(), shown);
        QCOMPARE(w.selectedRow(), selected);
        QCOMPARE(w.editor->ListChanged(), changed);
        QCOMPARE(w.ui->txtItem->text(), QString());
        QCOMPARE(w.focused(), QStringLiteral("txtItem"));
        // Consumed: the box never sees it.
        QCOMPARE(reachedTheBox.count(), 0);
        QVERIFY(w.boxes.boxes.isEmpty());
        QVERIFY(w.editor->isVisible());
        QCOMPARE(readBytes(List::Subject), bytes);
    }
}

void tst_ListEditor::addedEntryIsTheTopLine()
{
    QStringList entries;
    for (int i = 0; i < 200; ++i)
        entries.append(QStringLiteral("entry %1").arg(i, 3, 10, QLatin1Char('0')));
    World w;
    QVERIFY(w.open(List::Sender, linesOf(entries)));
    w.type(QStringLiteral("entry 100a"));

    QTest::keyClick(w.ui->txtItem, Qt::Key_Return);

    QCOMPARE(w.selectedRow(), 101);
    QCOMPARE(w.ui->lstItem->indexAt(QPoint(2, 2)).row(), 101);
}

void tst_ListEditor::spacesTrimmedOnLeaving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::newRow("spaces both sides") << "  abc " << "abc";
    QTest::newRow("inner spaces stay") << " a b " << "a b";
    QTest::newRow("only spaces") << "   " << "";
    QTest::newRow("tabs stay") << "\tabc \t" << "\tabc \t";
    QTest::newRow("nothing to trim") << "abc" << "abc";
}

void tst_ListEditor::spacesTrimmedOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(QString, left);
    World w;
    QVERIFY(w.open(List::Sender, "x\r\n"));
    // Set rather than typed, as a typed tab would move the focus.
    w.ui->txtItem->setText(typed);

    QTest::keyClick(w.ui->txtItem, Qt::Key_Tab);

    QCOMPARE(w.focused(), QStringLiteral("lstItem"));
    QCOMPARE(w.ui->txtItem->text(), left);
    QCOMPARE(w.editor->entries(), QStringList{"x"});
    QVERIFY(!w.editor->ListChanged());
}

void tst_ListEditor::pastedLinesAreEntries_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("inBox");
    QTest::addColumn<bool>("changed");

    const QString lines = QStringLiteral("zed\r\n\r\nabc\nLima\n\n\rlast");
    const QStringList all{"ABC", "last", "Lima", "m", "zed"};
    QTest::newRow("lines with blank ones and a duplicate, Ctrl+V") << lines << "Ctrl+V" << all << "last" << "" << true;
    QTest::newRow("the same, Shift+Insert") << lines << "Shift+Insert" << all << "last" << "" << true;
    QTest::newRow("the same, the context menu's Paste") << lines << "paste()" << all << "last" << "" << true;
    QTest::newRow("a duplicate between line ends: selected") << QStringLiteral("\r\nabc\r\n") << "Ctrl+V"
                                                             << QStringList{"ABC", "m"} << "ABC" << "" << false;
    QTest::newRow("one line without a line end stays in the box")
        << QStringLiteral("plain") << "Ctrl+V" << QStringList{"ABC", "m"} << "" << "plain" << false;
}

// Each non-empty pasted line is an entry, so that what is saved reads back as
// the list shown.
void tst_ListEditor::pastedLinesAreEntries()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, how);
    QFETCH(QStringList, shown);
    QFETCH(QString, selected);
    QFETCH(QString, inBox);
    QFETCH(bool, changed);
    World w;
    QVERIFY(w.open(List::Sender, "ABC\r\nm\r\n"));
    w.type(QString());
    QGuiApplication::clipboard()->setText(clipboard);

    if (how == QLatin1String("Ctrl+V"))
        QTest::keyClick(w.ui->txtItem, Qt::Key_V, Qt::ControlModifier);
    else if (how == QLatin1String("Shift+Insert"))
        QTest::keyClick(w.ui->txtItem, Qt::Key_Insert, Qt::ShiftModifier);
    else
        w.ui->txtItem->paste();

    QCOMPARE(w.editor->entries(), shown);
    QCOMPARE(w.selectedText(), selected);
    QCOMPARE(w.ui->txtItem->text(), inBox);
    QCOMPARE(w.editor->ListChanged(), changed);
    QCOMPARE(w.focused(), QStringLiteral("txtItem"));
    QVERIFY(w.boxes.boxes.isEmpty());

    w.ui->cmdSave->click();
    QCOMPARE(readBytes(List::Sender), linesOf(shown));
    QStringList readBack;
    ListFile::readList(ListFile::senderList(), readBack);
    QCOMPARE(readBack, shown);
}

void tst_ListEditor::selectAllOnFocus()
{
    World w;
    QVERIFY(w.open(List::Sender));
    w.type(QStringLiteral("some text"));
    QTest::keyClick(w.ui->txtItem, Qt::Key_Tab);
    QCOMPARE(w.ui->txtItem->selectedText(), QString());

    QTest::keyClick(w.ui->lstItem, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(w.focused(), QStringLiteral("txtItem"));
    QCOMPARE(w.ui->txtItem->selectedText(), QStringLiteral("some text"));
    QTest::keyClicks(w.ui->txtItem, QStringLiteral("new"));
    QCOMPARE(w.ui->txtItem->text(), QStringLiteral("new"));
}

void tst_ListEditor::shiftDelete_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("inBox");

    const QStringList abc{"a", "b", "c"};
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    QTest::newRow("middle: the next moves up and is selected")
        << abc << 1 << shift << QStringList{"a", "c"} << 1 << "b";
    QTest::newRow("first") << abc << 0 << shift << QStringList{"b", "c"} << 0 << "a";
    QTest::newRow("last: the one before") << abc << 2 << shift << QStringList{"a", "b"} << 1 << "c";
    QTest::newRow("only entry: nothing selected") << QStringList{"a"} << 0 << shift << QStringList{} << -1 << "a";
    QTest::newRow("the empty entry") << QStringList{"", "a"} << 0 << shift << QStringList{"a"} << 0 << "";
    QTest::newRow("on the keypad") << abc << 1 << (shift | Qt::KeypadModifier) << QStringList{"a", "c"} << 1
                                   << "b";
    QTest::newRow("nothing selected") << abc << -1 << shift << abc << -1 << "typed";
    QTest::newRow("Delete alone") << abc << 1 << Qt::KeyboardModifiers() << abc << 1 << "typed";
    QTest::newRow("Ctrl+Shift+Delete") << abc << 1 << (shift | Qt::ControlModifier) << abc << 1 << "typed";
    QTest::newRow("Alt+Shift+Delete") << abc << 1 << (shift | Qt::AltModifier) << abc << 1 << "typed";
    QTest::newRow("Ctrl+Delete") << abc << 1 << Qt::KeyboardModifiers(Qt::ControlModifier) << abc << 1
                                 << "typed";
}

void tst_ListEditor::shiftDelete()
{
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, left);
    QFETCH(int, selectedAfter);
    QFETCH(QString, inBox);
    World w;
    QVERIFY(w.open(List::Sender, linesOf(entries)));
    w.type(QStringLiteral("typed"));
    if (selected >= 0)
        w.select(selected);
    else
        w.ui->lstItem->setFocus(Qt::OtherFocusReason);

    QTest::keyClick(w.ui->lstItem, Qt::Key_Delete, modifiers);

    QCOMPARE(w.editor->entries(), left);
    QCOMPARE(w.selectedRow(), selectedAfter);
    QCOMPARE(w.ui->txtItem->text(), inBox);
    QCOMPARE(w.editor->ListChanged(), left != entries);
    QCOMPARE(w.focused(), QStringLiteral("lstItem"));
    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(readBytes(List::Sender), linesOf(entries));
}

void tst_ListEditor::clearAll_data()
{
    QTest::addColumn<BoxAnswer>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("changed");
    QTest::newRow("Yes") << BoxAnswer::Yes << QStringList{} << true;
    QTest::newRow("No") << BoxAnswer::No << QStringList{"a", "b"} << false;
}

void tst_ListEditor::clearAll()
{
    QFETCH(BoxAnswer, answer);
    QFETCH(QStringList, shown);
    QFETCH(bool, changed);
    World w;
    QVERIFY(w.open(List::Subject, "b\r\na\r\n"));
    w.boxes.answers = {answer};

    w.ui->cmdClearAll->click();

    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Confirm clear all items in the List?"));
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Clear List"));
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Question);
    QCOMPARE(w.boxes.boxes[0].buttons, BoxButtons::YesNo);
    QCOMPARE(w.editor->entries(), shown);
    QCOMPARE(w.editor->ListChanged(), changed);
    QVERIFY(w.editor->isVisible());
    // Nothing reaches the file before Save.
    QCOMPARE(readBytes(List::Subject), QByteArray("b\r\na\r\n"));
}

void tst_ListEditor::saveWritesSortedAndCloses()
{
    for (const bool changed : {false, true}) {
        World w;
        QVERIFY(w.open(List::Sender, "b\r\n\r\nA\r\n"));
        if (changed) {
            w.type(QStringLiteral("c"));
            QTest::keyClick(w.ui->txtItem, Qt::Key_Return);
        }
        QSignalSpy accepted(w.editor.get(), &QDialog::accepted);

        w.ui->cmdSave->click();

        QVERIFY(w.boxes.boxes.isEmpty());
        QCOMPARE(readBytes(List::Sender), changed ? QByteArray("\r\nA\r\nb\r\nc\r\n") : QByteArray("\r\nA\r\nb\r\n"));
        QVERIFY(!w.editor->isVisible());
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!w.editor->ListChanged());
    }
    // No file: saving an empty list makes a zero-byte one.
    World w;
    QVERIFY(w.open(List::Subject));
    w.ui->cmdSave->click();
    QCOMPARE(readBytes(List::Subject), QByteArray());
}

void tst_ListEditor::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("clearFirst"); // Clear All answered Yes first
    QTest::addColumn<BoxAnswer>("answer");
    QTest::addColumn<QByteArray>("file");

    const QByteArray before = "b\r\na\r\n";
    for (const char *how : {"Cancel", "close box"}) {
        QTest::addRow("%s, Clear All, answered No", how) << how << true << BoxAnswer::No << before;
        QTest::addRow("%s, Clear All, answered Yes", how) << how << true << BoxAnswer::Yes << QByteArray();
        QTest::addRow("%s, no changes: no prompt", how) << how << false << BoxAnswer::Ok << before;
    }
}

void tst_ListEditor::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, clearFirst);
    QFETCH(BoxAnswer, answer);
    QFETCH(QByteArray, file);
    World w;
    QVERIFY(w.open(List::Subject, "b\r\na\r\n"));
    if (clearFirst) {
        w.ui->cmdClearAll->click();
        w.boxes.boxes.clear();
        w.boxes.answers = {answer};
    }

    if (how == QLatin1String("Cancel"))
        w.ui->cmdCancel->click();
    else
        QVERIFY(w.editor->close());

    QCOMPARE(w.boxes.boxes.size(), clearFirst ? 1 : 0);
    if (clearFirst) {
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Changes not saved to file.\r\nSave now?"));
        QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Save to File"));
        QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Question);
        QCOMPARE(w.boxes.boxes[0].buttons, BoxButtons::YesNo);
    }
    // Either answer closes the window.
    QVERIFY(!w.editor->isVisible());
    QVERIFY(!w.editor->ListChanged());
    QCOMPARE(readBytes(List::Subject), file);
}

void tst_ListEditor::failedWrite_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<bool>("byPrompt"); // Yes to the closing prompt rather than Save
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("Save, sender") << List::Sender << false << "Output to Sender.dat failed.";
    QTest::newRow("Save, subject") << List::Subject << false << "Output to Subject.dat failed.";
    QTest::newRow("closing prompt, sender") << List::Sender << true << "Output to Sender.dat failed.";
    QTest::newRow("closing prompt, subject") << List::Subject << true << "Output to Subject.dat failed.";
}

// The file stays as it was and the window stays open with its changes,
// whether Save or Yes to the closing prompt tried to write it, so nothing
// typed is lost to a full disk.
void tst_ListEditor::failedWrite()
{
    QFETCH(List, list);
    QFETCH(bool, byPrompt);
    QFETCH(QString, lastLine);
    World w;
    QVERIFY(w.open(list, "old\r\n"));
    w.type(QString(40, QLatin1Char('x')));
    QTest::keyClick(w.ui->txtItem, Qt::Key_Return);
    QVERIFY(w.editor->ListChanged());
    w.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Ok};
    {
        SmallFileLimit limit;
        QVERIFY(limit.isSet());
        (byPrompt ? w.ui->cmdCancel : w.ui->cmdSave)->click();
    }

    QCOMPARE(w.boxes.boxes.size(), byPrompt ? 2 : 1);
    const RecordingMessageBoxes::Box box = w.boxes.boxes.last();
    const QString expectedStart = QStringLiteral("Error %1: Cannot write %2: ")
                                      .arg(int(Failure::FileAccess))
                                      .arg(ListFile::listPath(fileOf(list)));
    QVERIFY2(box.text.startsWith(expectedStart), qPrintable(box.text));
    QVERIFY2(box.text.endsWith(QStringLiteral("\r\n") + lastLine), qPrintable(box.text));
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, BoxIcon::Stop);
    QCOMPARE(box.buttons, BoxButtons::Ok);
    QCOMPARE(readBytes(list), QByteArray("old\r\n"));
    QCOMPARE(QDir(SettingsStore::folderPath()).entryList(QDir::Files | QDir::Hidden), QStringList{fileOf(list)});
    QVERIFY(w.editor->isVisible());
    QVERIFY(w.editor->ListChanged());
    // Trying again once the disk takes it.
    QCOMPARE(w.editor->entries(), (QStringList{"old", QString(40, QLatin1Char('x'))}));
    w.ui->cmdSave->click();
    QCOMPARE(readBytes(list), "old\r\n" + QByteArray(40, 'x') + "\r\n");
    QVERIFY(!w.editor->isVisible());
}

void tst_ListEditor::editListOpensTheEditor_data()
{
    QTest::addColumn<bool>("sender");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("Sender Filter") << true << "Sender List" << QStringList{"from@example.org"};
    QTest::newRow("Subject Filter") << false << "Subject List" << QStringList{"Alarm", "urgent"};
}

void tst_ListEditor::editListOpensTheEditor()
{
    QFETCH(bool, sender);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    ProgramWorld w;
    writeBytes(List::Sender, "from@example.org\r\n");
    writeBytes(List::Subject, "urgent\r\nAlarm\r\n");
    w.start({.stored = completeSettings()});
    w.program->ProcMsg();
    frmKorvelle &window = w.program->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString seenTitle;
    QStringList seenEntries;
    bool modal = false;
    bool ownedBySettings = false;
    QPoint centreOffset(1000, 1000);
    QTimer::singleShot(0, this, [&] {
        auto *editor = qobject_cast<frmList *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        seenTitle = editor->windowTitle();
        seenEntries = editor->entries();
        modal = editor->isModal() && editor->isVisible();
        ownedBySettings = editor->parentWidget() == &window;
        centreOffset = editor->geometry().center() - window.geometry().center();
        editor->controls().txtItem->setText(QStringLiteral("added"));
        QTest::keyClick(editor->controls().txtItem, Qt::Key_Return);
        editor->controls().cmdCancel->click();
    });
    w.boxes.answers = {BoxAnswer::No};

    (sender ? window.controls().cmdSenderList : window.controls().cmdSubjectList)->click();

    QCOMPARE(seenTitle, title);
    QCOMPARE(seenEntries, shown);
    QVERIFY(modal);
    QVERIFY(ownedBySettings);
    QVERIFY2(centreOffset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
    // The prompt for the entry added, answered No: the file as it was.
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Save to File"));
    QCOMPARE(readBytes(sender ? List::Sender : List::Subject), linesOf(sender ? QStringList{"from@example.org"} : QStringList{"urgent", "Alarm"}));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(window.isVisible());
}

void tst_ListEditor::endingUnaskedKeepsTheChanges_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<BoxAnswer>("offer"); // the answer when the editor opens again
    // SIGTERM last: once taken, every wait of this process is given up.
    for (const char *ending : {"session manager allows no interaction", "event loop left", "SIGTERM"}) {
        QTest::addRow("%s, restored", ending) << ending << BoxAnswer::Yes;
        QTest::addRow("%s, declined", ending) << ending << BoxAnswer::No;
    }
}

// The program ending with changes not saved and nobody to ask: they are kept
// beside the list, with its permissions, and offered the next time.
void tst_ListEditor::endingUnaskedKeepsTheChanges()
{
    QFETCH(QString, ending);
    QFETCH(BoxAnswer, offer);
    World w;
    writeBytes(List::Sender, "a\r\n");
    // Not what a new file gets by default.
    QVERIFY(QFile::setPermissions(ListFile::listPath(ListFile::senderList()),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    bool stillUp = false;
    {
        frmList editor(List::Sender, w.boxes);
        const auto addEntry = [&] {
            editor.controls().txtItem->setText(QStringLiteral("b"));
            QTest::keyClick(editor.controls().txtItem, Qt::Key_Return);
        };
        if (ending.startsWith(QLatin1String("session"))) {
            auto *const manager = qApp->findChild<QSessionManager *>();
            QVERIFY(manager);
            QVERIFY(!manager->allowsInteraction());
            editor.show();
            addEntry();
            Q_EMIT qApp->commitDataRequest(*manager);
            // Still up in case the logout is cancelled; then the program is gone.
            stillUp = editor.isVisible();
        } else {
            // As in the program: the editor runs inside the main event loop,
            // which the signal's handling leaves.
            EndOnSignals endOnSignals;
            QVERIFY(endOnSignals.isValid());
            connect(&endOnSignals, &EndOnSignals::endRequested, &endOnSignal);
            QTimer::singleShot(0, this, [&] { editor.run(); });
            QTimer::singleShot(0, this, [&] {
                addEntry();
                if (ending == QLatin1String("SIGTERM"))
                    ::raise(SIGTERM);
                else
                    QCoreApplication::exit(0);
            });
            QCoreApplication::exec();
            stillUp = editor.isVisible();
        }
    }

    QVERIFY(w.boxes.boxes.isEmpty());
    QCOMPARE(stillUp, ending.startsWith(QLatin1String("session")));
    QCOMPARE(readBytes(List::Sender), QByteArray("a\r\n"));
    QFile kept(unsavedPath(List::Sender));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("a\r\nb\r\n"));
    QCOMPARE(kept.permissions(), QFile::permissions(ListFile::listPath(ListFile::senderList())));
    kept.close();

    // The next opening offers them.
    w.boxes.answers = {offer};
    QVERIFY(w.open(List::Sender));
    QCOMPARE(w.boxes.boxes.size(), 1);
    QCOMPARE(w.boxes.boxes[0].text,
             QStringLiteral("The list was changed but not saved when the program last ended.\r\nRestore those changes?"));
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Restore List"));
    QCOMPARE(w.boxes.boxes[0].icon, BoxIcon::Question);
    QCOMPARE(w.boxes.boxes[0].buttons, BoxButtons::YesNo);
    if (offer == BoxAnswer::No) {
        QCOMPARE(w.editor->entries(), QStringList{"a"});
        QVERIFY(!w.editor->ListChanged());
        QVERIFY(!QFile::exists(unsavedPath(List::Sender)));
        w.ui->cmdCancel->click();
        QCOMPARE(readBytes(List::Sender), QByteArray("a\r\n"));
        return;
    }
    // Restored as changes still to be saved: the copy stays until they are.
    QCOMPARE(w.editor->entries(), (QStringList{"a", "b"}));
    QVERIFY(w.editor->ListChanged());
    QVERIFY(QFile::exists(unsavedPath(List::Sender)));
    QCOMPARE(readBytes(List::Sender), QByteArray("a\r\n"));
    w.ui->cmdSave->click();
    QCOMPARE(readBytes(List::Sender), QByteArray("a\r\nb\r\n"));
    QVERIFY(!QFile::exists(unsavedPath(List::Sender)));
    QCOMPARE(w.boxes.boxes.size(), 1);
}

QTEST_MAIN(tst_ListEditor)
#include "tst_listeditor.moc"
