// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ListMatcher.h"

#include <QChar>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Calls `visit` with each UTF-16 unit of the case-folded text, folding by code
// point so that letters outside the basic plane fold too. Stops early when
// `visit` returns false.
template<typename Visit>
void forEachFoldedUnit(QStringView text, Visit &&visit)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
            if (QChar::requiresSurrogates(folded)) {
                if (!visit(char16_t(QChar::highSurrogate(folded))) || !visit(char16_t(QChar::lowSurrogate(folded))))
                    return;
            } else if (!visit(char16_t(folded))) {
                return;
            }
        } else if (!visit(char16_t(QChar::toCaseFolded(char32_t(unit))))) {
            return;
        }
    }
}

} // namespace

ListMatcher::ListMatcher()
{
    build({});
}

ListMatcher::ListMatcher(const QStringList &entries)
{
    build(entries);
}

void ListMatcher::build(const QStringList &entries)
{
    m_entryCount = entries.size();
    m_entries = entries;
    m_hasEmptyEntry = false;
    m_rootAscii.fill(-1);

    // All entries folded into one buffer, then sorted and without repeats.
    // Folding keeps the number of units, so the buffer and the node arrays
    // can be reserved once: growing them would copy them over and over.
    std::size_t totalUnits = 0;
    for (const QString &entry : entries)
        totalUnits += std::size_t(entry.size());
    std::u16string &folded = m_folded;
    folded.clear();
    folded.reserve(totalUnits);
    std::vector<Span> &spans = m_spans;
    spans.clear();
    spans.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &entry = entries[i];
        if (entry.isEmpty()) {
            if (!m_hasEmptyEntry)
                m_firstEmptyEntry = quint32(i);
            m_hasEmptyEntry = true;
            continue;
        }
        const auto offset = quint32(folded.size());
        forEachFoldedUnit(entry, [&folded](char16_t unit) {
            folded.push_back(unit);
            return true;
        });
        spans.push_back({offset, quint32(folded.size()) - offset, quint32(i)});
    }
    const auto text = [&folded](const Span &s) { return std::u16string_view(folded).substr(s.offset, s.length); };
    // Of entries that fold alike, the one first in the list is kept.
    std::sort(spans.begin(), spans.end(), [&text](const Span &a, const Span &b) {
        const int order = text(a).compare(text(b));
        return order < 0 || (order == 0 && a.index < b.index);
    });
    spans.erase(std::unique(spans.begin(), spans.end(),
                            [&text](const Span &a, const Span &b) { return text(a) == text(b); }),
                spans.end());

    // The trie level by level. At depth d each entry still longer than d sits
    // at the node of its first d units (`at`); its unit d leads to a new node
    // unless the entry before it took the same step. Sorted entries make the
    // children of each node follow one another in the order of their units,
    // and breadth-first numbering makes them consecutive nodes, so no edge
    // list is needed: a node's children run from its m_firstChild to the next
    // node's.
    const std::size_t mostNodes = folded.size() + 1;
    m_firstChild.clear();
    m_unit.clear();
    m_fail.clear();
    m_output.clear();
    m_firstEntry.clear();
    m_firstChild.reserve(mostNodes + 1);
    m_unit.reserve(mostNodes);
    m_fail.reserve(mostNodes);
    m_output.reserve(mostNodes);
    m_firstEntry.reserve(mostNodes);
    m_unit.push_back(0);
    m_fail.push_back(0);
    m_output.push_back(false);
    m_firstEntry.push_back(NoEntry);
    std::vector<qint32> &active = m_active;
    std::vector<qint32> &at = m_at;
    active.resize(spans.size());
    at.assign(spans.size(), 0);
    for (std::size_t k = 0; k < spans.size(); ++k)
        active[k] = qint32(k);

    for (std::size_t d = 0; !active.empty(); ++d) {
        const auto nextLevel = qint32(m_unit.size());
        std::size_t kept = 0;
        qint32 previousParent = -1;
        char16_t previousUnit = 0;
        qint32 node = -1;
        for (const qint32 k : active) {
            const Span &span = spans[std::size_t(k)];
            const char16_t unit = folded[span.offset + d];
            const qint32 parent = at[std::size_t(k)];
            if (parent != previousParent || unit != previousUnit) {
                node = qint32(m_unit.size());
                // Every node of this depth up to the parent now knows where
                // its children begin; those before the parent have none left.
                while (qint32(m_firstChild.size()) <= parent)
                    m_firstChild.push_back(node);
                m_unit.push_back(unit);
                m_output.push_back(false);
                // The failure link leads to a shallower node, whose children
                // are all known by now.
                qint32 fail = 0;
                if (parent != 0) {
                    qint32 f = m_fail[std::size_t(parent)];
                    qint32 next = child(f, unit);
                    while (next < 0 && f != 0) {
                        f = m_fail[std::size_t(f)];
                        next = child(f, unit);
                    }
                    fail = next < 0 ? 0 : next;
                }
                m_fail.push_back(fail);
                m_output[std::size_t(node)] = m_output[std::size_t(fail)];
                m_firstEntry.push_back(m_firstEntry[std::size_t(fail)]);
            }
            at[std::size_t(k)] = node;
            previousParent = parent;
            previousUnit = unit;
            if (span.length == d + 1) {
                m_output[std::size_t(node)] = true;
                m_firstEntry[std::size_t(node)] = std::min(m_firstEntry[std::size_t(node)], span.index);
            } else {
                active[kept++] = k;
            }
        }
        active.resize(kept);

        // The remaining nodes of depth d have no children; the first node of
        // the next depth marks where the last one's children end.
        while (qint32(m_firstChild.size()) <= nextLevel)
            m_firstChild.push_back(qint32(m_unit.size()));
        if (d == 0) {
            for (qint32 c = m_firstChild[0]; c < m_firstChild[1]; ++c) {
                if (m_unit[std::size_t(c)] < 128)
                    m_rootAscii[m_unit[std::size_t(c)]] = c;
            }
        }
    }
    // The deepest nodes have no children.
    while (m_firstChild.size() < m_unit.size() + 1)
        m_firstChild.push_back(qint32(m_unit.size()));
}

qint32 ListMatcher::child(qint32 node, char16_t unit) const
{
    if (node == 0 && unit < 128)
        return m_rootAscii[unit];
    const qint32 begin = m_firstChild[std::size_t(node)];
    const qint32 end = m_firstChild[std::size_t(node) + 1];
    if (end - begin <= 8) {
        for (qint32 c = begin; c < end; ++c) {
            if (m_unit[std::size_t(c)] == unit)
                return c;
        }
        return -1;
    }
    const auto first = m_unit.begin() + begin;
    const auto last = m_unit.begin() + end;
    const auto it = std::lower_bound(first, last, unit);
    return it != last && *it == unit ? qint32(it - m_unit.begin()) : -1;
}

qint32 ListMatcher::step(qint32 node, char16_t unit) const
{
    qint32 next = child(node, unit);
    while (next < 0 && node != 0) {
        node = m_fail[std::size_t(node)];
        next = child(node, unit);
    }
    return next < 0 ? 0 : next;
}

bool ListMatcher::matches(QStringView text) const
{
    if (text.isEmpty())
        return false;
    if (m_hasEmptyEntry)
        return true;
    if (m_unit.size() <= 1)
        return false;
    qint32 node = 0;
    bool found = false;
    forEachFoldedUnit(text, [&](char16_t unit) {
        node = step(node, unit);
        found = m_output[std::size_t(node)];
        return !found;
    });
    return found;
}

std::optional<ListMatcher::Match> ListMatcher::firstMatch(QStringView text) const
{
    if (text.isEmpty())
        return std::nullopt;
    quint32 first = m_hasEmptyEntry ? m_firstEmptyEntry : NoEntry;
    if (m_unit.size() > 1) {
        // Every entry that ends at a position is on the failure path of the
        // node reached there, so the lowest position of the path's entries
        // over the whole text is the first entry contained.
        qint32 node = 0;
        forEachFoldedUnit(text, [&](char16_t unit) {
            node = step(node, unit);
            first = std::min(first, m_firstEntry[std::size_t(node)]);
            return first != 0;
        });
    }
    if (first == NoEntry)
        return std::nullopt;
    return Match{qsizetype(first), m_entries.value(qsizetype(first))};
}
