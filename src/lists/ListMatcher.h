// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <string>
#include <vector>

// Tells whether a text contains any entry of a list, letter case ignored for
// all letters (Unicode case folding). It is built once from the list, and a
// question then costs time in proportion to the text alone, however many
// entries the list holds: an Aho-Corasick automaton over the folded entries.
class ListMatcher final
{
public:
    ListMatcher();
    explicit ListMatcher(const QStringList &entries);

    // Builds it afresh for another list. The memory of the last list is used
    // again, so that a check after the first one costs no new memory.
    void build(const QStringList &entries);

    // True when some entry occurs in `text`. An empty entry occurs in every
    // text that is not empty; an empty text contains no entry at all.
    bool matches(QStringView text) const;

    // The entry that makes matches() true: of all entries that occur in
    // `text`, the first in list order, with its position in the list (from 0).
    // None exactly when matches() is false. It reads the whole text, so it
    // costs a little more than matches(), which stops at the first entry found.
    struct Match
    {
        qsizetype index = -1;
        QString entry;
    };
    std::optional<Match> firstMatch(QStringView text) const;

    // How many entries it was built from.
    qsizetype entryCount() const { return m_entryCount; }

private:
    static constexpr quint32 NoEntry = 0xffffffffU;

    struct Span
    {
        quint32 offset;
        quint32 length;
        quint32 index; // the entry's position in the list
    };

    qint32 child(qint32 node, char16_t unit) const;
    // The node the automaton moves to from `node` on `unit`.
    qint32 step(qint32 node, char16_t unit) const;

    // The trie's nodes in breadth-first order, so that the children of a node
    // are consecutive nodes, from m_firstChild[node] to m_firstChild[node + 1],
    // in the order of their units. Parallel arrays keep the automaton small,
    // which matters more than anything else for building it fast.
    std::vector<qint32> m_firstChild;
    std::vector<char16_t> m_unit;      // the unit on the edge into each node
    std::vector<qint32> m_fail;        // the longest proper suffix that is also a node
    std::vector<bool> m_output;        // an entry ends here or somewhere down the failure links
    std::vector<quint32> m_firstEntry; // the lowest list position among those entries; NoEntry for none
    std::array<qint32, 128> m_rootAscii{}; // the root's ASCII children, the ones asked for most; -1 for none
    bool m_hasEmptyEntry = false;
    quint32 m_firstEmptyEntry = 0; // the first empty entry's position, when there is one
    qsizetype m_entryCount = 0;
    QStringList m_entries; // shared with the list it was built from, for firstMatch()

    // Working memory of build(), kept for the next one.
    std::u16string m_folded;
    std::vector<Span> m_spans;
    std::vector<qint32> m_active;
    std::vector<qint32> m_at;
};
