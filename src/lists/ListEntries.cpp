// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ListEntries.h"

#include <algorithm>

namespace {

// The one ordering that sorting, find() and insert() share: the binary searches hold only while
// m_entries is sorted by it. Texts that differ in letter case alone count as equal, neither coming
// before the other.
bool before(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

ListEntries::ListEntries(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ListEntries::setEntries(QStringList entries)
{
    // Stable, so equal entries keep the file's order.
    std::stable_sort(entries.begin(), entries.end(), before);
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int ListEntries::find(const QString &text) const
{
    // Gives the first entry not before `text`, which may be a larger one, hence the check. Among
    // "apple", "Bob", "cat", "bob" gives 1, while "bz" lands on "cat" and gives -1.
    const auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), text, before);
    if (at == m_entries.cend() || QString::compare(*at, text, Qt::CaseInsensitive) != 0)
        return -1;
    return int(at - m_entries.cbegin());
}

int ListEntries::insert(const QString &text)
{
    // Past any equals: "BOB" goes to row 2 of that list.
    const int row = int(std::upper_bound(m_entries.cbegin(), m_entries.cend(), text, before) - m_entries.cbegin());
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(row, text);
    endInsertRows();
    return row;
}

QString ListEntries::takeAt(int row)
{
    // A bad row returns before any model signal is sent.
    if (row < 0 || row >= count())
        return QString();
    beginRemoveRows(QModelIndex(), row, row);
    QString text = m_entries.takeAt(row);
    endRemoveRows();
    return text;
}

void ListEntries::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int ListEntries::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so an entry has no rows beneath it.
    return parent.isValid() ? 0 : count();
}

QVariant ListEntries::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_entries.at(index.row());
}
