#include "ListMatcher.h"

#include <QChar>

#include <algorithm>

namespace {

// Calls `emit` with each UTF-16 unit of the case-folded text, folding by code
// point so that letters outside the basic plane fold too. Stops early when
// `emit` returns false.
template<typename Emit>
void forEachFoldedUnit(QStringView text, Emit &&emit)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
            if (QChar::requiresSurrogates(folded)) {
                if (!emit(char16_t(QChar::highSurrogate(folded))) || !emit(char16_t(QChar::lowSurrogate(folded))))
                    return;
            } else if (!emit(char16_t(folded))) {
                return;
            }
        } else if (!emit(char16_t(QChar::toCaseFolded(char32_t(unit))))) {
            return;
        }
    }
}

// The trie while it is being filled: children as linked lists.
struct DraftNode
{
    char16_t unit = 0;
    qint32 firstChild = -1;
    qint32 nextSibling = -1;
    bool terminal = false;
};

} // namespace

ListMatcher::ListMatcher()
    : m_nodes(1)
{
    m_rootAscii.fill(-1);
}

ListMatcher::ListMatcher(const QStringList &entries)
    : m_entryCount(entries.size())
{
    m_rootAscii.fill(-1);

    std::vector<DraftNode> draft(1);
    std::array<qint32, 128> draftRootAscii;
    draftRootAscii.fill(-1);
    for (const QString &entry : entries) {
        if (entry.isEmpty()) {
            m_hasEmptyEntry = true;
            continue;
        }
        qint32 node = 0;
        forEachFoldedUnit(entry, [&](char16_t unit) {
            qint32 next = -1;
            if (node == 0 && unit < 128) {
                next = draftRootAscii[unit];
            } else {
                for (qint32 c = draft[node].firstChild; c >= 0; c = draft[c].nextSibling) {
                    if (draft[c].unit == unit) {
                        next = c;
                        break;
                    }
                }
            }
            if (next < 0) {
                next = qint32(draft.size());
                DraftNode created;
                created.unit = unit;
                created.nextSibling = draft[node].firstChild;
                draft.push_back(created);
                draft[node].firstChild = next;
                if (node == 0 && unit < 128)
                    draftRootAscii[unit] = next;
            }
            node = next;
            return true;
        });
        draft[node].terminal = true;
    }

    // Lay the nodes out breadth first, each node's edges together and sorted,
    // so that the shallow nodes that almost every question visits sit close.
    const qsizetype count = qsizetype(draft.size());
    std::vector<qint32> order; // draft index by new index
    order.reserve(count);
    std::vector<qint32> newIndex(count, -1);
    order.push_back(0);
    newIndex[0] = 0;
    m_nodes.assign(count, Node());
    m_edges.reserve(count > 0 ? count - 1 : 0);
    std::vector<Edge> children;
    for (qsizetype i = 0; i < qsizetype(order.size()); ++i) {
        const qint32 old = order[i];
        children.clear();
        for (qint32 c = draft[old].firstChild; c >= 0; c = draft[c].nextSibling) {
            newIndex[c] = qint32(order.size());
            order.push_back(c);
            children.push_back({draft[c].unit, newIndex[c]});
        }
        std::sort(children.begin(), children.end(),
                  [](const Edge &a, const Edge &b) { return a.unit < b.unit; });
        m_nodes[i].edgeBegin = qint32(m_edges.size());
        m_edges.insert(m_edges.end(), children.begin(), children.end());
        m_nodes[i].edgeEnd = qint32(m_edges.size());
        m_nodes[i].output = draft[old].terminal;
    }
    for (qint32 e = m_nodes[0].edgeBegin; e < m_nodes[0].edgeEnd; ++e) {
        if (m_edges[e].unit < 128)
            m_rootAscii[m_edges[e].unit] = m_edges[e].child;
    }

    // Failure links in breadth-first order: a node's link points to a
    // shallower node, whose own link is then already known.
    for (qsizetype u = 0; u < count; ++u) {
        for (qint32 e = m_nodes[u].edgeBegin; e < m_nodes[u].edgeEnd; ++e) {
            const Edge edge = m_edges[e];
            qint32 fail = 0;
            if (u != 0) {
                qint32 f = m_nodes[u].fail;
                qint32 next = child(f, edge.unit);
                while (next < 0 && f != 0) {
                    f = m_nodes[f].fail;
                    next = child(f, edge.unit);
                }
                fail = next < 0 ? 0 : next;
            }
            Node &v = m_nodes[edge.child];
            v.fail = fail;
            v.output = v.output || m_nodes[fail].output;
        }
    }
}

qint32 ListMatcher::child(qint32 node, char16_t unit) const
{
    if (node == 0 && unit < 128)
        return m_rootAscii[unit];
    const Node &n = m_nodes[node];
    const auto begin = m_edges.begin() + n.edgeBegin;
    const auto end = m_edges.begin() + n.edgeEnd;
    if (n.edgeEnd - n.edgeBegin <= 8) {
        for (auto it = begin; it != end; ++it) {
            if (it->unit == unit)
                return it->child;
        }
        return -1;
    }
    const auto it = std::lower_bound(begin, end, unit, [](const Edge &e, char16_t u) { return e.unit < u; });
    return it != end && it->unit == unit ? it->child : -1;
}

bool ListMatcher::matches(QStringView text) const
{
    if (text.isEmpty())
        return false;
    if (m_hasEmptyEntry)
        return true;
    if (m_nodes.size() <= 1)
        return false;
    qint32 node = 0;
    bool found = false;
    forEachFoldedUnit(text, [&](char16_t unit) {
        qint32 next = child(node, unit);
        while (next < 0 && node != 0) {
            node = m_nodes[node].fail;
            next = child(node, unit);
        }
        node = next < 0 ? 0 : next;
        found = m_nodes[node].output;
        return !found;
    });
    return found;
}
