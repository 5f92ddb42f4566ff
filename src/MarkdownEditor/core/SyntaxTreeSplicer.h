#pragma once

#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/ParsedPart.h"
#include "MarkdownEditor/core/SourceMap.h"
#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QStringView>
#include <climits>
#include <functional>
#include <optional>
#include <vector>

struct cmark_node;


namespace kelvo {

// The parse of a changed text made from the parse of the text before the
// change, for MarkdownSyntaxTree (its update(), its constructor from an
// earlier tree, differingRanges()): only the units a change reached are
// parsed again, from a cut before it to a cut after it where, reading the
// whole new text, the parser would stand as it stood reading the old one
// (outside every block, between two items of a top-level list or two
// top-level lists, between two data rows of a top-level table, or between
// two lines of a top-level paragraph that nothing reaches across), and
// the units around are taken over. Where the change makes, changes or takes
// away a link reference definition, the units elsewhere that may use its
// label are parsed again too. Works on the tree it is made for; made for one
// change and dropped.
class SyntaxTreeSplicer
{
public:
    explicit SyntaxTreeSplicer(MarkdownSyntaxTree &tree);

    // As MarkdownSyntaxTree::update().
    bool update(QStringView text, int head, int tail, MarkdownSyntaxTree::Change *change);
    // The tree (new, of its own text) made from `previous`, of the text
    // before a change that left `unchanged` alone at both ends: only
    // top-level blocks. False where the whole text must be parsed.
    bool splice(const MarkdownSyntaxTree &previous, SourceMap::Unchanged unchanged);
    // As MarkdownSyntaxTree::parsePendingUses().
    bool parsePendingUses(int bytes, std::optional<MarkdownSyntaxTree::Change> *change);
    // Whether a node is a top-level paragraph of more than one line whose
    // text lines are its source lines as they stand, from the first column:
    // its lines are places an edit's part may start and end at.
    bool isLinedParagraph(int index) const;
    // For a parse in parts: the last line (0-based) of the tree's last
    // top-level block, a paragraph whose lines are places (isLinedParagraph),
    // read from child `from` on line `line`, that is a place, after `after`
    // and before `before`, with the child that starts it; none where there
    // is none.
    std::optional<std::pair<int, int>> lastPlaceIn(
        int paragraph, int from, int line, int after, int before) const;
    // The first line (0-based) of a top-level paragraph whose lines are
    // places, read from child `from` on line `line` (a place), up to line
    // `last` at most, at which a piece of it starts
    // (MarkdownSyntaxTree::kPieceBytes); none where none does there.
    std::optional<int> pieceStartIn(int paragraph, int from, int line, int last) const;
    // Whether the nodes of such a paragraph read from child `from` on line
    // `line` leave something open that a later line may close (see
    // readLines()): no line after them is a place then. False where the
    // lines do not check out.
    bool leavesOpen(int paragraph, int from, int line) const;
    // The same of a paragraph that is a child of a top-level block quote,
    // whose lines offer no places: from line `line`, its first or one a
    // piece of it starts at (`afterPiece`), the first line up to `last` at
    // which the next piece starts (MarkdownSyntaxTree::quotePieceFrom()).
    std::optional<int> quotePieceStartIn(int line, int last, bool afterPiece) const;
    // The bytes before the text of such a paragraph's first line (its
    // quote's marker), which a piece of it is read after; none where they
    // hold more than blanks and markers (a tab).
    std::optional<QByteArray> quotePrefix(int paragraph) const;
    // Whether a node is such a paragraph: a child of a top-level block
    // quote, placed on lines, with a prefix a piece of it may be read after.
    bool isQuoteParagraph(int index) const;
    // Whether the top-level paragraphs on lines [fromLine, toLine) (0-based),
    // just parsed again from a place on `fromLine` to a place on `toLine`,
    // hold a line a piece would start at: the whole text must be parsed
    // then, which parses them in pieces. `firstBlock`, where known, is the
    // first of the tree's top-level blocks on those lines.
    bool startsPiece(int fromLine, int toLine, int firstBlock = -1) const;
    // For a parse in parts: of a part read after a paragraph's line and the
    // line before it (`leadLine`, as a part of update() that starts at a
    // line of a paragraph is), the first node of its first paragraph after
    // those two lines (null where the paragraph ends with them), its lines
    // from `firstLine` (0-based) read in place; none where it does not read
    // so.
    std::optional<cmark_node *> afterLead(
        cmark_node *paragraph, QByteArrayView leadLine, int firstLine) const;
    // For a parse in parts: the table a part that starts at a data row of
    // the top-level table `table` was read as (after the table's header
    // line and delimiter row, tableLead()), and a row of it a part may end
    // before where the parser stood there as `before` (false, none).
    // `first` is the part's first block: it must be a table of `table`'s
    // columns that starts at its column, its first data row on the part's
    // first line, for the part to go on with `table`.
    bool goesOnWithTable(cmark_node *first, int table) const;
    bool endsBeforeRowOf(int table, const ParsedPart::Standing &before) const;
    // Of a top-level table: whether `index` is one, its column count (the
    // cells of its header row) and the bytes of its header line and
    // delimiter row, which a part that starts at a row of it is read after
    // (none where it has no data row, or where they hold "]:").
    bool isTopLevelTable(int index) const;
    std::optional<std::pair<int, int>> tableLead(int table) const;
    // The index in `tree`'s top-level blocks of the first one parsed again
    // after a change whose first changed line is `firstChanged` (0-based):
    // the last one that starts on or before that line with a boundary
    // before it (MarkdownSyntaxTree::boundaryBefore()), else the first.
    static int firstBlockParsedAgain(const MarkdownSyntaxTree &tree, int firstChanged);
    // As MarkdownSyntaxTree::differingRanges().
    static std::vector<TextRange> differingRanges(const MarkdownSyntaxTree &before,
        const MarkdownSyntaxTree &after, QStringView text, int head, int tail);

private:
    using Node = MarkdownSyntaxTree::Node;
    using NodeType = MarkdownSyntaxTree::NodeType;
    using Change = MarkdownSyntaxTree::Change;
    using Cut = MarkdownSyntaxTree::Cut;
    using BlockLines = MarkdownSyntaxTree::BlockLines;
    using Span = MarkdownSyntaxTree::Span;
    using enum MarkdownSyntaxTree::NodeFlag;
    using enum MarkdownSyntaxTree::SpanState;
    // The part an update() parses again: from `start` to `end` (cuts of the
    // text before the change), `oldToLine` and `newToLine` the line of `end`
    // before and after it.
    struct Window
    {
        Cut start;
        Cut end;
        int oldToLine = 0;
        int newToLine = 0;
        int lineShift = 0;
    };
    // Done, or why not: the window's end (CutNotKept) or its start in a
    // paragraph (StartNotKept) does not read in the new text as it did, or
    // the whole text must be parsed (Failed; Spoiled where the window was
    // put in place first, so that the tree is of no use).
    enum class Splice { Done, CutNotKept, StartNotKept, Failed, Spoiled };
    // The nodes of a part's parse that stand on the lines it was read with
    // beside its own: those of `leadParagraph`, its first, before
    // `firstKept` (all of them where that is null: the lines read before a
    // part that starts in a paragraph, up to the line break after them),
    // and those of its last from `firstTrail` on (the paragraph's next line,
    // read after a part that ends in it).
    struct Trim
    {
        cmark_node *leadParagraph = nullptr;
        cmark_node *firstKept = nullptr;
        cmark_node *firstTrail = nullptr;
    };

    // The cut update() parses again from, before the first changed line (on
    // it, where it did not change); the cuts it may end at (up to `count`,
    // none after line `notAfter`, the end of the text last), after the last
    // changed line.
    Cut startCut(int firstChanged, bool changed = true, bool inParagraph = false) const;
    // The last line a part may start or end at (0-based): see the .cpp.
    int lastCutLine() const;
    std::vector<Cut> endCuts(int lastChanged, const Cut &start, int count, int notAfter = INT_MAX) const;
    // The part of the text in `window` parsed again and spliced in (the
    // first changed line is `firstChanged`), and the labels whose
    // definition that changed; the tree as it was where the window's end is
    // not kept.
    Splice parseWindow(
        const Window &window, int firstChanged, Change *change, QSet<QByteArray> *changedLabels);
    // Whether the parser reading the whole new text would stand at the
    // window's end as it did (the part parsed again is `parsed`).
    Splice checkWindow(const ParsedPart &parsed, const Window &window, Trim *trim) const;
    // The part of the new text in `window`, parsed as `document`, in place of
    // the nodes there.
    Splice spliceWindow(cmark_node *document, const Window &window, Change *change);
    // The units around lines [firstLine, lastLine] (of a text that did not
    // change there since) parsed again: their links read the definitions as
    // they now are. The part parsed again lies within lines [notBefore,
    // notAfter]; not Done where it cannot.
    Splice parseAround(int firstLine, int lastLine, int notBefore, int notAfter, Change *change);
    // Reads the inline nodes of such a paragraph from child `from`, which
    // starts line `line` (0-based), calling `atLine(line, child, leavesOpen)`
    // where a child starts a line that no node reaches into from the line
    // before, until it returns false: `leavesOpen` whether the nodes before
    // may open what a later line closes. False where the parser's positions
    // stopped checking out (see the .cpp).
    bool readLines(int paragraph, int from, int line, const std::function<bool(int, int, bool)> &atLine,
        bool *openAtEnd = nullptr) const;
    int tableColumns(int table) const;
    // Whether a line (0-based) of a paragraph (`quoted`: of a top-level
    // block quote's, behind its marker) continues it whatever stands before
    // it, as the first of a piece (MarkdownSyntaxTree::kPieceBytes).
    bool startsPieceAt(int line, bool quoted = false) const;

    MarkdownSyntaxTree &m_tree;
};

} // namespace kelvo
