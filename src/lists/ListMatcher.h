#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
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

    // True when some entry occurs in `text`. An empty entry occurs in every
    // text that is not empty; an empty text contains no entry at all.
    bool matches(QStringView text) const;

    // How many entries it was built from.
    qsizetype entryCount() const { return m_entryCount; }

private:
    struct Node
    {
        qint32 edgeBegin = 0;
        qint32 edgeEnd = 0;
        qint32 fail = 0;
        bool output = false; // an entry ends here or at a node its failure chain reaches
    };
    struct Edge
    {
        char16_t unit;
        qint32 child;
    };

    qint32 child(qint32 node, char16_t unit) const;

    std::vector<Node> m_nodes;
    std::vector<Edge> m_edges;  // each node's edges together, sorted by unit
    std::array<qint32, 128> m_rootAscii{};  // the root's ASCII edges, the ones most asked for; -1 for none
    bool m_hasEmptyEntry = false;
    qsizetype m_entryCount = 0;
};
