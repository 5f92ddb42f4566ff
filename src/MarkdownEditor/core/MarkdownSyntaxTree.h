#pragma once

#include "MarkdownEditor/core/LinkDefinitions.h"
#include "MarkdownEditor/core/ParseArena.h"
#include "MarkdownEditor/core/SourceMap.h"
#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct cmark_node;

namespace kelvo {

class ParsedPart;

// One parse of the editor text by cmark-gfm (with its table, strikethrough,
// autolink, tag-filter and task-list extensions), flattened into a vector of
// nodes in document order, with the source range of every node as UTF-16
// offsets of the text.
//
// The parser's own positions need mending before they can be trusted, and
// range() is the one place that does it:
// - end positions are inclusive (one is added);
// - a code span's position leaves out its backticks (they are added back);
// - an autolink that starts with "www." is placed one column early;
// - a link or image that spans lines carries the line of its end as its
//   start line;
// - on the second and later lines of a paragraph (and on all lines after
//   link reference definitions) columns count from the paragraph's first
//   column, not from where the line's text starts;
// - autolinks found after inline parsing ("https://...", e-mail addresses)
//   have no position at all: they are found in the source after the node
//   before them;
// - a setext heading ends on the line after its underline when a line
//   follows, and starts on the first line of any link reference
//   definitions before its text: it is cut to its text lines and underline;
// - a table that takes over the last line of a paragraph (its header row)
//   starts on the paragraph's first line; the paragraph it leaves has no
//   position, and the positions of its inline nodes and of the header row
//   count from the table's start through the lines of both: they are
//   placed on the lines they stand on.
// Each mended position is checked against the source bytes (a styled node
// must begin and end with its markup, every node must lie in the lines of
// its unit); a position that does not check out gives no range rather than
// a wrong one (NodePlacement). The units of the text are its top-level
// blocks, and in a list that is one, each item: a node's range never
// depends on what stands in another unit.
//
// Holds what its readers ask of every node, copied out of the parser's tree
// while it is flattened: the parser's tree goes right after, so that a long
// text costs no more than its nodes' records and payloads (a paragraph whose
// text lines are its source lines keeps no copy of them). A long text is
// parsed in parts, each ending before a unit where the parser stands outside
// every block, or only inside a top-level list; each part is told of the
// link reference definitions the parts before found (ParsedPart), and where
// one used a label defined after it, the text is parsed again, each part
// told of all of them. Not copyable.
// Used on the main thread, like everything that uses it; a tree of a long
// text may be made on another thread and handed over (parses take turns
// inside).
class MarkdownSyntaxTree
{
public:
    enum class NodeType : std::uint8_t {
        Document,
        BlockQuote,
        List,
        Item,
        CodeBlock,
        HtmlBlock,
        Paragraph,
        Heading,
        ThematicBreak,
        Table,
        TableRow,
        TableCell,
        Text,
        SoftBreak,
        LineBreak,
        Code,
        HtmlInline,
        Emph,
        Strong,
        Strikethrough,
        Link,
        Image,
        Other,
    };

    struct Node
    {
        NodeType type = NodeType::Other;
        // Which payload store `payload` points into (an index into this
        // tree's stores), flags and the heading level: see the .cpp.
        std::uint8_t store = 0;
        std::uint8_t flags = 0;
        std::uint8_t level = 0;
        int parent = -1; // index of the parent, -1 for the document
        int end = 0; // index just past this node's subtree
        int previous = -1; // the sibling before this node, -1 for a first child
        // Where the parser places the node: lines as startLine() and
        // endLine() give them, columns as the parser gives them.
        int startLine = 0;
        int startColumn = 0;
        int endLine = 0;
        int endColumn = 0;
        union {
            // The bytes the node's readers ask for (its literal, URL, fence
            // or the text of a paragraph, heading or table), or null.
            const char *payload = nullptr;
            // Of a text whose literal is the source where it starts (most
            // are): the literal's length (see the flag LiteralInSource).
            std::size_t sourceBytes;
        };
    };

    // Long texts are parsed in parts of about this many bytes, each ending
    // where the parser stands outside every block, and the parser's tree of
    // one part goes before the next is parsed.
    static constexpr int kPartBytes = 512 * 1024;
    // A run of lines without a blank one longer than this many bytes may
    // cost its parse the square of its length (a long paragraph or quote
    // whose emphasis and links take turns): the parse in parts ends a part
    // in it (see the .cpp), and the editor loads a text that holds one as it
    // loads a long text, parsed on another thread.
    static constexpr int kLongRun = 32 * 1024;
    // The parse in parts reads a part this far into a run of lines without
    // a blank one, and ends it at the last place it finds there: the inline
    // parse of a piece of a paragraph costs the square of the piece's
    // length, and pieces of this length cost least (shorter ones save no
    // more than each part costs of its own).
    static constexpr int kRunPart = 8 * 1024;
    // Whether `text` holds such a run (its length counted in UTF-16 units).
    static bool holdsLongRun(QStringView text);
    // The bound of a paragraph's pieces. A top-level paragraph is parsed in
    // pieces, each on its own: a piece goes on to the first line that comes
    // this many bytes or more after the last place in it (its first line, or
    // a line that nothing before reaches across or leaves open), and the
    // next piece starts there. Where a paragraph's lines give such places,
    // as prose does on most lines, no piece ends early and it reads as a
    // whole parse does; where they do not (emphasis left open on line after
    // line), an emphasis or link may not reach from one piece into the next.
    // The text reads the same either way: only styles may differ, and each
    // piece costs the square of this bound at most. Only a line that
    // continues the paragraph whatever stands before it (it starts with a
    // letter, is no table's header and follows no hard line break) starts a
    // piece, so the blocks read as in a whole parse. (Settable for tests.)
    static constexpr int kPieceBytes = 2 * 1024;
    static int pieceBytes();
    static void setPieceBytes(int bytes);
    // A paragraph of a top-level block quote offers no places (its lines
    // are not its source lines): its first piece ends at the first line that
    // may start one this far past its start (16 pieces, so that a quote of
    // that length is read whole, as an edit in it is), each later one a
    // piece's bound past the one before.
    static int quotePieceFrom() { return int(std::min<qint64>(INT_MAX, qint64(pieceBytes()) * 16)); }

    explicit MarkdownSyntaxTree(QStringView text, int partBytes = kPartBytes);
    // Thrown by the constructor below when asked to stop.
    struct Stopped
    { };
    // The same parse, for one whose result may no longer be wanted (a long
    // text parsed ahead for an editor that may go first): before each part
    // it looks at `stop`, and once that is set it throws Stopped instead of
    // going on.
    MarkdownSyntaxTree(QStringView text, const std::atomic<bool> &stop);
    // The parse of `text` made from the parse of an earlier state of it,
    // equal to MarkdownSyntaxTree(text) in every node, line and range. Only
    // the top-level blocks a change reached are parsed again: from a block
    // before the change to a block after it where, in both states, a blank
    // line stands before the block and the block before that is one no
    // later line can continue (so the parser stands outside every block
    // there, whatever follows). The blocks before and after are taken over
    // from `previous` (their nodes shared, their lines moved by the change).
    // The whole text is parsed where that cannot be made sure of: "]:"
    // anywhere (a link reference definition reaches into every block),
    // paragraph separators, no such boundary on either side, a reparsed
    // part whose last block is still open, or too many payload stores shared.
    // (update() follows an edit further.)
    MarkdownSyntaxTree(QStringView text, const MarkdownSyntaxTree &previous);
    ~MarkdownSyntaxTree();

    // Where an update() parsed again: lines (0-based) [0, fromLine) are as
    // they were, the lines from oldToLine of the earlier text are the lines
    // from newToLine of the new one, and the units between (top-level
    // blocks, or items of a top-level list) are the nodes [firstNode,
    // endNode), the units after them moved along.
    struct Change
    {
        int fromLine = 0;
        int oldToLine = 0;
        int newToLine = 0;
        int firstNode = 0;
        int endNode = 0;
        int oldEndNode = 0; // where the nodes parsed again ended before
        // After an update() that returned false: whether the tree is still
        // the parse of the earlier text. Where it is not, the lines before
        // fromLine read as they did and the rest must be read again.
        bool intact = true;
    };
    // The tree made the parse of `text`, an edit of the text it is the parse
    // of: the first `head` and the last `tail` UTF-16 units of both are
    // alike. In place: the units before and after the change stay where they
    // are (those after move by what the change added), so an edit costs what
    // the units it reached cost, not a copy of the tree, nor the whole of a
    // long list it stands in. The part parsed again starts before a unit at
    // or before the change's first line where the parser stands outside
    // every block (as for the constructor above), or at the start of a
    // top-level list or of an item of it (or at a data row of a top-level
    // table, or at a line of a top-level paragraph where nothing reaches
    // across or stays open) on a line before the change; it ends before a
    // unit (or such a row or line) after the change where the parser reading
    // the new text stands as it did (read from the parser at the end of the
    // part's parse: ParsedPart::Standing; for a paragraph's line, from the
    // paragraph the part ends with). It is told of the link reference definitions outside it;
    // where the change makes, changes or takes away one, the units elsewhere
    // that may look its label up are parsed again too (alsoParsed()). Equal
    // to MarkdownSyntaxTree(text) in every node, line and range. False where
    // no such part is found (the whole text would be), a paragraph
    // separator stands in the text, or the tree has no room left for the
    // nodes the change adds: the whole text must be parsed then, and the
    // tree is of no use but as the parse of the earlier text where `change`
    // says it is intact.
    bool update(QStringView text, int head, int tail, Change *change = nullptr);
    // After an update() that returned true: the units parsed again beside
    // `change` because a link reference definition that the change made,
    // changed or took away reaches links in them, in text order; their lines
    // and nodes those of the tree as it is now (their text did not change:
    // oldToLine is newToLine).
    const std::vector<Change> &alsoParsed() const { return m_alsoParsed; }

    // Where the text is longer than kUsesParsedAtOnce bytes, a tree told so
    // leaves the units elsewhere that may use a label an update() changed
    // to parsePendingUses(), which the caller calls after the edit is shown
    // until hasPendingUses() is false: until then, the links of those units
    // may read the definition as it was. (A key in a definition that many
    // paragraphs use then costs what the units around it cost.)
    static constexpr int kUsesParsedAtOnce = 256 * 1024;
    void deferUses() { m_defersUses = true; }
    bool hasPendingUses() const { return !m_pendingLabels.isEmpty(); }
    // Parses again, as one part, the units that may use a pending label in
    // the next `bytes` or so of the text not yet read for them (to a blank
    // line, which no label spans); false where that part cannot be parsed on
    // its own: the whole text must be parsed then (the tree may be half
    // changed, of no use). `change` says what was
    // parsed again (none where no unit there uses one).
    bool parsePendingUses(int bytes, std::optional<Change> *change);

    // A tree told so parses no part longer than `bytes` in update() or
    // parsePendingUses(): where the part it would parse is longer, it gives
    // up as where it finds none (false), before it changes anything where it
    // can tell that early (the change then intact), so that the caller may
    // parse the text on another thread. No limit unless told.
    void limitPartBytes(int bytes) { m_partLimit = bytes; }
    int partLimit() const { return m_partLimit; }

    // The first line (0-based) from which a text that changed from line
    // `line` on may read otherwise than before, as update() finds where to
    // parse again from: the start of a top-level block a part may start at.
    int firstLineReadAgain(int line) const;

    // Where a tree made from an earlier parse (the second constructor) parsed
    // again: its lines [fromLine, newToLine); none where it parsed the whole
    // text.
    std::optional<Change> splice() const { return m_splice; }

    // The parts of `text` (UTF-16 ranges, in order) whose parse `after` may
    // read otherwise than `before`, the parse of the text before a change,
    // reads it; the first `head` and the last `tail` units of both texts are
    // alike. Outside them every top-level block of `after` stands as one of
    // `before` did (moved by the change), with the same nodes, payloads and
    // ranges. These are the blocks from a boundary before the change (as
    // update() finds it) to the first boundary after it that the parser
    // stands on in both parses, and where either text may hold link
    // reference definitions, any block elsewhere whose links differ.
    static std::vector<TextRange> differingRanges(const MarkdownSyntaxTree &before,
        const MarkdownSyntaxTree &after, QStringView text, int head, int tail);

    MarkdownSyntaxTree(const MarkdownSyntaxTree &) = delete;
    MarkdownSyntaxTree &operator=(const MarkdownSyntaxTree &) = delete;

    const SourceMap &sourceMap() const { return m_map; }
    // Whether only part of the text was parsed (the rest taken over).
    bool isSpliced() const { return m_isSpliced; }
    // Whether the text holds what may change how blocks far from it read:
    // "]:" (a link reference definition may stand there, and it reaches
    // links in every block) or a paragraph separator (a line break to the
    // editor that is none to the parser). Found once per parse.
    bool mayReachAcrossBlocks() const { return m_mayReachAcrossBlocks; }
    // Whether the text holds a paragraph separator.
    bool hasParagraphSeparators() const { return m_hasParagraphSeparators; }

    int nodeCount() const { return m_nodeCount; }
    const Node &node(int index) const { return m_nodes[index]; }
    // The paragraph or heading that holds an inline node, else -1.
    int leaf(int index) const;
    // The unit of the text that holds a node (itself for one): the top-level
    // block, or in a list that is one, the item of it; -1 for the document.
    // Each node lies in the lines of its unit.
    int unit(int index) const;
    // Children of `index` are visited as: for (c = index + 1; c < node(index).end; c = node(c).end).

    // Where a node stands in the text: its source range [start, end) in
    // UTF-16 units, the same in bytes of sourceMap().bytes(), and the
    // (0-based) source-map lines that hold its start and its last character.
    struct Span
    {
        int start = 0;
        int end = 0;
        int startByte = 0;
        int endByte = 0;
        int firstLine = 0;
        int lastLine = 0;
        TextRange range() const { return { start, end - start }; }
    };
    std::optional<Span> span(int index) const;
    // The same, for whoever reads the ranges of a whole long text once (the
    // line map): the ranges it works out are not kept with the tree (those
    // it asks for, and those of the units they lie in), but for a few
    // thousand of them until dropPeekedSpans(), so that they do not all stay
    // in memory.
    std::optional<Span> peekSpan(int index) const;
    void dropPeekedSpans() const;
    // Works out where the inline nodes of each paragraph or heading of more
    // than `lines` lines stand (what a quote's markers move), and keeps it:
    // on the thread a text is parsed ahead on, rather than in the window's
    // turn that first styles it (a million-line quote took that turn 80 ms).
    void placeLongLeaves(int lines) const;
    std::optional<TextRange> range(int index) const;
    std::optional<std::pair<int, int>> byteRange(int index) const;
    // The whole lines that hold a node, from the start of the line of its
    // start to the end of the line of its last character. Every node lies in
    // the lines of its top-level block: a position the parser places
    // elsewhere gives no range.
    std::optional<TextRange> lineExtent(int index) const;

    // The (1-based) source line the parser gives a node's start and its
    // end, 0 where it gives none. The inline nodes of a paragraph a table
    // grew out of count their lines from 0 through the table's content.
    int startLine(int index) const;
    int endLine(int index) const;

    // Whether a node is a list that is a top-level block: its items are the
    // units of the text that hold their nodes.
    bool isTopLevelList(int index) const;
    // The last child of `parent` that starts on or before `line` (0-based),
    // else its first child: where the children on lines from `line` on start.
    int childAtLine(int parent, int line) const;
    // The lines (0-based) from the first of a node and the nodes it holds
    // that has a range to the last; none where none has one.
    std::optional<std::pair<int, int>> subtreeLines(int index) const;
    // The child of `parent` after the last one whose subtreeLines() end
    // before line `line` (0-based), its first where none does: found by
    // bisection (children without lines are passed over), the children
    // standing in the text in their order.
    int firstChildReaching(int parent, int line) const;

    // The links and images, in document order.
    const std::vector<int> &linkNodes() const { return m_linkNodes; }

    // Node payloads, as the parser gave them.
    QString literal(int index) const; // text, code, HTML
    QByteArrayView literalBytes(int index) const; // the same, UTF-8, valid until the tree changes
    QString fenceInfo(int index) const; // code blocks
    QString url(int index) const; // links and images; empty when there is none
    QByteArray urlBytes(int index) const; // the same, UTF-8
    bool hasUrl(int index) const;
    int headingLevel(int index) const;
    bool isOrderedList(int index) const;
    bool isHeaderRow(int index) const;
    // The first and last source line (1-based) the parser gives each
    // top-level block, in order, as it gives them: unmended, and 0 where it
    // gives none.
    struct BlockLines
    {
        int index = 0;
        int firstLine = 0;
        int lastLine = 0;
    };
    const std::vector<BlockLines> &topBlockLines() const { return m_topBlockLines; }
    // The fence of a fenced code block: its character ('`' or '~') and
    // length; none for an indented code block.
    struct Fence
    {
        char character = '`';
        int length = 3;
    };
    std::optional<Fence> fence(int index) const;

private:
    friend class NodePlacement;
    friend class SyntaxTreeSplicer;
    struct LeafRows; // see NodePlacement.h
    struct Payloads;
    // What a node's record says beyond its type.
    enum NodeFlag : std::uint8_t {
        // The parser gives the node a start line, or an end line: such lines
        // move with the text (a line of 0 or less is none, and stays).
        StartMoves = 1,
        EndMoves = 2,
        OrderedList = 4,
        HeaderRow = 8,
        TildeFence = 16,
        // The text lines of a leaf are known to be its source lines as they
        // stand (found on first use, or as it is made).
        RowsInPlace = 32,
        // A text's literal is read from the source where it starts, not
        // kept (it reads so as it is made, in a leaf whose rows are in
        // place: its place moves with its lines, which keep their bytes).
        LiteralInSource = 64,
        // An inline node of a leaf that has no start line: its lines count
        // from the leaf's content, and never move.
        LinesRelative = 128,
    };
    enum SpanState : std::uint8_t { Unknown = 0, NoSpan = 1, Known = 2 };
    // A place where a part of the text parsed on its own may start or end:
    // before a unit at which the parser stands outside every block, or
    // inside only a top-level list; or, for an edit's part, before a data
    // row of a top-level table (see SyntaxTreeSplicer).
    struct Cut
    {
        int line = 0; // 0-based
        int node = 0; // the unit's node (or row); the node count at the end of the text
        int block = 0; // in m_topBlockLines: the block of the unit; their count at the end
        // The top-level list an item (not its first) starts here in (or
        // the list, a child of a top-level quote, in a whole parse), or the
        // top-level table a data row does, else -1.
        int list = -1;
    };

    MarkdownSyntaxTree(QStringView text, int partBytes, const std::atomic<bool> *stop);
    void parseWhole(int partBytes, const std::atomic<bool> *stop = nullptr);
    // The parts of a whole parse, each told of the definitions found so far
    // (of all of them, where the tree knows them already): false where one
    // looked up a label whose first definition it was not told of.
    bool parseParts(int partBytes, const std::atomic<bool> *stop, bool knowsDefinitions);
    void reserveNodes(int count);
    void allocateSpans();
    // The payloads of the tree's own store moved into a new one, without
    // those of the nodes that edits dropped.
    void compactPayloads();
    // A payload store of the tree's own, the first of its stores, and the
    // bytes it handed out.
    void startOwnStore();
    std::size_t ownPayloadBytes() const;
    // The record of a parser's node, but for its place in the tree, its
    // payloads copied into this tree's own store. Reads the parser's tree:
    // runs in a scope of its arena.
    void fill(Node &entry, cmark_node *node, int lineShift, int leaf = -1);
    int appendNode(cmark_node *node, int parent, int lineShift);
    int appendSubtree(cmark_node *root, int parent, int lineShift);
    // The top-level blocks of a part parsed on its own, from `fromLine`
    // (0-based) on, appended after `lastTop`; where the part starts at an
    // item of the top-level list `list`, the items of its first block go on
    // with that list after `lastItem`. Returns the last top-level block.
    int appendBlocks(cmark_node *document, int fromLine, int lastTop, int list = -1, int lastItem = -1);
    // A parser's node and the siblings after it, each with what it holds,
    // appended as children of `parent` after its child `previous`; the last
    // appended (`previous` where none is).
    int appendSiblings(cmark_node *first, int parent, int lineShift, int previous);
    // A node goes on with the parser's `node` of a part: it ends where that
    // one does, and holds what was appended since (as a top-level block, its
    // lines too).
    void goOnWith(int index, cmark_node *node, int lineShift);
    // Of a part read after the two lead lines of a line of the top-level
    // paragraph `paragraph`, the second `leadLine` (the line before, or
    // plain text where a piece starts; SyntaxTreeSplicer::afterLead()): its first
    // paragraph's nodes after them go on with that paragraph after
    // `lastChild`, and it ends where that one ends; the part's other blocks
    // follow. False where the part does not read on so.
    bool appendAfterLead(
        cmark_node *document, int fromLine, int paragraph, int lastChild, QByteArrayView leadLine);
    // Of a part read after two lead lines of plain text in the paragraph
    // `paragraph`, the last child of the top-level block quote `quote` (a
    // piece of it starts the part): its first quote's first paragraph's
    // nodes after them go on with that paragraph, the quote's other
    // children with `quote`; the part's other blocks follow. False where
    // the part does not read on so. The paragraph's text goes on in
    // m_pieceText (see there).
    bool appendAfterQuoteLead(cmark_node *document, int fromLine, int quote, int paragraph);
    // Of a part that starts at an item of `list`, a child of a top-level
    // block quote, after `lastItem`: its first block, a quote, goes on with
    // that quote, and its first list, where it starts on the part's first
    // line, with `list`; the part's other blocks follow. False where the
    // part does not read on so.
    bool appendAfterQuotedItem(cmark_node *document, int fromLine, int list, int lastItem);
    // Of a part read after the header line and delimiter row of the
    // top-level table `table` (SyntaxTreeSplicer::tableLead()): its first
    // table's rows go on with `table` after `lastRow`, and it ends where that
    // one ends; the part's other blocks follow. False where the part does
    // not read on so (SyntaxTreeSplicer::goesOnWithTable()).
    bool appendAfterHeader(cmark_node *document, int fromLine, int table, int lastRow);
    // A node ends where a parser's node does (its lines moved by lineShift).
    void endWith(int index, cmark_node *node, int lineShift);
    // Where the part of a whole parse that added the nodes from firstOfPart
    // on (parsed as `part`) may give way to the next part: its last cut, as
    // the parser stood there (ParsedPart::Standing), none where it has none.
    std::optional<Cut> partCut(int firstOfPart, const ParsedPart &part);
    // Else where a long paragraph that it ends in may give way to the next
    // part: a line of it that is a place (SyntaxTreeSplicer::readLines()) on
    // the part's lines after `fromLine` and before `toLine`, its nodes from
    // there on given way; none where there is none.
    std::optional<Cut> paragraphCut(int firstOfPart, int fromLine, int toLine);
    // The first line (0-based) at which a piece of a paragraph the part
    // read (from `fromLine` to `toLine`, the text's end where `atEnd`)
    // starts (see kPieceBytes), and that paragraph; none where none does.
    // `continued` is the paragraph (or the list of a quote) the part went
    // on with, else -1.
    struct PieceStart
    {
        int line = 0;
        int paragraph = 0;
    };
    std::optional<PieceStart> pieceStart(
        int firstOfPart, int fromLine, int toLine, bool atEnd, int continued) const;
    // The part ended where a piece of its last block, a paragraph, starts:
    // the line break before that line is added to it, as read with the line.
    // None where the part does not end in such a paragraph. (Or in such a
    // paragraph of a top-level block quote, the quote's last child.)
    std::optional<Cut> endPiece(int toLine);
    // Where a part that ends in a paragraph of a top-level block quote
    // (from `fromLine` to `toLine`, going on with `continued`, a piece of
    // that paragraph, else -1) found no place to end at: the line after it
    // at which the paragraph's next piece may start, where there is one.
    std::optional<int> quotePieceAhead(int fromLine, int toLine, int continued) const;
    // The length a part from `fromByte` is first parsed at (see the .cpp).
    int firstPartLength(int fromByte, int partBytes) const;
    // The byte a part that ends in the run of lines without a blank one
    // that holds line `line` (0-based) must reach to end after it: the
    // start of the line after the blank ones that end the run.
    int pastRun(int line) const;
    // The first blank line (0-based) from `line` on; the line count where
    // there is none.
    int nextBlankLine(int line) const;
    // Whether the parse in parts may end a part at a line of a long
    // paragraph or a row of a table (none where that was found not to hold).
    bool m_partsInBlocks = true;
    // The first lines (0-based) of the paragraphs that are parsed whole,
    // not in pieces: those whose piece did not read on as a paragraph of the
    // same lines (a setext underline at the end, lines not in place).
    std::vector<int> m_wholeParagraphs;
    bool isReadWhole(int paragraph) const;
    bool m_pieceGivenUp = false; // the parse in parts gave up in a piece
    // The text of the quote's paragraph read in pieces (m_piecedLeaf), its
    // pieces so far, and the text of the piece the last part read
    // (m_partText): the paragraph's payload is its whole text, kept once
    // its last piece is read.
    int m_piecedLeaf = -1;
    QByteArray m_pieceText;
    QByteArray m_partText;
    bool m_definitionsPartial = false; // the parse that gave that up had found only some
    // The child of `parent` whose subtree holds node `index`.
    int childHolding(int parent, int index) const;
    // The last child of `parent` that starts on a line (0-based) before
    // `line`, or -1; the first that starts after it, or the end of parent.
    int lastChildBefore(int parent, int line) const;
    int firstChildAfter(int parent, int line) const;
    // Drops the nodes from `index` on (a part's blocks parsed again).
    void truncateNodes(int index);
    // Whether a part of the text can start at top-level block `block`:
    // a blank line stands before it and the block before is one no later
    // line can continue.
    bool boundaryBefore(int block, int blockBefore) const;
    // Whether the lines of a node count from its leaf's content rather than
    // from the start of the text (they never move).
    bool hasRelativeLines(int index) const;
    // Whether no line after a top-level block and a blank line below it can
    // continue or change it.
    bool closedByBlankLine(int index) const;
    static bool isInline(NodeType type);
    static void moveLines(Node &node, int shift);
    // As the parser sees it: nothing but blanks and tabs before the line's
    // end.
    static bool isBlankLine(QByteArrayView line);
    // A closing fence of a code block: at least as long as its opening one,
    // of its character, indented three blanks at most, and nothing after it
    // but blanks.
    static bool closesFence(QByteArrayView line, const Fence &fence);
    // The payload strings of a node, or null where its kind has none (a
    // literal: valid until the tree changes).
    QByteArrayView literalOf(int index) const;
    const char *contentOf(int index) const; // of a paragraph, heading or table
    const char *urlOf(int index) const;
    std::optional<Span> computeSpan(int index) const;
    QByteArrayView lineBytes(int line) const; // 1-based, without its line break

    SourceMap m_map;
    bool m_mayReachAcrossBlocks = false;
    bool m_hasParagraphSeparators = false;
    LinkDefinitions m_definitions;
    // The stores the payloads of the nodes are in: the first is this tree's
    // own, the others are shared with the trees the kept blocks come from.
    std::vector<std::shared_ptr<const Payloads>> m_stores;
    Payloads *m_ownStore = nullptr; // the first of m_stores, filled while nodes are added
    // The arrays below live in an arena: a parse then makes no large
    // allocation of its own, which would otherwise map and unmap memory on
    // every keystroke.
    std::unique_ptr<ParseArena> m_arena;
    Node *m_nodes = nullptr;
    int m_nodeCount = 0;
    int m_nodeCapacity = 0;
    bool m_isSpliced = false;
    std::optional<Change> m_splice;
    std::vector<Change> m_alsoParsed;
    // The labels whose uses are still to be parsed again, from byte
    // m_pendingFrom of the text on (see parsePendingUses()).
    bool m_defersUses = false;
    int m_partLimit = INT_MAX; // see limitPartBytes()
    QSet<QByteArray> m_pendingLabels;
    int m_pendingFrom = 0;
    // Where SyntaxTreeSplicer last found the lines of a top-level paragraph
    // before a line to read clean (nothing reaches across or is left open
    // there): the paragraph, that line (0-based) and its line break before
    // it, so that the next key after it reads on from there, not from the
    // paragraph's start. It holds while an edit leaves those nodes alone.
    struct CleanLines
    {
        int paragraph = -1;
        int line = -1;
        int lineBreak = -1;
    };
    mutable CleanLines m_cleanLines;
    // The same, of the places the whole text's parse ended its parts at in
    // long paragraphs, in text order: a first key in such a paragraph reads
    // on from the last one before it. Those an edit reaches go.
    std::vector<CleanLines> m_cleanPlaces;
    std::vector<int> m_linkNodes;
    std::vector<BlockLines> m_topBlockLines;
    // Spans are worked out on first use: most nodes are never asked for.
    Span *m_spans = nullptr;
    std::uint8_t *m_spanState = nullptr; // 0 unknown, 1 none, 2 known
    // Spans worked out while peeking, not kept in the arrays above.
    static constexpr std::size_t kPeekedSpans = 4096;
    mutable std::unordered_map<int, std::optional<Span>> m_peeked;
    mutable bool m_peeking = false;
    int m_spanCapacity = 0;
    // Where update() collects the blocks and links it parses, or null.
    std::vector<BlockLines> *m_newBlocks = nullptr;
    std::vector<int> *m_newLinks = nullptr;
    // Payload bytes added by update() since the tree was made.
    std::size_t m_payloadBytesAdded = 0;
    mutable std::unordered_map<int, std::unique_ptr<LeafRows>> m_leafRows; // by node index
};

} // namespace kelvo
