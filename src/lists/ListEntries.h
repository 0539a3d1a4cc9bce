// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The entries of a filter list as the editor shows them: always in ascending
// order without regard to letter case, with a case-insensitive search for an
// entry equal to a text. Binary searches keep a list of tens of thousands of
// entries quick to fill, search and change.
class ListEntries final : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ListEntries(QObject *parent = nullptr);

    // Replaces every entry; equal entries are all kept.
    void setEntries(QStringList entries);
    const QStringList &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

    // The position of an entry equal to `text`, letter case ignored; -1 when
    // there is none.
    int find(const QString &text) const;
    // Puts `text` in at its sorted position (after any equal entries) and
    // returns that position.
    int insert(const QString &text);
    // Removes the entry at `row` and returns its text.
    QString takeAt(int row);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_entries;
};
