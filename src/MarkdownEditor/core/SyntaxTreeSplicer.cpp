#include "MarkdownEditor/core/SyntaxTreeSplicer.h"

#include "MarkdownEditor/core/NodePlacement.h"
#include "MarkdownEditor/core/ParseArena.h"
#include "MarkdownEditor/core/ParsedPart.h"

#include <algorithm>
#include <climits>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cstring>
#include <functional>

namespace kelvo {

namespace {

// The nodes below a parser's node, itself left out.
int descendantCount(cmark_node *root)
{
    int count = 0;
    cmark_node *node = cmark_node_first_child(root);
    while (node) {
        ++count;
        if (cmark_node *child = cmark_node_first_child(node)) {
            node = child;
            continue;
        }
        while (node && node != root && !cmark_node_next(node))
            node = cmark_node_parent(node);
        node = node && node != root ? cmark_node_next(node) : nullptr;
    }
    return count;
}

// The extent of a change (the first `head` and the last `tail` units of the
// text before it, `oldLength` long, and of `text` after it are alike) within
// both texts, and in whole characters: a change never starts or ends inside
// a pair.
void wholeCharacters(QStringView text, int oldLength, int &head, int &tail)
{
    const int newLength = int(text.size());
    head = std::clamp(head, 0, std::min(oldLength, newLength));
    tail = std::clamp(tail, 0, std::min(oldLength, newLength) - head);
    if (head > 0 && text[head - 1].isHighSurrogate())
        --head;
    if (tail > 0 && text[newLength - tail].isLowSurrogate())
        --tail;
}

// Payload bytes an update may add (the payloads of the nodes it drops stay
// in the store) before the tree asks to be made again, beside the text's
// own size.
constexpr std::size_t kMinPayloadSlack = std::size_t(1) << 20;

// How many places after a change update() tries to end the part it parses
// again at, before it parses the whole text; of them, how many lines of a
// paragraph (where an edit leaves something open, the paragraph's end is
// tried next).
constexpr int kEndCutsTried = 4;
constexpr int kParagraphEndsTried = 2;

std::vector<cmark_node *> childrenOf(cmark_node *node)
{
    std::vector<cmark_node *> children;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        children.push_back(child);
    return children;
}

// Whether two top-level blocks of two parses hold the same nodes with the
// same links: equal where the text of both reads alike, unless a link
// reference definition made a link of one and not of the other, or sent it
// elsewhere.
bool sameLinks(const MarkdownSyntaxTree &a, int blockA, const MarkdownSyntaxTree &b, int blockB)
{
    const int count = a.node(blockA).end - blockA;
    if (b.node(blockB).end - blockB != count)
        return false;
    using T = MarkdownSyntaxTree::NodeType;
    for (int k = 0; k < count; ++k) {
        const T type = a.node(blockA + k).type;
        if (b.node(blockB + k).type != type)
            return false;
        if ((type == T::Link || type == T::Image) && a.urlBytes(blockA + k) != b.urlBytes(blockB + k))
            return false;
    }
    return true;
}

// More payload stores shared than this and the whole text is parsed again,
// so that edits in many places do not keep many small stores alive.
constexpr std::size_t kMaxSharedStores = 8;

// The bytes of `text` (whose lines `map` knows) from line `fromLine` up to
// line `toLine` (0-based, `toLine` not included): the part parsed again after
// an edit whose first changed line is `firstChanged`. None when the part
// cannot be parsed on its own: it would not hold that line, it is empty (the
// parser places an empty document on no line at all), or it starts with a
// byte order mark in the middle of the text (the parser skips a mark at the
// start of what it is fed; there the mark is text).
std::optional<std::pair<int, int>> reparsedBytes(
    const SourceMap &map, QByteArrayView text, int fromLine, int toLine, int firstChanged)
{
    if (fromLine > firstChanged || toLine > map.lineCount() || toLine <= fromLine)
        return std::nullopt;
    const auto &starts = map.lineStartUTF8();
    const int fromByte = starts[std::size_t(fromLine)];
    const int toByte = toLine < map.lineCount() ? starts[std::size_t(toLine)] : int(text.size());
    if (toByte <= fromByte)
        return std::nullopt;
    if (fromByte > 0 && text.sliced(fromByte, toByte - fromByte).startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    return std::pair { fromByte, toByte };
}

// The inline nodes of a paragraph whose text lines are its source lines as
// they stand, read in document order (each entered, and a node with children
// left after them), with the lines they stand on counted by the paragraph's
// line breaks. Where a line end is no line break node (inside a code span,
// inline HTML or a link's destination) or the parser counts no line at one
// (after a backslash), the parser's lines and columns of the nodes after it
// are its own count's, not the text's: such a node is found where it ends on
// another line than counted, or past the end of the line counted, and from
// there the lines read are none. (A link or image that spans lines is given
// the line of its end as its start: only its end is checked.) Where the
// lines check out, a line whose line end before it is a line break of the
// paragraph itself (a child of it: no node reaches across) starts with the
// node after that break.
// Also notes whether what was read may still open something a later line
// closes: a text that holds a delimiter of emphasis or strikethrough, a
// bracket, a backtick or "<" as it stands (the parser leaves such a mark as
// text where nothing closed it), or a "(" right after a link or an image
// (a link made of a defined label, where a destination on a later line
// would make it another link). An open bracket also keeps the parser from
// making links of addresses after it.
class InlineLines
{
public:
    using NodeType = MarkdownSyntaxTree::NodeType;
    // `firstLine` the line of the first node (0-based, as the caller counts
    // them, the parser's lines one more); `lineBytes(line)` a line without
    // its line break.
    InlineLines(int firstLine, std::function<QByteArrayView(int)> lineBytes)
        : m_line(firstLine)
        , m_lineBytes(std::move(lineBytes))
    { }

    // A node entered: its type, where the parser placed it (lines 0 where
    // it has no position), its literal, the type of the sibling before it
    // (Other where none) and whether it is a child of the paragraph. A line
    // break of the paragraph itself ends a line: atLineStart() then holds
    // for the next node. False where the lines no longer check out.
    bool enter(NodeType type, int startLine, int startColumn, int endLine, int endColumn,
        QByteArrayView literal, NodeType before, bool child)
    {
        m_atLineStart = false;
        if (type == NodeType::SoftBreak || type == NodeType::LineBreak) {
            // After a backslash the parser counts no line.
            if (type == NodeType::LineBreak && m_lineBytes(m_line).endsWith('\\'))
                return false;
            ++m_line;
            m_atLineStart = child;
            return true;
        }
        if (startLine > 0) {
            const bool spansLines = type == NodeType::Link || type == NodeType::Image;
            if ((!spansLines && startLine != m_line + 1) || startColumn < 0)
                return false;
            // A node without children ends here.
            if (!hasChildren(type) && !leave(endLine, endColumn))
                return false;
        }
        if (type == NodeType::HtmlInline && literal.contains('\n'))
            return false;
        if (type == NodeType::Text && !m_open)
            m_open = mayOpen(literal, before == NodeType::Link || before == NodeType::Image);
        return true;
    }
    // A node with children left, after them (its end line 0 where it has no
    // position).
    bool leave(int endLine, int endColumn) const
    {
        return endLine <= 0 || (endLine == m_line + 1 && endColumn <= m_lineBytes(m_line).size());
    }

    int line() const { return m_line; }
    bool atLineStart() const { return m_atLineStart; }
    bool leavesOpen() const { return m_open; }

    static bool hasChildren(NodeType type)
    {
        switch (type) {
        case NodeType::Emph:
        case NodeType::Strong:
        case NodeType::Strikethrough:
        case NodeType::Link:
        case NodeType::Image:
        case NodeType::Other:
            return true;
        default:
            return false;
        }
    }

    // Whether a text may open what a later line closes (see above).
    static bool mayOpen(QByteArrayView text, bool afterLink)
    {
        if (afterLink && text.startsWith('('))
            return true;
        const auto word = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            switch (text[i]) {
            case '*':
            case '~':
            case '[':
            case '`':
            case '<':
                return true;
            case '_':
                // Inside a word "_" opens nothing.
                if (i == 0 || i + 1 == text.size() || !word(text[i - 1]) || !word(text[i + 1]))
                    return true;
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    int m_line = 0;
    std::function<QByteArrayView(int)> m_lineBytes;
    bool m_atLineStart = false;
    bool m_open = false;
};

// Reads the inline nodes of a parser's paragraph with `lines`, calling
// `atLine(line, node, leavesOpen)` where a child of it starts a line after a
// line break of the paragraph, until that returns false. False where the
// lines stopped checking out.
bool readParserLines(
    cmark_node *paragraph, InlineLines &lines, const std::function<bool(int, cmark_node *, bool)> &atLine)
{
    using NodeType = MarkdownSyntaxTree::NodeType;
    cmark_iter *iter = cmark_iter_new(paragraph);
    bool checksOut = true;
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter)) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (node == paragraph)
            continue;
        const bool placed = cmark_node_get_start_line(node) > 0;
        if (event == CMARK_EVENT_EXIT) {
            if (!lines.leave(placed ? cmark_node_get_end_line(node) : 0, cmark_node_get_end_column(node))) {
                checksOut = false;
                break;
            }
            continue;
        }
        if (lines.atLineStart() && !atLine(lines.line(), node, lines.leavesOpen()))
            break;
        const NodeType type = ParsedPart::nodeType(node);
        cmark_node *previous = cmark_node_previous(node);
        const char *literal
            = type == NodeType::Text || type == NodeType::HtmlInline ? cmark_node_get_literal(node) : nullptr;
        if (!lines.enter(type, cmark_node_get_start_line(node), cmark_node_get_start_column(node),
                placed ? cmark_node_get_end_line(node) : 0, cmark_node_get_end_column(node),
                QByteArrayView(literal), previous ? ParsedPart::nodeType(previous) : NodeType::Other,
                cmark_node_parent(node) == paragraph)) {
            checksOut = false;
            break;
        }
    }
    cmark_iter_free(iter);
    return checksOut;
}

} // namespace

SyntaxTreeSplicer::SyntaxTreeSplicer(MarkdownSyntaxTree &tree)
    : m_tree(tree)
{ }

int SyntaxTreeSplicer::firstBlockParsedAgain(const MarkdownSyntaxTree &tree, int firstChanged)
{
    const std::vector<BlockLines> &blocks = tree.m_topBlockLines;
    int first = 0;
    for (int b = 1; b < int(blocks.size()) && blocks[std::size_t(b)].firstLine - 1 <= firstChanged; ++b)
        first = b;
    while (first > 0
        && !tree.boundaryBefore(blocks[std::size_t(first)].index, blocks[std::size_t(first) - 1].index))
        --first;
    return first;
}

bool SyntaxTreeSplicer::splice(const MarkdownSyntaxTree &previous, SourceMap::Unchanged unchanged)
{
    if (previous.m_mayReachAcrossBlocks || m_tree.m_mayReachAcrossBlocks || previous.m_topBlockLines.empty())
        return false;
    const QByteArrayView before(previous.m_map.bytes());
    const QByteArrayView after(m_tree.m_map.bytes());

    // The lines the change touched (0-based): from the line of its first
    // byte to the line of the first byte after it.
    const qsizetype head = unchanged.head;
    const qsizetype tail = unchanged.tail;
    const int firstChanged = previous.m_map.lineOfByte(int(head));
    const int lastChangedBefore = previous.m_map.lineOfByte(int(before.size() - tail));
    const int lastChangedAfter = m_tree.m_map.lineOfByte(int(after.size() - tail));
    const int lineShift = lastChangedAfter - lastChangedBefore;

    // Block b can be parsed on its own, and what follows it as well, when a
    // blank line stands before it and the block before that is closed by it.
    const std::vector<BlockLines> &blocks = previous.m_topBlockLines;
    const int count = int(blocks.size());
    const int first = firstBlockParsedAgain(previous, firstChanged);
    // The first block taken over after the change: one whose blank line
    // before it the change left alone; none when there is no such block.
    int end = first + 1;
    while (end < count
        && !(blocks[std::size_t(end)].firstLine - 2 > lastChangedBefore
            && previous.boundaryBefore(blocks[std::size_t(end)].index, blocks[std::size_t(end) - 1].index)))
        ++end;
    if (first == 0 && end == count)
        return false;

    const int fromLine = first == 0 ? 0 : blocks[std::size_t(first)].firstLine - 1; // 0-based
    const int toLine
        = end == count ? m_tree.m_map.lineCount() : blocks[std::size_t(end)].firstLine - 1 + lineShift;
    const std::optional<std::pair<int, int>> part
        = reparsedBytes(m_tree.m_map, after, fromLine, toLine, firstChanged);
    if (!part)
        return false;
    const auto [fromByte, toByte] = *part;

    // The stores the payloads of the kept blocks are in, and this tree's
    // own first.
    const int headEnd = blocks[std::size_t(first)].index;
    const int tailStart = end == count ? previous.m_nodeCount : blocks[std::size_t(end)].index;
    std::vector<int> storeIndex(previous.m_stores.size(), -1);
    m_tree.startOwnStore();
    const auto share = [&](int oldIndex) {
        int &slot = storeIndex[previous.m_nodes[oldIndex].store];
        if (slot < 0) {
            slot = int(m_tree.m_stores.size());
            m_tree.m_stores.push_back(previous.m_stores[previous.m_nodes[oldIndex].store]);
        }
    };
    for (int b = 0; b < first; ++b)
        share(blocks[std::size_t(b)].index);
    for (int b = end; b < count; ++b)
        share(blocks[std::size_t(b)].index);
    if (m_tree.m_stores.size() > kMaxSharedStores)
        return false;

    const int tailCount = previous.m_nodeCount - tailStart;
    m_tree.reserveNodes(headEnd + tailCount + std::max(64, (toByte - fromByte) / 4));
    // The document: the earlier one while its last lines are kept, else the
    // new part's, which ends where the text does.
    ParseArena arena;
    ParsedPart parsed(arena, after.sliced(fromByte, toByte - fromByte), fromLine);
    cmark_node *document = parsed.document();
    const ParseArena::Scope scope(arena);
    m_tree.m_nodes[0] = Node {};
    if (end < count) {
        m_tree.m_nodes[0] = previous.m_nodes[0];
        m_tree.m_nodes[0].store = 0;
        if (m_tree.m_nodes[0].flags & EndMoves)
            m_tree.m_nodes[0].endLine += lineShift;
    } else {
        m_tree.fill(m_tree.m_nodes[0], document, 0);
        if (m_tree.m_nodes[0].flags & EndMoves)
            m_tree.m_nodes[0].endLine += fromLine;
    }
    // The blocks before the change, as they were.
    for (int i = 1; i < headEnd; ++i) {
        m_tree.m_nodes[i] = previous.m_nodes[i];
        m_tree.m_nodes[i].store = std::uint8_t(storeIndex[previous.m_nodes[i].store]);
        m_tree.m_nodes[i].flags &= std::uint8_t(~RowsInPlace);
    }
    m_tree.m_nodeCount = headEnd;
    for (const int link : previous.m_linkNodes) {
        if (link >= headEnd)
            break;
        m_tree.m_linkNodes.push_back(link);
    }
    m_tree.m_topBlockLines.assign(blocks.begin(), blocks.begin() + first);

    // The blocks parsed again.
    const int lastTop
        = m_tree.appendBlocks(document, fromLine, first > 0 ? blocks[std::size_t(first) - 1].index : -1);
    const int partEnd = m_tree.m_nodeCount;
    if (end < count) {
        // The new part must leave the parser outside every block, as the
        // earlier text did there.
        if (lastTop >= headEnd && !m_tree.closedByBlankLine(lastTop))
            return false;
    }
    if (startsPiece(fromLine, toLine, first))
        return false;

    // The blocks after the change, moved.
    m_tree.reserveNodes(m_tree.m_nodeCount + tailCount);
    const int delta = m_tree.m_nodeCount - tailStart;
    const auto moved = [delta](int index) { return index >= 0 ? index + delta : index; };
    for (int i = tailStart; i < previous.m_nodeCount; ++i) {
        Node entry = previous.m_nodes[i];
        entry.store = std::uint8_t(storeIndex[entry.store]);
        entry.flags &= std::uint8_t(~RowsInPlace);
        if (entry.parent != 0)
            entry.parent = moved(entry.parent);
        entry.end = moved(entry.end);
        entry.previous = i == tailStart ? lastTop : moved(entry.previous);
        m_tree.m_nodes[m_tree.m_nodeCount++] = entry;
        if (!m_tree.hasRelativeLines(m_tree.m_nodeCount - 1))
            m_tree.moveLines(m_tree.m_nodes[m_tree.m_nodeCount - 1], lineShift);
    }
    for (const int link : previous.m_linkNodes) {
        if (link >= tailStart)
            m_tree.m_linkNodes.push_back(link + delta);
    }
    for (int b = end; b < count; ++b) {
        const int index = blocks[std::size_t(b)].index + delta;
        m_tree.m_topBlockLines.push_back({ index, m_tree.startLine(index), m_tree.endLine(index) });
    }
    m_tree.m_nodes[0].end = m_tree.m_nodeCount;

    // Ranges already worked out in the kept blocks stay as they were, or
    // move with the change.
    m_tree.allocateSpans();
    std::memcpy(m_tree.m_spans + 1, previous.m_spans + 1, std::size_t(headEnd - 1) * sizeof(Span));
    std::memcpy(m_tree.m_spanState + 1, previous.m_spanState + 1, std::size_t(headEnd - 1));
    const int byteShift = int(after.size() - before.size());
    const int unitShift = m_tree.m_map.utf16Length() - previous.m_map.utf16Length();
    for (int i = tailStart; i < previous.m_nodeCount; ++i) {
        const std::uint8_t state = previous.m_spanState[i];
        if (state == Unknown)
            continue;
        m_tree.m_spanState[i + delta] = state;
        if (state == Known) {
            Span span = previous.m_spans[i];
            span.start += unitShift;
            span.end += unitShift;
            span.startByte += byteShift;
            span.endByte += byteShift;
            span.firstLine += lineShift;
            span.lastLine += lineShift;
            m_tree.m_spans[i + delta] = span;
        }
    }
    m_tree.m_isSpliced = true;
    const int oldToLine = end == count ? previous.m_map.lineCount() : blocks[std::size_t(end)].firstLine - 1;
    m_tree.m_splice = Change { fromLine, oldToLine, toLine, headEnd, partEnd };
    return true;
}

int SyntaxTreeSplicer::lastCutLine() const
{
    // The parser reads an unended last line at the end, with what is still
    // open, so a definition that line closes is noted as taken after it
    // (LinkDefinition::line), as one standing on it is: where one was taken
    // there, no part starts or ends at that line.
    const std::vector<LinkDefinition> &definitions = m_tree.m_definitions.all();
    const int lineCount = m_tree.m_map.lineCount();
    return !definitions.empty() && definitions.back().line >= lineCount ? std::max(0, lineCount - 2) : INT_MAX;
}

MarkdownSyntaxTree::Cut SyntaxTreeSplicer::startCut(int firstChanged, bool changed, bool inParagraph) const
{
    firstChanged = std::min(firstChanged, lastCutLine());
    // The last block that starts on or before the first changed line (or
    // a block without lines just before the first one after it), found by
    // bisection: a block without lines reads as the next one with lines.
    const std::vector<BlockLines> &blocks = m_tree.m_topBlockLines;
    const int count = int(blocks.size());
    int low = 1;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        int probe = middle;
        while (probe < count && blocks[std::size_t(probe)].firstLine < 1)
            ++probe;
        if (probe < count && blocks[std::size_t(probe)].firstLine - 1 <= firstChanged)
            low = probe + 1;
        else
            high = middle;
    }
    // From there back to the first place the parser stands outside every
    // block at: a blank line before a block that no later line can
    // continue, or the start of a list or of an item of it on a line before
    // the change (the text up to that line reads as it did, and that line
    // starts the list or the item as it did).
    for (int k = low - 1; k >= 0; --k) {
        const BlockLines &block = blocks[std::size_t(k)];
        // (Where that line did not change, an item or list may start on it.)
        const int before = changed ? firstChanged : firstChanged + 1;
        // A line of the paragraph the change starts in, after its first,
        // where nothing before it reaches across its line end or is left
        // open (the nearest to the change), and the line before it holds no
        // "]:" (it is read before the part).
        if (inParagraph && k == low - 1 && isLinedParagraph(block.index)) {
            // (Or on the line after it: the last line of the paragraph.)
            // The lines read clean before (by the key before) are read on
            // from.
            const int first = m_tree.startLine(block.index) - 1;
            if (firstChanged > first && firstChanged <= m_tree.endLine(block.index)) {
                Cut found { -1, 0, k, block.index };
                // (What is kept for the next key is the clean line before
                // the last: the part starts at the last, and the nodes
                // before the part stay as they are.)
                MarkdownSyntaxTree::CleanLines &kept = m_tree.m_cleanLines;
                MarkdownSyntaxTree::CleanLines from
                    = kept.paragraph == block.index && kept.line <= firstChanged
                    ? kept
                    : MarkdownSyntaxTree::CleanLines {};
                // (Or from the last place of the whole text's parse before
                // the change, where that is later.)
                const std::vector<MarkdownSyntaxTree::CleanLines> &places = m_tree.m_cleanPlaces;
                const auto place = std::partition_point(places.begin(), places.end(), [&](const auto &p) {
                    return p.paragraph < block.index
                        || (p.paragraph == block.index && p.line <= firstChanged);
                });
                if (place != places.begin() && std::prev(place)->paragraph == block.index
                    && std::prev(place)->line > from.line)
                    from = *std::prev(place);
                const bool resumes = from.paragraph == block.index;
                MarkdownSyntaxTree::CleanLines last;
                const auto atLine = [&](int line, int node, bool open) {
                    if (open || line > firstChanged)
                        return false;
                    // The part starts with the line break before the line
                    // (the line before may become the paragraph's last).
                    if (last.line >= 0)
                        kept = last;
                    last = { block.index, line, m_tree.m_nodes[node].previous };
                    if (!m_tree.lineBytes(line).contains("]:"))
                        found = { line, last.lineBreak, k, block.index };
                    return true;
                };
                if (resumes)
                    readLines(block.index, from.lineBreak, from.line - 1, atLine);
                else
                    readLines(block.index, block.index + 1, first, atLine);
                if (found.line >= 0)
                    return found;
            }
        }
        if (m_tree.isTopLevelList(block.index)) {
            const int item = m_tree.lastChildBefore(block.index, before);
            if (item > block.index + 1)
                return { m_tree.startLine(item) - 1, item, k, block.index };
            if (block.firstLine - 1 < before)
                return { block.firstLine - 1, block.index, k, -1 };
        }
        // A data row of a top-level table on a line before the change: the
        // parser stands in the table there, as after its delimiter row.
        if (isTopLevelTable(block.index) && tableLead(block.index)) {
            const int row = m_tree.lastChildBefore(block.index, before);
            if (row > m_tree.m_nodes[block.index + 1].end - 1 && m_tree.startLine(row) >= 1)
                return { m_tree.startLine(row) - 1, row, k, block.index };
        }
        if (k == 0)
            break;
        if (block.firstLine >= 1 && m_tree.boundaryBefore(block.index, blocks[std::size_t(k) - 1].index))
            return { block.firstLine - 1, block.index, k, -1 };
    }
    return { 0, blocks.front().index, 0, -1 };
}

std::vector<MarkdownSyntaxTree::Cut> SyntaxTreeSplicer::endCuts(
    int lastChanged, const Cut &start, int count, int notAfter) const
{
    // The places after the change where the parser may stand outside every
    // block in both texts: a block whose blank line before it the change
    // left alone, or an item (not the first) of a top-level list or a
    // top-level list right after another on a line after the change;
    // whether the parse of the new text stands so there is found out once
    // it is made. None after line `notAfter`.
    const std::vector<BlockLines> &blocks = m_tree.m_topBlockLines;
    const int blockCount = int(blocks.size());
    std::vector<Cut> cuts;
    const int lastCut = std::min(notAfter, lastCutLine());
    for (int k = start.block; k < blockCount && int(cuts.size()) < count; ++k) {
        const BlockLines &block = blocks[std::size_t(k)];
        if (block.firstLine - 1 > lastCut)
            break;
        const bool boundary = k > start.block && block.firstLine - 2 > lastChanged
            && m_tree.boundaryBefore(block.index, blocks[std::size_t(k) - 1].index);
        if (boundary)
            cuts.push_back({ block.firstLine - 1, block.index, k, -1 });
        if (isLinedParagraph(block.index)) {
            // Lines of a paragraph after the change whose line end before
            // them no node reaches across, with nothing before them left
            // open (an open bracket keeps the parser from making links of
            // addresses on the lines after it, so the lines after such a
            // place read otherwise on their own); whether that holds in the
            // new text is found out on its parse. (A part that starts in the
            // paragraph starts where nothing before it is left open; one that
            // starts before it reads it from its start, or from the clean
            // line the key before found.)
            const bool inIt = start.list == block.index;
            int from = inIt ? start.node : block.index + 1;
            int fromLine = inIt ? start.line - 1 : m_tree.startLine(block.index) - 1;
            const MarkdownSyntaxTree::CleanLines &clean = m_tree.m_cleanLines;
            if (!inIt && clean.paragraph == block.index && clean.line - 1 > fromLine
                && clean.line <= lastChanged + 1) {
                from = clean.lineBreak;
                fromLine = clean.line - 1;
            }
            int found = 0;
            readLines(block.index, from, fromLine, [&](int line, int node, bool open) {
                if (open || line > lastCut || int(cuts.size()) >= count || found >= kParagraphEndsTried)
                    return false;
                if (line > lastChanged) {
                    cuts.push_back({ line, node, k, block.index });
                    ++found;
                }
                return true;
            });
            continue;
        }
        if (isTopLevelTable(block.index)) {
            // The data rows of a top-level table on lines after the change.
            const int end = m_tree.m_nodes[block.index].end;
            const int firstRow = m_tree.m_nodes[block.index + 1].end;
            for (int row = std::max(firstRow, m_tree.firstChildAfter(block.index, lastChanged));
                 row < end && int(cuts.size()) < count && m_tree.startLine(row) - 1 <= lastCut;
                 row = m_tree.m_nodes[row].end) {
                if (m_tree.startLine(row) >= 1)
                    cuts.push_back({ m_tree.startLine(row) - 1, row, k, block.index });
            }
            continue;
        }
        if (!m_tree.isTopLevelList(block.index))
            continue;
        // Or a list right after another on a line after the change (the
        // line that starts it closed that one: a marker of another kind).
        if (!boundary && k > start.block && block.firstLine - 1 > lastChanged
            && m_tree.isTopLevelList(blocks[std::size_t(k) - 1].index))
            cuts.push_back({ block.firstLine - 1, block.index, k, -1 });
        const int end = m_tree.m_nodes[block.index].end;
        for (int item = m_tree.firstChildAfter(block.index, lastChanged);
             item < end && int(cuts.size()) < count && m_tree.startLine(item) - 1 <= lastCut;
             item = m_tree.m_nodes[item].end) {
            if (item > block.index + 1)
                cuts.push_back({ m_tree.startLine(item) - 1, item, k, block.index });
        }
    }
    if (int(cuts.size()) < count && m_tree.m_map.lineCount() <= notAfter)
        cuts.push_back({ m_tree.m_map.lineCount(), m_tree.m_nodeCount, blockCount, -1 });
    return cuts;
}

bool SyntaxTreeSplicer::update(QStringView text, int head, int tail, Change *change)
{
    if (change)
        *change = Change {};
    if (m_tree.m_hasParagraphSeparators || m_tree.m_topBlockLines.empty() || !m_tree.m_ownStore
        || m_tree.m_nodeCount < 2)
        return false;
    const int oldLength = m_tree.m_map.utf16Length();
    const int newLength = int(text.size());
    wholeCharacters(text, oldLength, head, tail);
    const int oldTo = oldLength - tail;
    const int newTo = newLength - tail;
    // A paragraph separator (a line break to the editor, none to the parser)
    // or the "]:" of a definition stands where the text changed, with a
    // character on either side (a needle is two characters at most).
    const int from = std::max(0, head - 1);
    const QStringView changed = text.sliced(from, std::min(newLength, newTo + 1) - from);
    if (changed.contains(QChar(0x2029)))
        return false;
    if (m_tree.m_payloadBytesAdded
        > std::max<std::size_t>(kMinPayloadSlack, std::size_t(m_tree.m_map.bytes().size())))
        return false;
    m_tree.m_alsoParsed.clear();

    // The lines the change touched (0-based), as splice() reads them: from
    // the line of its first byte to the line of the first byte after it.
    const int headByte = m_tree.m_map.byteOffsetOfUtf16(head);
    const int oldToByte = m_tree.m_map.byteOffsetOfUtf16(oldTo);
    const int oldByteCount = int(m_tree.m_map.bytes().size());
    const int firstChanged = m_tree.m_map.lineOfByte(headByte);
    const int lastChangedBefore = m_tree.m_map.lineOfByte(oldToByte);

    // Where the part parsed again may start and end, chosen on the text as
    // it was: in the paragraph the change starts in, where it may, else
    // before a unit.
    const Cut lineStart = startCut(firstChanged, true, true);
    const Cut blockStart = startCut(firstChanged);
    const std::vector<Cut> blockEnds = endCuts(lastChangedBefore, blockStart, kEndCutsTried);
    const bool inParagraph = lineStart.line != blockStart.line || lineStart.list != blockStart.list;
    const std::vector<Cut> lineEnds
        = inParagraph ? endCuts(lastChangedBefore, lineStart, kEndCutsTried) : std::vector<Cut>();
    if (!inParagraph && blockStart.line == 0 && blockStart.list < 0 && blockStart.block == 0
        && blockEnds.front().node == m_tree.m_nodeCount)
        return false;
    const int oldLineCount = m_tree.m_map.lineCount();
    // The shortest part the change may be parsed in, as the text stood:
    // where even that is longer than the tree may parse, it gives up here,
    // still the parse of the old text.
    if (m_tree.m_partLimit != INT_MAX) {
        const Cut &start = inParagraph ? lineStart : blockStart;
        const Cut &end = inParagraph ? lineEnds.front() : blockEnds.front();
        const auto &starts = m_tree.m_map.lineStartUTF8();
        const int endByte = end.node == m_tree.m_nodeCount || end.line >= oldLineCount
            ? oldByteCount
            : starts[std::size_t(end.line)];
        if (endByte - starts[std::size_t(start.line)] + (newTo - oldTo) > m_tree.m_partLimit)
            return false;
    }

    // From here on the tree is of the new text, or unusable (false).
    if (change) {
        change->fromLine = blockStart.line;
        change->intact = false;
    }
    m_tree.m_map.replace(text, head, oldTo, newTo);
    if (changed.contains(QStringLiteral("]:")))
        m_tree.m_mayReachAcrossBlocks = true;
    const int byteShift = int(m_tree.m_map.bytes().size()) - oldByteCount;
    // The uses still to be parsed again after the change: those it moved
    // stay so, and those it reached are read again from where it starts.
    if (!m_tree.m_pendingLabels.isEmpty()) {
        m_tree.m_pendingFrom
            = oldToByte <= m_tree.m_pendingFrom ? m_tree.m_pendingFrom + byteShift : std::min(m_tree.m_pendingFrom, headByte);
    }
    const int lastChangedAfter = m_tree.m_map.lineOfByte(oldToByte + byteShift);
    const int lineShift = lastChangedAfter - lastChangedBefore;
    // Where the whole text is parsed instead, a definition the change made
    // may reach the lines before it too.
    const auto giveUp = [this, change] {
        if (change && m_tree.m_mayReachAcrossBlocks)
            change->fromLine = 0;
        return false;
    };
    QSet<QByteArray> changedLabels;
    Change main;
    // The part from `start` to the first of `ends` the parse keeps.
    const auto parseFrom = [&](const Cut &start, const std::vector<Cut> &ends) {
        for (const Cut &end : ends) {
            const bool toEnd = end.node == m_tree.m_nodeCount;
            const Window window { start, end, toEnd ? oldLineCount : end.line,
                toEnd ? m_tree.m_map.lineCount() : end.line + lineShift, lineShift };
            const Splice done = parseWindow(window, firstChanged, &main, &changedLabels);
            if (done != Splice::CutNotKept)
                return done;
        }
        return Splice::Failed;
    };
    // (A start in a paragraph the new text does not read as the old one did
    // gives way to the start before its unit.)
    Splice done = inParagraph ? parseFrom(lineStart, lineEnds) : Splice::StartNotKept;
    if (done == Splice::StartNotKept) {
        if (blockStart.line == 0 && blockStart.list < 0 && blockStart.block == 0
            && blockEnds.front().node == m_tree.m_nodeCount)
            return giveUp();
        done = parseFrom(blockStart, blockEnds);
    }
    if (done != Splice::Done)
        return giveUp();
    // A definition the change made, changed or took away reaches the links
    // that use its label elsewhere: the units that may hold one are parsed
    // again, the last first (so that the nodes of those before stay where
    // they are), and those after them moved by what each added.
    if (!changedLabels.isEmpty() && m_tree.m_defersUses
        && m_tree.m_map.bytes().size() > MarkdownSyntaxTree::kUsesParsedAtOnce) {
        // Left for parsePendingUses(), from the start of the text.
        m_tree.m_pendingLabels.unite(changedLabels);
        m_tree.m_pendingFrom = 0;
    } else if (!changedLabels.isEmpty()) {
        std::vector<int> lines;
        for (const qsizetype offset : LinkDefinitions::findLabels(m_tree.m_map.bytes(), changedLabels)) {
            const int line = m_tree.m_map.lineOfByte(int(offset));
            if ((line < main.fromLine || line >= main.newToLine) && (lines.empty() || lines.back() != line))
                lines.push_back(line);
        }
        // Each part lies between the parts parsed again before it (its end
        // where the next one starts at the latest; one after the change
        // starts where the change's part ends at the earliest).
        int covered = INT_MAX; // where the last part parsed again starts
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (*line >= covered || (*line >= main.fromLine && *line < main.newToLine))
                continue;
            const bool beforeChange = *line < main.fromLine;
            const int notBefore = beforeChange ? 0 : main.newToLine;
            const int notAfter = std::min(covered, beforeChange ? main.fromLine : INT_MAX);
            Change also;
            bool withChange = false;
            const Splice around = parseAround(*line, *line, notBefore, notAfter, &also);
            if (around == Splice::Spoiled)
                return giveUp();
            if (around != Splice::Done) {
                // No place to part it from the change's part: the two are
                // parsed again as one (the text is the new one now).
                const int first = std::min(*line, main.fromLine);
                const int last = std::max({ *line, main.newToLine - 1, main.fromLine });
                if (parseAround(first, last, 0, covered, &also) != Splice::Done)
                    return giveUp();
                withChange = true;
            }
            covered = also.fromLine;
            const int added = also.endNode - also.oldEndNode;
            for (Change &later : m_tree.m_alsoParsed) {
                later.firstNode += added;
                later.endNode += added;
            }
            if (withChange) {
                // It holds the change's part: lines after it moved by the
                // change.
                main = Change { also.fromLine, also.newToLine - lineShift, also.newToLine, also.firstNode,
                    also.endNode, also.oldEndNode };
                continue;
            }
            if (main.firstNode > also.firstNode) {
                main.firstNode += added;
                main.endNode += added;
            }
            m_tree.m_alsoParsed.push_back(also);
        }
        std::reverse(m_tree.m_alsoParsed.begin(), m_tree.m_alsoParsed.end());
    }
    if (change)
        *change = main;
    return true;
}

bool SyntaxTreeSplicer::parsePendingUses(int bytes, std::optional<Change> *change)
{
    *change = std::nullopt;
    const QByteArrayView text(m_tree.m_map.bytes());
    const int size = int(text.size());
    const int from = std::clamp(m_tree.m_pendingFrom, 0, size);
    // To the start of a blank line, which no label spans.
    int to = size;
    if (size - from > bytes) {
        const int line = m_tree.nextBlankLine(m_tree.m_map.lineOfByte(from + bytes) + 1);
        if (line < m_tree.m_map.lineCount())
            to = m_tree.m_map.lineStartUTF8()[std::size_t(line)];
    }
    const std::vector<qsizetype> offsets
        = LinkDefinitions::findLabels(text.sliced(from, to - from), m_tree.m_pendingLabels);
    m_tree.m_pendingFrom = to;
    if (to == size) {
        m_tree.m_pendingLabels.clear();
        // The uses parsed again left as many payloads behind as they made:
        // they go now, not on a later key that would find too many.
        if (m_tree.m_ownStore
            && m_tree.m_payloadBytesAdded > std::max<std::size_t>(kMinPayloadSlack, std::size_t(size)) / 2)
            m_tree.compactPayloads();
    }
    if (offsets.empty())
        return true;
    const int first = m_tree.m_map.lineOfByte(from + int(offsets.front()));
    const int last = m_tree.m_map.lineOfByte(from + int(offsets.back()));
    Change parsed;
    if (parseAround(first, last, 0, INT_MAX, &parsed) != Splice::Done)
        return false;
    *change = parsed;
    return true;
}

SyntaxTreeSplicer::Splice SyntaxTreeSplicer::parseAround(
    int firstLine, int lastLine, int notBefore, int notAfter, Change *change)
{
    const Cut start = startCut(firstLine, false);
    if (start.line < notBefore)
        return Splice::Failed;
    const std::vector<Cut> ends = endCuts(lastLine, start, kEndCutsTried, notAfter);
    for (const Cut &end : ends) {
        const bool toEnd = end.node == m_tree.m_nodeCount;
        const int toLine = toEnd ? m_tree.m_map.lineCount() : end.line;
        const Splice done = parseWindow({ start, end, toLine, toLine, 0 }, firstLine, change, nullptr);
        if (done != Splice::CutNotKept)
            return done;
    }
    return Splice::Failed;
}

SyntaxTreeSplicer::Splice SyntaxTreeSplicer::parseWindow(
    const Window &window, int firstChanged, Change *change, QSet<QByteArray> *changedLabels)
{
    const QByteArrayView bytes(m_tree.m_map.bytes());
    // A part that ends in a paragraph is read with the paragraph's next line
    // (its trail), so that its last line reads as in the whole text (a line
    // break at its end is one).
    const bool toParagraph = window.end.list >= 0 && isLinedParagraph(window.end.list);
    const std::optional<std::pair<int, int>> part = reparsedBytes(
        m_tree.m_map, bytes, window.start.line, window.newToLine + (toParagraph ? 1 : 0), firstChanged);
    if (!part || part->second - part->first > m_tree.m_partLimit)
        return Splice::Failed;
    const QByteArrayView partBytes = bytes.sliced(part->first, part->second - part->first);
    // The definitions that stand outside the part and that it may look up.
    LinkDefinitions::Outside outside;
    if (!m_tree.m_definitions.isEmpty()) {
        LinkDefinitions::Labels labels;
        LinkDefinitions::collectLabels(partBytes, labels);
        outside = m_tree.m_definitions.outside(window.start.line, window.oldToLine, labels);
    }
    // A part that starts at a row of a table is read after the table's
    // header line and delimiter row.
    // A part that starts at a line of a paragraph is read after a line of
    // plain text and the line before its own: the parser stands in a
    // paragraph that holds that line, as it did.
    QByteArrayView lead;
    QByteArray paragraphLead;
    if (window.start.list >= 0 && isTopLevelTable(window.start.list)) {
        const std::optional<std::pair<int, int>> leadBytes = tableLead(window.start.list);
        if (!leadBytes)
            return Splice::Failed;
        lead = bytes.sliced(leadBytes->first, leadBytes->second - leadBytes->first);
    } else if (window.start.list >= 0 && isLinedParagraph(window.start.list)) {
        const auto &starts = m_tree.m_map.lineStartUTF8();
        const auto before = std::size_t(window.start.line - 1);
        paragraphLead
            = "x\n" + bytes.sliced(starts[before], starts[before + 1] - starts[before]).toByteArray();
        lead = paragraphLead;
    }
    ParseArena arena;
    ParsedPart parsed(arena, partBytes, window.start.line, outside, false, lead);
    const ParseArena::Scope scope(arena);
    Trim trim;
    if (const Splice checked = checkWindow(parsed, window, &trim); checked != Splice::Done)
        return checked;
    // The nodes of the lines read before the part and after it go.
    if (trim.leadParagraph) {
        while (cmark_node *node = cmark_node_first_child(trim.leadParagraph)) {
            if (node == trim.firstKept)
                break;
            cmark_node_free(node);
        }
    }
    if (trim.firstTrail) {
        while (cmark_node *node = cmark_node_next(trim.firstTrail))
            cmark_node_free(node);
        cmark_node_free(trim.firstTrail);
    }
    std::vector<LinkDefinition> &found = parsed.definitions();
    if (changedLabels && (!found.empty() || !m_tree.m_definitions.isEmpty()))
        *changedLabels = m_tree.m_definitions.changedLabels(window.start.line, window.oldToLine, found);
    const int oldEndNode = window.end.node;
    const Splice done = spliceWindow(parsed.document(), window, change);
    // (A paragraph read whole here that the whole text's parse reads in
    // pieces: the tree is of no use.)
    if (done == Splice::Done && startsPiece(window.start.line, window.newToLine))
        return Splice::Spoiled;
    if (done == Splice::Done) {
        m_tree.m_definitions.replace(window.start.line, window.oldToLine, window.lineShift, std::move(found));
        if (change)
            change->oldEndNode = oldEndNode;
    }
    return done;
}

SyntaxTreeSplicer::Splice SyntaxTreeSplicer::checkWindow(
    const ParsedPart &parsed, const Window &window, Trim *trim) const
{
    cmark_node *first = cmark_node_first_child(parsed.document());
    cmark_node *last = cmark_node_last_child(parsed.document());
    const bool fromParagraph = window.start.list >= 0 && isLinedParagraph(window.start.list);
    const bool toParagraph = window.end.list >= 0 && isLinedParagraph(window.end.list);
    if (fromParagraph || toParagraph) {
        // A part that starts at a line of a paragraph must start with a
        // paragraph that holds the two lines read before it and goes on
        // into the part with nothing reaching across from them; one that
        // ends at a line of a paragraph must end with a paragraph that holds
        // that line (its trail, read with it) with nothing reaching across
        // into it or left open before it. The paragraph's lines must stand
        // in place, as the tree's did.
        const int lead = fromParagraph ? 2 : 0;
        const int trail = window.newToLine - window.start.line + lead; // the part's lines from 0
        const auto partLine = [&](int line) {
            return line == 0 && fromParagraph ? QByteArrayView("x")
                                              : m_tree.lineBytes(window.start.line - lead + line + 1);
        };
        const auto isParagraph = [](cmark_node *node) {
            return node && ParsedPart::nodeType(node) == NodeType::Paragraph
                && cmark_node_get_start_line(node) >= 1 && cmark_node_get_start_column(node) == 1;
        };
        if (fromParagraph && (!isParagraph(first) || cmark_node_get_start_line(first) != 1))
            return Splice::StartNotKept;
        // (The trail may start a paragraph, one the part did not start in,
        // where it starts no definition: the lines after it then go on with
        // that paragraph.)
        if (toParagraph
            && (!isParagraph(last) || cmark_node_get_end_line(last) != trail + 1
                || cmark_node_get_start_line(last) > trail + 1
                || (cmark_node_get_start_line(last) == trail + 1
                    && (last == first || partLine(trail).trimmed().startsWith('[')))))
            return Splice::CutNotKept;
        const auto check = [&](cmark_node *paragraph, bool led, bool trailed) {
            const int firstLine = cmark_node_get_start_line(paragraph) - 1;
            if (trailed && firstLine == trail) {
                trim->firstTrail = cmark_node_first_child(paragraph);
                return Splice::Done;
            }
            InlineLines lines(firstLine, partLine);
            bool open = false;
            cmark_node *kept = nullptr;
            cmark_node *trailNode = nullptr;
            const bool checksOut
                = readParserLines(paragraph, lines, [&](int line, cmark_node *node, bool leavesOpen) {
                      if (led && line == lead)
                          kept = cmark_node_previous(node); // the line break before it
                      if (trailed && line == trail) {
                          trailNode = node;
                          open = leavesOpen;
                      }
                      return trailed || line < lead;
                  });
            // (The paragraph may end with the line read before the part:
            // none of its nodes is kept then, where that line's nodes read
            // as they did before a line after it: it does not end with a
            // blank or a backslash, which the paragraph's last line drops,
            // nor holds what may start an autolink, which the extension
            // reads up to the byte before the paragraph's end, so that
            // "www." is a link before a line and none at the end.)
            const QByteArrayView before = partLine(lead - 1);
            const auto mayAutolink = [paragraph] {
                // (Its text, which here is the line's and the lead's "x".)
                QByteArray text;
                cmark_iter *iter = cmark_iter_new(paragraph);
                for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
                     event = cmark_iter_next(iter)) {
                    cmark_node *node = cmark_iter_get_node(iter);
                    if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_TEXT)
                        text += cmark_node_get_literal(node);
                }
                cmark_iter_free(iter);
                return text.contains("www.") || text.contains("://") || text.contains('@');
            };
            if (led && !kept
                && !(checksOut && cmark_node_get_end_line(paragraph) == lead && !before.endsWith(' ')
                    && !before.endsWith('\t') && !before.endsWith('\\') && !mayAutolink()))
                return Splice::StartNotKept;
            if (trailed && (!checksOut || !trailNode || open))
                return Splice::CutNotKept;
            QByteArrayView content(cmark_node_get_string_content(paragraph));
            for (int skipped = 0; led && skipped < lead; ++skipped)
                content = content.sliced(std::min(content.size(), content.indexOf('\n') + 1));
            const int lastLine = cmark_node_get_end_line(paragraph) - 1;
            if ((!led || lastLine >= lead)
                && !NodePlacement(m_tree).readsInPlace(content.toByteArray().constData(),
                    window.start.line - lead + firstLine + (led ? lead : 0) + 1,
                    window.start.line - lead + lastLine + 1, 1))
                return led ? Splice::StartNotKept : Splice::CutNotKept;
            if (led) {
                trim->leadParagraph = paragraph;
                trim->firstKept = kept;
            }
            if (trailed)
                trim->firstTrail = trailNode;
            return Splice::Done;
        };
        if (fromParagraph) {
            if (const Splice checked = check(first, true, toParagraph && last == first);
                checked != Splice::Done)
                return checked;
        }
        if (toParagraph && !(fromParagraph && last == first)) {
            if (const Splice checked = check(last, false, true); checked != Splice::Done)
                return checked;
        }
        if (toParagraph)
            return Splice::Done;
    }

    // The part must start with the list it goes on with, and the parser
    // reading the whole new text must stand where the part ends as it stood
    // there in the text before: outside every block before a top-level
    // block, or in the part's last list before an item of it.
    // A part that starts at a row of a table must start with a table of its
    // columns, its first data row the part's first line (after the header
    // line and delimiter row it was read after), and it may end before a
    // row of a table where the parser stands in one of as many columns.
    if (window.start.list >= 0 && !fromParagraph) {
        const NodeType holder = m_tree.m_nodes[window.start.list].type;
        if (!first || ParsedPart::nodeType(first) != holder)
            return Splice::Failed;
        if (holder == NodeType::Table && !goesOnWithTable(first, window.start.list))
            return Splice::Failed;
    }
    if (window.end.node == m_tree.m_nodeCount)
        return Splice::Done;
    if (window.end.list >= 0 && isTopLevelTable(window.end.list))
        return endsBeforeRowOf(window.end.list, parsed.standingAtEnd()) ? Splice::Done : Splice::CutNotKept;
    return parsed.standingAtEnd().endsBefore(m_tree.lineBytes(window.newToLine + 1), window.end.list >= 0)
        ? Splice::Done
        : Splice::CutNotKept;
}

SyntaxTreeSplicer::Splice SyntaxTreeSplicer::spliceWindow(
    cmark_node *document, const Window &window, Change *change)
{
    const Cut &start = window.start;
    const Cut &end = window.end;
    const int fromLine = start.line;
    const int lineShift = window.lineShift;
    const std::vector<cmark_node *> tops = childrenOf(document);
    // A part that starts at a row of a table was read after the table's
    // header line and delimiter row: its lines count from those, and its
    // first table's header row is the table's own, which stays.
    const bool inTable = start.list >= 0 && isTopLevelTable(start.list);
    const bool led = inTable || (start.list >= 0 && isLinedParagraph(start.list));
    const int partShift = led ? fromLine - 2 : fromLine;
    cmark_node *leadHeader = inTable ? cmark_node_first_child(tops.front()) : nullptr;

    // The nodes [headEnd, tailStart) give way to those of the part: its
    // first list's items go on with the list the part starts in, and the
    // items after the part go on with its last list.
    const int headEnd = start.node;
    const int tailStart = end.node;
    const int newCount = descendantCount(document) - (start.list >= 0 ? 1 : 0)
        - (leadHeader ? 1 + descendantCount(leadHeader) : 0);
    const int tailCount = m_tree.m_nodeCount - tailStart;
    const int total = headEnd + newCount + tailCount;
    // The arrays grow only as far as their room: beyond it the tree is made
    // again (a new arena would leave the ranges behind).
    if (total > m_tree.m_nodeCapacity || total > m_tree.m_spanCapacity)
        return Splice::Failed;
    m_tree.m_peeked.clear();
    const Node tailList = end.list >= 0 ? m_tree.m_nodes[end.list] : Node {};
    const int itemBefore = start.list >= 0 ? m_tree.m_nodes[start.node].previous : -1;
    const int lastTopBefore
        = start.block > 0 ? m_tree.m_topBlockLines[std::size_t(start.block) - 1].index : -1;

    const int delta = headEnd + newCount - tailStart;
    if (delta != 0 && tailCount > 0)
        std::memmove(static_cast<void *>(m_tree.m_nodes + headEnd + newCount), m_tree.m_nodes + tailStart,
            std::size_t(tailCount) * sizeof(Node));
    for (auto it = m_tree.m_leafRows.begin(); it != m_tree.m_leafRows.end();) {
        if (it->first >= headEnd)
            it = m_tree.m_leafRows.erase(it);
        else
            ++it;
    }
    if (end.node < m_tree.m_nodeCount) {
        if (m_tree.m_nodes[0].flags & EndMoves)
            m_tree.m_nodes[0].endLine += lineShift;
    } else {
        const int documentEnd = m_tree.m_nodes[0].end;
        m_tree.fill(m_tree.m_nodes[0], document, 0);
        m_tree.m_nodes[0].end = documentEnd;
        if (m_tree.m_nodes[0].flags & EndMoves)
            m_tree.m_nodes[0].endLine += partShift;
    }

    const std::size_t payloadBefore = m_tree.ownPayloadBytes();
    m_tree.m_nodeCount = headEnd;
    std::vector<BlockLines> newBlocks; // (made again below)
    std::vector<int> newLinks;
    m_tree.m_newBlocks = &newBlocks;
    m_tree.m_newLinks = &newLinks;
    std::size_t next = 0;
    int lastTop = lastTopBefore;
    int lastItem = itemBefore;
    if (start.list >= 0) {
        // The part's first list (or table) goes on with the one it starts in.
        cmark_node *item = cmark_node_first_child(tops.front());
        if (leadHeader)
            item = cmark_node_next(item);
        for (; item; item = cmark_node_next(item)) {
            const int index = m_tree.appendSubtree(item, start.list, partShift);
            m_tree.m_nodes[index].previous = lastItem;
            lastItem = index;
        }
        lastTop = start.list;
        next = 1;
    }
    const int firstNewTop = m_tree.m_nodeCount;
    for (; next < tops.size(); ++next) {
        const int index = m_tree.appendSubtree(tops[next], 0, partShift);
        m_tree.m_nodes[index].previous = lastTop;
        lastTop = index;
    }
    m_tree.m_newBlocks = nullptr;
    m_tree.m_newLinks = nullptr;
    m_tree.m_payloadBytesAdded += m_tree.ownPayloadBytes() - payloadBefore;
    if (m_tree.m_nodeCount != headEnd + newCount)
        return Splice::Spoiled;

    // The list the items after the part go on with, and the last item before
    // them; a list the part goes on with ends where the part does, unless the
    // items after it go on with it too.
    int tailOwner = -1;
    if (end.list >= 0) {
        tailOwner = lastTop;
        if (tailOwner != start.list) {
            // (A paragraph that starts at the part's trail has no child of
            // its own left.)
            lastItem = tailOwner + 1 < m_tree.m_nodeCount ? tailOwner + 1 : -1;
            while (lastItem >= 0 && m_tree.m_nodes[lastItem].end < m_tree.m_nodeCount)
                lastItem = m_tree.m_nodes[lastItem].end;
        }
    }
    if (start.list >= 0 && tailOwner != start.list) {
        m_tree.endWith(start.list, tops.front(), partShift);
        m_tree.m_nodes[start.list].end = firstNewTop;
    }
    if (tailOwner >= 0) {
        Node &owner = m_tree.m_nodes[tailOwner];
        owner.endLine = tailList.endLine;
        owner.endColumn = tailList.endColumn;
        owner.flags = std::uint8_t((owner.flags & ~EndMoves) | (tailList.flags & EndMoves));
        if (owner.flags & EndMoves)
            owner.endLine += lineShift;
        owner.end = tailList.end + delta;
    }

    // The nodes after the part: their links to each other move with them,
    // and their lines with the text; the items go on with their list.
    m_tree.m_nodeCount = total;
    const int oldOwner = end.list;
    if (delta != 0 || lineShift != 0 || (tailOwner >= 0 && tailOwner != oldOwner)) {
        const auto moved = [delta, tailStart, oldOwner, tailOwner](int index) {
            if (index >= tailStart)
                return index + delta;
            return index == oldOwner && oldOwner >= 0 ? tailOwner : index;
        };
        for (int i = headEnd + newCount; i < total; ++i) {
            Node &entry = m_tree.m_nodes[i];
            entry.parent = moved(entry.parent);
            entry.end = moved(entry.end);
            entry.previous = moved(entry.previous);
            if (!m_tree.hasRelativeLines(i))
                m_tree.moveLines(entry, lineShift);
        }
    }
    if (tailCount > 0) {
        m_tree.m_nodes[headEnd + newCount].previous = end.list >= 0 ? lastItem : lastTop;
        // A block closed on the line it starts on, the first after the part,
        // ends at the length of the part's last line (see m_tree.appendNode()).
        const int line = window.newToLine + 1; // 1-based
        for (int i = headEnd + newCount; i < total && m_tree.startLine(i) == line; ++i) {
            if ((m_tree.m_nodes[i].flags & EndMoves) && m_tree.endLine(i) == line - 1)
                m_tree.m_nodes[i].endColumn = int(m_tree.lineBytes(line - 1).size());
        }
    }
    const auto replaceRange = [](auto &list, std::size_t from, std::size_t to, auto &entries) {
        const std::size_t common = std::min(to - from, entries.size());
        std::copy(entries.begin(), entries.begin() + qsizetype(common), list.begin() + qsizetype(from));
        if (entries.size() > common)
            list.insert(list.begin() + qsizetype(to), entries.begin() + qsizetype(common), entries.end());
        else
            list.erase(list.begin() + qsizetype(from + common), list.begin() + qsizetype(to));
        return from + entries.size();
    };
    // The links, in node order: those of the part parsed again give way.
    const auto linksFrom
        = std::size_t(std::lower_bound(m_tree.m_linkNodes.begin(), m_tree.m_linkNodes.end(), headEnd)
            - m_tree.m_linkNodes.begin());
    const auto linksTo
        = std::size_t(std::lower_bound(m_tree.m_linkNodes.begin(), m_tree.m_linkNodes.end(), tailStart)
            - m_tree.m_linkNodes.begin());
    const std::size_t tailLinks = replaceRange(m_tree.m_linkNodes, linksFrom, linksTo, newLinks);
    if (delta != 0) {
        for (std::size_t i = tailLinks; i < m_tree.m_linkNodes.size(); ++i)
            m_tree.m_linkNodes[i] += delta;
    }
    // The top-level blocks the part reached, as their nodes now read; the
    // blocks after it keep their lines as the parser gave them, moved as
    // their nodes' lines moved.
    std::vector<BlockLines> blocks;
    for (int i = start.list >= 0 ? start.list : headEnd; i < headEnd + newCount; i = m_tree.m_nodes[i].end)
        blocks.push_back({ i, m_tree.startLine(i), m_tree.endLine(i) });
    const std::size_t endBlock = std::size_t(end.block) + (end.list >= 0 ? 1 : 0);
    const std::size_t tailBlocks
        = replaceRange(m_tree.m_topBlockLines, std::size_t(start.block), endBlock, blocks);
    if (delta != 0 || lineShift != 0) {
        for (std::size_t b = tailBlocks; b < m_tree.m_topBlockLines.size(); ++b) {
            BlockLines &block = m_tree.m_topBlockLines[b];
            block.index += delta;
            if (block.firstLine > 0) {
                block.firstLine += lineShift;
                block.lastLine += lineShift;
            } else {
                block.lastLine = m_tree.endLine(block.index);
            }
        }
    }
    m_tree.m_nodes[0].end = m_tree.m_nodeCount;

    // Ranges are worked out again where they are asked for: those of the
    // part parsed again, and those after it, which moved, and of the list
    // it went on with. The document's range is the whole text's.
    m_tree.m_spanState[0] = Unknown;
    if (start.list >= 0)
        m_tree.m_spanState[start.list] = Unknown;
    std::memset(m_tree.m_spanState + headEnd, Unknown, std::size_t(total - headEnd));
    m_tree.m_isSpliced = true;
    m_tree.m_splice.reset();
    if (m_tree.m_cleanLines.lineBreak >= headEnd)
        m_tree.m_cleanLines = {};
    std::erase_if(m_tree.m_cleanPlaces, [headEnd](const auto &place) { return place.lineBreak >= headEnd; });
    if (change)
        *change = Change { fromLine, window.oldToLine, window.newToLine, headEnd, headEnd + newCount };
    return Splice::Done;
}

bool SyntaxTreeSplicer::isLinedParagraph(int index) const
{
    const Node &node = m_tree.m_nodes[index];
    return node.type == NodeType::Paragraph && node.parent == 0 && node.startLine >= 1
        && node.startColumn == 1 && (node.flags & RowsInPlace)
        && m_tree.endLine(index) > m_tree.startLine(index);
}

bool SyntaxTreeSplicer::readLines(int paragraph, int from, int line,
    const std::function<bool(int, int, bool)> &atLine, bool *openAtEnd) const
{
    InlineLines lines(line, [this](int l) { return m_tree.lineBytes(l + 1); });
    std::vector<int> holders; // entered, with children still to read
    const int end = m_tree.m_nodes[paragraph].end;
    for (int i = from; i < end; ++i) {
        while (!holders.empty() && m_tree.m_nodes[holders.back()].end <= i) {
            const Node &left = m_tree.m_nodes[holders.back()];
            if (!lines.leave(left.flags & StartMoves ? m_tree.endLine(holders.back()) : 0, left.endColumn))
                return false;
            holders.pop_back();
        }
        if (lines.atLineStart() && !atLine(lines.line(), i, lines.leavesOpen()))
            return true;
        const Node &node = m_tree.m_nodes[i];
        const bool hasLiteral = node.type == NodeType::Text || node.type == NodeType::HtmlInline;
        const bool placed = node.flags & StartMoves;
        if (!lines.enter(node.type, placed ? m_tree.startLine(i) : 0, node.startColumn,
                placed ? m_tree.endLine(i) : 0, node.endColumn,
                hasLiteral ? m_tree.literalOf(i) : QByteArrayView(),
                node.previous >= 0 ? m_tree.m_nodes[node.previous].type : NodeType::Other,
                node.parent == paragraph))
            return false;
        if (InlineLines::hasChildren(node.type))
            holders.push_back(i);
    }
    if (openAtEnd)
        *openAtEnd = lines.leavesOpen();
    return true;
}

bool SyntaxTreeSplicer::leavesOpen(int paragraph, int from, int line) const
{
    bool open = false;
    return readLines(
               paragraph, from, line, [](int, int, bool) { return true; }, &open)
        && open;
}

std::optional<std::pair<int, int>> SyntaxTreeSplicer::lastPlaceIn(
    int paragraph, int from, int line, int after, int before) const
{
    std::optional<std::pair<int, int>> found;
    readLines(paragraph, from, line, [&](int at, int node, bool open) {
        if (open || at >= before)
            return false;
        if (at > after && !m_tree.lineBytes(at).contains("]:"))
            found = { at, node };
        return true;
    });
    return found;
}

std::optional<int> SyntaxTreeSplicer::pieceStartIn(int paragraph, int from, int line, int last) const
{
    // The lines that are places, as read; between two of them, the first
    // line that may start a piece and lies the bound or more past the
    // place before.
    const auto &starts = m_tree.m_map.lineStartUTF8();
    const int bound = MarkdownSyntaxTree::pieceBytes();
    int place = line;
    int next = line + 1; // the first line not yet looked at
    std::optional<int> found;
    const auto lookBefore = [&](int end) {
        end = std::min(end, last + 1);
        // (No line before the bound past the place starts a piece.)
        if (next < end && starts[std::size_t(next)] - starts[std::size_t(place)] < bound) {
            const auto byBound = std::lower_bound(
                starts.begin() + next, starts.begin() + end, qint64(starts[std::size_t(place)]) + bound);
            next = int(byBound - starts.begin());
        }
        for (; next < end; ++next) {
            if (startsPieceAt(next)) {
                found = next;
                return;
            }
        }
    };
    readLines(paragraph, from, line, [&](int at, int, bool open) {
        if (at > last)
            return false;
        lookBefore(at);
        if (found)
            return false;
        if (!open) {
            place = at;
            next = at + 1;
        }
        return true;
    });
    if (!found)
        lookBefore(last + 1);
    return found;
}

std::optional<int> SyntaxTreeSplicer::quotePieceStartIn(int line, int last, bool afterPiece) const
{
    const auto &starts = m_tree.m_map.lineStartUTF8();
    last = std::min(last, m_tree.m_map.lineCount() - 1);
    if (last <= line)
        return std::nullopt;
    const int reach = afterPiece ? MarkdownSyntaxTree::pieceBytes() : MarkdownSyntaxTree::quotePieceFrom();
    const auto byBound = std::lower_bound(
        starts.begin() + line + 1, starts.begin() + last + 1, qint64(starts[std::size_t(line)]) + reach);
    for (int at = int(byBound - starts.begin()); at <= last; ++at) {
        if (startsPieceAt(at, true))
            return at;
    }
    return std::nullopt;
}

bool SyntaxTreeSplicer::isQuoteParagraph(int index) const
{
    const Node &node = m_tree.m_nodes[index];
    return node.type == NodeType::Paragraph && node.parent > 0
        && m_tree.m_nodes[node.parent].type == NodeType::BlockQuote && m_tree.m_nodes[node.parent].parent == 0
        && m_tree.startLine(index) >= 1 && quotePrefix(index);
}

std::optional<QByteArray> SyntaxTreeSplicer::quotePrefix(int paragraph) const
{
    const Node &node = m_tree.m_nodes[paragraph];
    const QByteArrayView first = m_tree.lineBytes(m_tree.startLine(paragraph));
    if (node.startColumn < 2 || node.startColumn - 1 > first.size())
        return std::nullopt;
    const QByteArrayView prefix = first.first(node.startColumn - 1);
    if (!prefix.contains('>')
        || !std::all_of(prefix.begin(), prefix.end(), [](char c) { return c == ' ' || c == '>'; }))
        return std::nullopt;
    return prefix.toByteArray();
}

bool SyntaxTreeSplicer::startsPieceAt(int line, bool quoted) const
{
    // It starts with a letter (no block starts so; in a quote, behind one
    // marker and a blank at most), and is neither read as a table's header
    // (a delimiter row after it) nor after a hard line break (the line
    // break before it is a soft one wherever the piece before ends).
    const QByteArrayView bytes = m_tree.lineBytes(line + 1);
    qsizetype at = 0;
    if (quoted) {
        while (at < bytes.size() && at < 3 && bytes[at] == ' ')
            ++at;
        if (at == bytes.size() || bytes[at] != '>')
            return false;
        ++at;
        if (at < bytes.size() && bytes[at] == ' ')
            ++at;
    } else {
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t'))
            ++at;
    }
    if (at == bytes.size() || line == 0)
        return false;
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) || bytes.contains("]:"))
        return false;
    QByteArrayView before = m_tree.lineBytes(line);
    if (before.endsWith('\r'))
        before.chop(1);
    if (before.endsWith('\\') || before.endsWith("  "))
        return false;
    const QByteArrayView after = m_tree.lineBytes(line + 2);
    const bool delimiters = after.contains('-') && std::all_of(after.begin(), after.end(), [quoted](char d) {
        return d == '|' || d == '-' || d == ':' || d == ' ' || d == '\t' || d == '\r' || (quoted && d == '>');
    });
    return !delimiters;
}

bool SyntaxTreeSplicer::startsPiece(int fromLine, int toLine, int firstBlock) const
{
    const std::vector<BlockLines> &blocks = m_tree.m_topBlockLines;
    const auto &starts = m_tree.m_map.lineStartUTF8();
    if (m_tree.m_hasParagraphSeparators || toLine <= fromLine
        || (toLine < int(starts.size()) ? starts[std::size_t(toLine)] : int(m_tree.m_map.bytes().size()))
                - starts[std::size_t(fromLine)]
            < MarkdownSyntaxTree::pieceBytes())
        return false;
    // The blocks from the one that holds fromLine on (their lines 1-based;
    // a block the parser places on none, 0).
    auto block = blocks.begin() + firstBlock;
    if (firstBlock < 0) {
        block = std::lower_bound(blocks.begin(), blocks.end(), m_tree.childAtLine(0, fromLine),
            [](const BlockLines &lines, int index) { return lines.index < index; });
        // (The search takes a block placed on no line for one before it.)
        while (block != blocks.begin()
            && (block == blocks.end() || block->firstLine == 0 || block->firstLine - 1 > fromLine))
            --block;
    }
    for (; block != blocks.end() && !(block->firstLine > 0 && block->firstLine - 1 >= toLine); ++block) {
        const int paragraph = block->index;
        if (m_tree.m_nodes[paragraph].type == NodeType::BlockQuote) {
            // A quote is parsed again whole: each paragraph in it from its
            // start.
            for (int child = paragraph + 1; child < m_tree.m_nodes[paragraph].end;
                 child = m_tree.m_nodes[child].end) {
                if (isQuoteParagraph(child)
                    && quotePieceStartIn(m_tree.startLine(child) - 1, m_tree.endLine(child) - 1, false))
                    return true;
            }
            continue;
        }
        if (!isLinedParagraph(paragraph) || m_tree.endLine(paragraph) - 1 < fromLine)
            continue;
        const int first = m_tree.startLine(paragraph) - 1;
        const int line = std::max(first, fromLine);
        const int last = std::min(m_tree.endLine(paragraph) - 1, toLine - 1);
        if (last <= line)
            continue;
        // Read from the first node on that line (a place starts with it),
        // found by counting the lines on from the last child placed on a
        // line before it: the line break before it is placed on none, and
        // nor may the nodes before that break be (an address made a link).
        // Where no node is found so, the whole text is parsed.
        int from = paragraph + 1;
        if (line > first) {
            const int reaching = m_tree.firstChildReaching(paragraph, line);
            from = -1;
            if (reaching < m_tree.m_nodes[paragraph].end) {
                const int placed = m_tree.m_nodes[reaching].previous;
                readLines(paragraph, reaching, placed >= 0 ? m_tree.subtreeLines(placed)->second : first,
                    [&](int at, int node, bool) {
                        if (at == line)
                            from = node;
                        return at < line;
                    });
            }
            if (from < 0)
                return true;
        }
        if (pieceStartIn(paragraph, from, line, last))
            return true;
    }
    return false;
}

std::optional<cmark_node *> SyntaxTreeSplicer::afterLead(
    cmark_node *paragraph, QByteArrayView leadLine, int firstLine) const
{
    if (!paragraph || ParsedPart::nodeType(paragraph) != NodeType::Paragraph
        || cmark_node_get_start_line(paragraph) != 1 || cmark_node_get_start_column(paragraph) != 1)
        return std::nullopt;
    InlineLines lines(0, [&](int line) {
        return line == 0 ? QByteArrayView("x")
            : line == 1  ? leadLine
                         : m_tree.lineBytes(firstLine + line - 1);
    });
    cmark_node *kept = nullptr;
    const bool checksOut = readParserLines(paragraph, lines, [&](int line, cmark_node *node, bool) {
        if (line == 2)
            kept = node;
        return line < 2;
    });
    if (!kept)
        return checksOut && cmark_node_get_end_line(paragraph) == 2 ? std::optional<cmark_node *>(nullptr)
                                                                    : std::nullopt;
    QByteArrayView content(cmark_node_get_string_content(paragraph));
    for (int skipped = 0; skipped < 2; ++skipped)
        content = content.sliced(std::min(content.size(), content.indexOf('\n') + 1));
    if (!NodePlacement(m_tree).readsInPlace(content.toByteArray().constData(), firstLine + 1,
            firstLine + cmark_node_get_end_line(paragraph) - 2, 1))
        return std::nullopt;
    return kept;
}

bool SyntaxTreeSplicer::isTopLevelTable(int index) const
{
    const Node &node = m_tree.m_nodes[index];
    return node.type == NodeType::Table && node.parent == 0 && node.startLine >= 1 && index + 1 < node.end
        && m_tree.isHeaderRow(index + 1);
}

bool SyntaxTreeSplicer::goesOnWithTable(cmark_node *first, int table) const
{
    if (!first || ParsedPart::nodeType(first) != NodeType::Table)
        return false;
    cmark_node *header = cmark_node_first_child(first);
    cmark_node *row = header ? cmark_node_next(header) : nullptr;
    return ParsedPart::tableColumns(first) == tableColumns(table) && row
        && cmark_node_get_start_line(row) == 3
        && cmark_node_get_start_column(first) == m_tree.m_nodes[table].startColumn;
}

bool SyntaxTreeSplicer::endsBeforeRowOf(int table, const ParsedPart::Standing &before) const
{
    return before.endsBeforeRow(tableColumns(table), m_tree.m_nodes[table].startColumn);
}

int SyntaxTreeSplicer::tableColumns(int table) const
{
    // The header row has a cell for each column (a table whose header and
    // delimiter row differ in that is none).
    int columns = 0;
    const int header = table + 1;
    for (int cell = header + 1; cell < m_tree.m_nodes[header].end; cell = m_tree.m_nodes[cell].end)
        columns += m_tree.m_nodes[cell].type == NodeType::TableCell ? 1 : 0;
    return columns;
}

std::optional<std::pair<int, int>> SyntaxTreeSplicer::tableLead(int table) const
{
    // The delimiter row is the line before the first data row, the header
    // line the one before that (where a paragraph's last line became the
    // header, that line alone reads as the same header).
    const int firstRow = m_tree.m_nodes[table + 1].end;
    if (firstRow >= m_tree.m_nodes[table].end || m_tree.startLine(firstRow) < 3)
        return std::nullopt;
    const int headerLine = m_tree.startLine(firstRow) - 3; // 0-based
    const auto &starts = m_tree.m_map.lineStartUTF8();
    if (headerLine + 2 >= int(starts.size()))
        return std::nullopt;
    const int from = starts[std::size_t(headerLine)];
    const int to = starts[std::size_t(headerLine) + 2];
    const QByteArrayView lead = QByteArrayView(m_tree.m_map.bytes()).sliced(from, to - from);
    if (lead.contains("]:"))
        return std::nullopt;
    // The rows are placed from the column the table starts at: read after
    // its header line alone, the table must start there too (one that grew
    // out of a paragraph starts where the paragraph did).
    qsizetype blanks = 0;
    while (blanks < lead.size() && lead[blanks] == ' ')
        ++blanks;
    if (blanks > 3 || blanks == lead.size() || lead[blanks] == '\t'
        || int(blanks) + 1 != m_tree.m_nodes[table].startColumn)
        return std::nullopt;
    return std::pair { from, to };
}

std::vector<TextRange> SyntaxTreeSplicer::differingRanges(
    const MarkdownSyntaxTree &before, const MarkdownSyntaxTree &after, QStringView text, int head, int tail)
{
    const QByteArrayView old(before.m_map.bytes());
    const QByteArrayView now(after.m_map.bytes());
    if (old == now)
        return {};
    const SourceMap &map = after.m_map;
    const int length = map.utf16Length();
    const auto lineStart = [&map, length](int line) { // 0-based
        return line < map.lineCount() ? map.lineStartUTF16()[std::size_t(line)] : length;
    };
    const std::vector<TextRange> whole { { 0, length } };

    // The lines the change touched (0-based), as update() reads them.
    wholeCharacters(text, before.m_map.utf16Length(), head, tail);
    const int firstChanged = before.m_map.lineOfByte(before.m_map.byteOffsetOfUtf16(head));
    const int lastChangedBefore
        = before.m_map.lineOfByte(before.m_map.byteOffsetOfUtf16(before.m_map.utf16Length() - tail));
    const int lastChangedAfter = map.lineOfByte(map.byteOffsetOfUtf16(length - tail));
    const int lineShift = lastChangedAfter - lastChangedBefore;
    const std::vector<BlockLines> &a = before.m_topBlockLines;
    const std::vector<BlockLines> &b = after.m_topBlockLines;
    const auto same = [&](const BlockLines &x, const BlockLines &y, int shift) {
        const bool hasLines = x.firstLine >= 1;
        return before.m_nodes[x.index].type == after.m_nodes[y.index].type && (y.firstLine >= 1) == hasLines
            && (!hasLines || (y.firstLine == x.firstLine + shift && y.lastLine == x.lastLine + shift));
    };

    // Before the change: the blocks before the last one that starts on or
    // before the first changed line with a boundary before it. The text up
    // to there is as it was, and the parser stands outside every block
    // there: the blocks before it read as they did.
    const int first = firstBlockParsedAgain(before, firstChanged);
    if (first > int(b.size()))
        return whole;
    for (int k = 0; k < first; ++k) {
        if (!same(a[std::size_t(k)], b[std::size_t(k)], 0))
            return whole;
    }
    const int fromLine = first == 0 ? 0 : a[std::size_t(first)].firstLine - 1;

    // After the change: the first block whose blank line before it the
    // change left alone, with a boundary before it in both parses. From
    // there on the parser reads the same text from outside every block.
    int suffixA = int(a.size());
    int suffixB = int(b.size());
    for (int k = first + 1, m = 0; k < int(a.size()); ++k) {
        const BlockLines &candidate = a[std::size_t(k)];
        if (candidate.firstLine - 2 <= lastChangedBefore
            || !before.boundaryBefore(candidate.index, a[std::size_t(k) - 1].index))
            continue;
        const int line = candidate.firstLine + lineShift;
        while (m < int(b.size()) && b[std::size_t(m)].firstLine < line)
            ++m;
        if (m == int(b.size()))
            break;
        if (m < 1 || b[std::size_t(m)].firstLine != line
            || !after.boundaryBefore(b[std::size_t(m)].index, b[std::size_t(m) - 1].index))
            continue;
        suffixA = k;
        suffixB = m;
        break;
    }
    if (int(a.size()) - suffixA != int(b.size()) - suffixB)
        return whole;
    for (int k = suffixA, m = suffixB; k < int(a.size()); ++k, ++m) {
        if (!same(a[std::size_t(k)], b[std::size_t(m)], lineShift))
            return whole;
    }
    const int toLine = suffixB < int(b.size()) ? b[std::size_t(suffixB)].firstLine - 1 : map.lineCount();

    std::vector<TextRange> ranges;
    const auto addLines = [&](int from, int to) { // 0-based, `to` not included
        const int start = lineStart(from);
        const int end = lineStart(to);
        if (end > start)
            ranges.push_back({ start, end - start });
    };
    // A link reference definition reaches links in every block.
    const bool definitions = before.m_mayReachAcrossBlocks || after.m_mayReachAcrossBlocks;
    const auto checkLinks = [&](int k, int m) {
        if (!definitions || sameLinks(before, a[std::size_t(k)].index, after, b[std::size_t(m)].index))
            return true;
        const BlockLines &block = b[std::size_t(m)];
        if (block.firstLine < 1)
            return false;
        addLines(block.firstLine - 1, std::max(block.firstLine, block.lastLine));
        return true;
    };
    for (int k = 0; k < first; ++k) {
        if (!checkLinks(k, k))
            return whole;
    }
    addLines(fromLine, std::max(fromLine, toLine));
    for (int k = suffixA, m = suffixB; k < int(a.size()); ++k, ++m) {
        if (!checkLinks(k, m))
            return whole;
    }
    return ranges;
}

} // namespace kelvo
