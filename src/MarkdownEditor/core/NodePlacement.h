#pragma once

#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include <QtCore/QByteArrayView>
#include <optional>
#include <utility>
#include <vector>

namespace kelvo {

// Where the nodes of a MarkdownSyntaxTree stand in its text: the parser's
// positions mended as MarkdownSyntaxTree says, and checked against the
// source bytes within the lines of each node's unit. Reads the tree, and
// keeps with it (as its cache) the rows of the leaves whose text lines are
// not their source lines as they stand. Made for one question and dropped:
// it holds nothing but the tree, on the thread the tree is used on.
class NodePlacement
{
public:
    explicit NodePlacement(const MarkdownSyntaxTree &tree);

    struct Bytes
    {
        int start = 0;
        int end = 0;
        int startLine = -1; // 0-based hints for the lines of start and end
        int endLine = -1;
    };
    // Where a node stands, in bytes of the source; none where the parser's
    // position does not check out (a styled node must begin and end with its
    // markup, every node must lie in the lines of its unit).
    std::optional<Bytes> bytesOf(int index) const;

    // Whether the text lines of a leaf (its `content`) are its source lines
    // [firstLine, lastLine] (1-based) as they stand, which the leaf's first
    // column `firstColumn` starts: then they place its inline nodes as they
    // are, and need not be kept.
    bool readsInPlace(const char *content, int firstLine, int lastLine, int firstColumn) const;

private:
    using Node = MarkdownSyntaxTree::Node;
    using NodeType = MarkdownSyntaxTree::NodeType;
    using LeafRows = MarkdownSyntaxTree::LeafRows;
    using enum MarkdownSyntaxTree::NodeFlag;
    struct Position
    {
        int line = 0;
        int column = 0;
    };

    std::optional<Bytes> computeBytes(int index) const;
    std::optional<Bytes> findAutolink(int index) const;
    bool markupChecksOut(int index, int start, int end) const;
    bool insideUnit(int index, int start, int end) const;
    // The bytes of the lines of the unit that holds a node (for a unit
    // itself, of what holds it: the whole text, or its list; in a top-level
    // table, of the row that holds it); none when that has no range.
    std::optional<std::pair<int, int>> unitBytes(int index) const;
    Position mapped(int index, Position position) const;
    // The rows of a leaf whose text lines are not its source lines as they
    // stand, made on first use; null for one whose are.
    const LeafRows *leafRows(int leaf) const;
    LeafRows makeLeafRows(int leaf) const;
    // The lines of a setext heading: the first line of its text and its
    // underline (1-based); none for an ATX heading.
    std::optional<std::pair<int, int>> setextLines(int heading) const;
    // The table whose header row (or the row itself) holds index, or -1.
    int headerTableOf(int index) const;
    // The table that took the last line of the paragraph at index, when
    // the parser left that paragraph without a position; else -1.
    int tableAfterIntro(int paragraph) const;
    // The source line of a table's header row (1-based).
    int tableHeaderLine(int table) const;
    // A place in the lines a table holds in its content (the lines of the
    // paragraph it grew from, then its header row), as a source position.
    Position tablePosition(int table, int contentLine, int contentColumn) const;
    bool bytesAt(int offset, const char *text, int length) const;

    const MarkdownSyntaxTree &m_tree;
};

// Where the lines of a paragraph's (or heading's) text stand in the source.
// The parser gives inline nodes on the k-th line of that text the line
// (first line + k) and the column (first column + offset in the line's
// text); rows and deltas turn that into the real line and column.
struct MarkdownSyntaxTree::LeafRows
{
    int firstLine = 0;
    std::vector<int> lines; // source line of each text line
    std::vector<int> deltas; // column correction of each text line
    bool identity = true;
};

} // namespace kelvo
