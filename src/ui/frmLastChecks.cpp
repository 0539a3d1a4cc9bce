// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "frmLastChecks.h"

#include "ui_frmLastChecks.h"

#include "CheckHistory.h"

#include <QHeaderView>
#include <QLocale>
#include <QShortcut>
#include <QStyle>

namespace {

constexpr int SerialRole = Qt::UserRole;
constexpr int SpannedRole = Qt::UserRole + 1;

enum Column { CheckColumn = 0, SenderColumn = 1, SubjectColumn = 2, ResultColumn = 3 };

QTreeWidgetItem *spannedLine(QTreeWidgetItem *parent, const QString &text)
{
    auto *line = new QTreeWidgetItem(parent, {text});
    line->setData(CheckColumn, SpannedRole, true);
    line->setToolTip(CheckColumn, text);
    return line;
}

QString valueOrNone(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("(none)") : value;
}

void addMessage(QTreeWidgetItem *check, const MessageRecord &message, const QStyle &style)
{
    auto *row = new QTreeWidgetItem(check);
    row->setText(CheckColumn, QStringLiteral("Message %1").arg(message.number));
    row->setText(ResultColumn, decisionText(message));
    row->setToolTip(ResultColumn, decisionText(message));
    if (message.decision != MessageRecord::Decision::Unreadable) {
        const auto cell = [&](int column, const QString &value, const FilterVerdict &verdict, bool sender) {
            const QString text = valueOrNone(value) + QLatin1Char('\n') + verdictText(verdict, sender);
            row->setText(column, text);
            row->setToolTip(column, text);
            row->setIcon(column, style.standardIcon(verdict.passed ? QStyle::SP_DialogApplyButton
                                                                   : QStyle::SP_DialogCancelButton));
        };
        cell(SenderColumn, message.from, message.sender, true);
        cell(SubjectColumn, message.subject, message.subjectVerdict, false);
    }
    if (message.decision == MessageRecord::Decision::Page) {
        QFont bold = row->font(ResultColumn);
        bold.setBold(true);
        row->setFont(ResultColumn, bold);
    }
}

} // namespace

frmLastChecks::frmLastChecks(const CheckHistory &history, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmLastChecks>()), m_history(history)
{
    m_ui->setupUi(this);
    QHeaderView &header = *m_ui->tvwChecks->header();
    header.setStretchLastSection(false);
    header.setSectionResizeMode(CheckColumn, QHeaderView::Interactive);
    header.setSectionResizeMode(SenderColumn, QHeaderView::Stretch);
    header.setSectionResizeMode(SubjectColumn, QHeaderView::Stretch);
    header.setSectionResizeMode(ResultColumn, QHeaderView::Interactive);
    header.resizeSection(CheckColumn, 110);
    header.resizeSection(ResultColumn, 100);
    resize(1000, 480);

    connect(&m_history, &CheckHistory::added, this, &frmLastChecks::fill);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(m_ui->tvwChecks, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *item) { m_expanded.insert(item->data(CheckColumn, SerialRole).toULongLong()); });
    connect(m_ui->tvwChecks, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem *item) { m_expanded.remove(item->data(CheckColumn, SerialRole).toULongLong()); });
    fill();
}

frmLastChecks::~frmLastChecks() = default;

QTreeWidget &frmLastChecks::tree()
{
    return *m_ui->tvwChecks;
}

void frmLastChecks::showWindow()
{
    show();
    raise();
    activateWindow();
}

void frmLastChecks::fill()
{
    QTreeWidget &tree = *m_ui->tvwChecks;
    const QSet<quint64> expanded = m_expanded;
    tree.clear();
    bool newest = true;
    for (const CheckRecord &check : m_history.checks()) {
        QTreeWidgetItem *item = checkItem(check);
        tree.addTopLevelItem(item);
        // Spanning needs the item in the tree.
        item->setFirstColumnSpanned(true);
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->data(CheckColumn, SpannedRole).toBool())
                item->child(i)->setFirstColumnSpanned(true);
        }
        // A check not shown before opens when it is the newest; the others
        // stay as the user left them.
        const bool open = m_seen.contains(check.serial) ? expanded.contains(check.serial) : newest;
        item->setExpanded(open);
        newest = false;
    }
    // Only the checks still kept are remembered.
    m_expanded.clear();
    m_seen.clear();
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const quint64 serial = tree.topLevelItem(i)->data(CheckColumn, SerialRole).toULongLong();
        m_seen.insert(serial);
        if (tree.topLevelItem(i)->isExpanded())
            m_expanded.insert(serial);
    }
    if (tree.topLevelItemCount() == 0) {
        auto *empty = new QTreeWidgetItem({QStringLiteral("No mail check has ended since the program started.")});
        tree.addTopLevelItem(empty);
        empty->setFirstColumnSpanned(true);
        // Texts read from the modem before then are seen here or nowhere.
        for (const QString &delivery : m_history.beforeFirstCheck())
            spannedLine(empty, delivery + QLatin1Char('.'))->setFirstColumnSpanned(true);
        empty->setExpanded(true);
    }
}

QTreeWidgetItem *frmLastChecks::checkItem(const CheckRecord &check) const
{
    // Day and month names in the user's language.
    const QString when = QLocale().toString(check.started, QStringLiteral("ddd d MMM HH:mm:ss"));
    const QString how = check.byUser ? QStringLiteral("Check My Mailbox Now") : QStringLiteral("Timed check");
    const QString text = when + QLatin1String("   ") + how + QLatin1String(" - ") + check.outcome;
    auto *item = new QTreeWidgetItem({text});
    item->setData(CheckColumn, SerialRole, check.serial);
    item->setToolTip(CheckColumn, text);
    if (check.failed || check.pageFailed) {
        item->setIcon(CheckColumn, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    } else if (check.paged) {
        QFont bold = item->font(CheckColumn);
        bold.setBold(true);
        item->setFont(CheckColumn, bold);
    }
    if (!check.failed) {
        spannedLine(item, QStringLiteral("Sender filter: %1.   Subject filter: %2.")
                              .arg(filterModeText(check.senderMode, true), filterModeText(check.subjectMode, false)));
    }
    for (qsizetype i = 0; i < check.messages.size(); ++i) {
        if (check.omitted > 0 && i == check.messages.size() - 1)
            spannedLine(item, QStringLiteral("... %1 more messages examined, not shown").arg(check.omitted));
        addMessage(item, check.messages[i], *style());
    }
    // What became of the pages: owed, tried again, gone out, given up.
    for (const QString &delivery : check.deliveries)
        spannedLine(item, delivery + QLatin1Char('.'));
    return item;
}
