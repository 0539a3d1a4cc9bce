// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QSet>
#include <QWidget>

#include <memory>

class CheckHistory;
struct CheckRecord;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class frmLastChecks;
}

// Last Checks: the checks the history keeps, newest first, each with the
// messages it examined and why each did or did not page. Not modal; it
// follows the history while it is open.
class frmLastChecks final : public QWidget
{
    Q_OBJECT
public:
    explicit frmLastChecks(const CheckHistory &history, QWidget *parent = nullptr);
    ~frmLastChecks() override;

    // Brings the window up to date, shows it and puts it in front.
    void showWindow();
    QTreeWidget &tree();

private:
    void fill();
    QTreeWidgetItem *checkItem(const CheckRecord &check) const;

    std::unique_ptr<Ui::frmLastChecks> m_ui;
    const CheckHistory &m_history;
    // Checks the user opened or closed stay so when a new check is added.
    QSet<quint64> m_expanded;
    QSet<quint64> m_seen;
};
