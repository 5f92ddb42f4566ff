#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <utility>
#include <vector>

namespace kelvo {

// One link reference definition ("[label]: destination 'title'") as the
// parser took it.
struct LinkDefinition
{
    // As the parser compares labels: case folded, blanks trimmed and
    // collapsed to one space.
    QByteArray label;
    // What the links that use it get.
    QByteArray url;
    QByteArray title;
    // The line (0-based) during whose reading the parser took it, or one past
    // the last line where the end of the text did. A definition is taken when
    // the paragraph it opens ends (or a setext underline comes below it): it
    // stands in the lines before that line and after the start of that
    // paragraph. So where the parser stands outside a block at line L (a
    // part of the text may start there), the definitions taken at lines up
    // to L stand before L, and those taken later stand after it.
    int line = 0;

    bool sameTarget(const LinkDefinition &other) const { return url == other.url && title == other.title; }
};

// The link reference definitions of a text, in the order they stand (the
// order the parser took them), where each stands, and what each label
// resolves to: the first definition of it.
//
// A definition reaches every block of the text, so a part of the text parsed
// on its own must be told of those that stand elsewhere (ParsedPart), and an
// edit that changes what a label resolves to changes the links elsewhere that
// use the label. Which labels a part of the text may look up is read from its
// bytes (labels()).
class LinkDefinitions
{
public:
    bool isEmpty() const { return m_definitions.empty(); }
    const std::vector<LinkDefinition> &all() const { return m_definitions; }

    // The indices [first, last) of the definitions taken at lines
    // (fromLine, toLine]: those standing in the lines [fromLine, toLine) when
    // the parser stands outside a block at both.
    std::pair<std::size_t, std::size_t> takenWithin(int fromLine, int toLine) const;

    // The lines [fromLine, toLine) of the text were parsed again, and those
    // after them moved by lineShift lines: the definitions in them give way to
    // `found` (lines of the new text).
    void replace(int fromLine, int toLine, int lineShift, std::vector<LinkDefinition> found);

    // The definition a label resolves to, or null.
    const LinkDefinition *resolve(QByteArrayView label) const;

    // The labels whose definition (the first of each) changes where those
    // taken at lines (fromLine, toLine] give way to `found`: links that use
    // them elsewhere read otherwise.
    QSet<QByteArray> changedLabels(int fromLine, int toLine, const std::vector<LinkDefinition> &found) const;

    // What a part of the text in lines [fromLine, toLine) must be told of to
    // read `labels` as the whole text reads them, for each label the first
    // definition outside the part: those before it (which win over the part's
    // own) and those after it (which its own win over).
    struct Outside
    {
        std::vector<const LinkDefinition *> before;
        std::vector<const LinkDefinition *> after;
    };
    struct Labels;
    Outside outside(int fromLine, int toLine, const Labels &labels) const;

    // The labels a piece of Markdown may look up: the text of every pair of
    // brackets with no bracket inside (a label has none), normalised as the
    // parser normalises labels, and read as a table cell reads it too (its
    // "\|" as "|"). A pair that spans lines may read otherwise
    // to the parser (the markers of the blocks around it are not part of its
    // text): then any label may be looked up.
    struct Labels
    {
        QSet<QByteArray> labels;
        bool any = false;
        bool contains(const QByteArray &label) const { return any || labels.contains(label); }
    };
    static void collectLabels(QByteArrayView bytes, Labels &into);
    // Where in `bytes` a pair of brackets may look up one of `labels` (or
    // any label, as above): the offsets of their opening brackets.
    static std::vector<qsizetype> findLabels(QByteArrayView bytes, const QSet<QByteArray> &labels);
    // A label as the parser compares it; empty where it is blank.
    static QByteArray normalized(QByteArrayView label);

private:
    void index() const;

    std::vector<LinkDefinition> m_definitions;
    // The definitions of each label, by index in order; made when first asked
    // for after a change.
    mutable QHash<QByteArray, std::vector<int>> m_byLabel;
    mutable bool m_indexed = false;
};

} // namespace kelvo
