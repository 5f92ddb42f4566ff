#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include "MarkdownEditor/core/ParsedPart.h"

#include <QtCore/QByteArrayView>
#include <climits>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cstring>
#include <optional>
#include <utility>

namespace kelvo {

namespace {

enum SpanState : std::uint8_t { Unknown = 0, NoSpan = 1, Known = 2 };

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
    // stand (found on first use).
    RowsInPlace = 32,
};

// A code block's payload starts with its fence's length (0 for none), then
// holds its literal and its info string.
constexpr std::size_t kFenceBytes = sizeof(int);

bool holds(QByteArrayView bytes, const char *needle)
{
    return memmem(bytes.data(), std::size_t(bytes.size()), needle, std::strlen(needle)) != nullptr;
}

bool isInline(MarkdownSyntaxTree::NodeType type)
{
    return type >= MarkdownSyntaxTree::NodeType::Text && type <= MarkdownSyntaxTree::NodeType::Image;
}

void moveLines(MarkdownSyntaxTree::Node &node, int shift)
{
    if (node.flags & StartMoves)
        node.startLine += shift;
    if (node.flags & EndMoves)
        node.endLine += shift;
}

} // namespace

// The payload bytes of a tree's nodes, as runs of NUL-terminated strings
// (the parser leaves no NUL in a string), in chunks that never move: the
// records point into them, and trees made from this one share them.
struct MarkdownSyntaxTree::Payloads
{
    std::vector<std::unique_ptr<char[]>> chunks;
    char *next = nullptr;
    std::size_t left = 0;
    std::size_t chunkSize = 4096;
    std::size_t used = 0; // bytes handed out

    char *reserve(std::size_t size)
    {
        used += size;
        if (size > left) {
            chunkSize = std::min<std::size_t>(chunkSize * 2, std::size_t(1) << 20);
            const std::size_t bytes = std::max(size, chunkSize);
            chunks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            next = chunks.back().get();
            left = bytes;
        }
        char *at = next;
        next += size;
        left -= size;
        return at;
    }

    const char *add(const char *text)
    {
        if (!text)
            return nullptr;
        const std::size_t size = std::strlen(text) + 1;
        char *at = reserve(size);
        std::memcpy(at, text, size);
        return at;
    }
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

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, int partBytes)
    : MarkdownSyntaxTree(text, partBytes, nullptr)
{ }

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, const std::atomic<bool> &stop)
    : MarkdownSyntaxTree(text, kPartBytes, &stop)
{ }

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, int partBytes, const std::atomic<bool> *stop)
    : m_map(text)
    , m_arena(std::make_unique<ParseArena>())
{
    m_hasParagraphSeparators = holds(m_map.bytes(), "\xE2\x80\xA9");
    m_mayReachAcrossBlocks = m_hasParagraphSeparators || holds(m_map.bytes(), "]:");
    parseWhole(partBytes, stop);
}

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, const MarkdownSyntaxTree &previous)
    : m_map(text)
    , m_arena(std::make_unique<ParseArena>())
{
    // What may reach across blocks and was not there before stands where
    // the text changed (a needle is three bytes at most).
    const SourceMap::Unchanged unchanged = SourceMap::unchangedEnds(previous.m_map.bytes(), m_map.bytes());
    QByteArrayView reached(m_map.bytes());
    if (!previous.m_mayReachAcrossBlocks) {
        const qsizetype from = std::max<qsizetype>(0, unchanged.head - 2);
        reached = reached.sliced(from, std::min(reached.size(), reached.size() - unchanged.tail + 2) - from);
    }
    m_hasParagraphSeparators = holds(reached, "\xE2\x80\xA9");
    m_mayReachAcrossBlocks = m_hasParagraphSeparators || holds(reached, "]:");
    if (splice(previous, unchanged))
        return;
    // What a splice that gave up on left behind goes with its arena.
    m_stores.clear();
    m_ownStore = nullptr;
    m_arena = std::make_unique<ParseArena>();
    m_nodes = nullptr;
    m_nodeCount = 0;
    m_nodeCapacity = 0;
    m_linkNodes.clear();
    m_topBlockLines.clear();
    parseWhole(kPartBytes);
}

MarkdownSyntaxTree::~MarkdownSyntaxTree() = default;

void MarkdownSyntaxTree::parseWhole(int partBytes, const std::atomic<bool> *stop)
{
    // A part is told of the link reference definitions before it, which the
    // parts before found. Where one uses a label whose first definition
    // stands after it, the text is parsed again, told of all of them.
    if (!parseParts(partBytes, stop, false)) {
        m_leafRows.clear();
        parseParts(partBytes, stop, true);
    }
    m_nodes[0].end = m_nodeCount;
    allocateSpans();
}

bool MarkdownSyntaxTree::parseParts(int partBytes, const std::atomic<bool> *stop, bool knowsDefinitions)
{
    m_stores.clear();
    m_stores.push_back(std::make_shared<Payloads>());
    m_ownStore = const_cast<Payloads *>(m_stores.front().get());
    const QByteArray &bytes = m_map.bytes();
    const int size = int(bytes.size());
    const auto &starts = m_map.lineStartUTF8();
    reserveNodes(std::max(64, size / 4));
    // The document comes first and is filled from the last part.
    truncateNodes(1);
    m_nodes[0] = Node {};
    m_nodes[0].type = NodeType::Document;

    // A part ends before a top-level block where the parser, reading the
    // whole text, would stand outside every block (as for a splice), or
    // before an item of a top-level list (the next part's list goes on with
    // it): the parts then read as the whole does. Not where a paragraph
    // separator stands anywhere.
    int fromLine = 0; // 0-based
    int lastTop = -1;
    int list = -1; // the list the part goes on with, and its last item
    int lastItem = -1;
    int length = partBytes;
    // The labels each part may look up, and the line it ends at.
    std::vector<std::pair<LinkDefinitions::Labels, int>> lookedUp;
    while (true) {
        if (stop && stop->load(std::memory_order_relaxed))
            throw Stopped {};
        const int fromByte = starts[std::size_t(fromLine)];
        int toByte = size;
        int toLine = m_map.lineCount();
        if (!m_hasParagraphSeparators && size - fromByte > length) {
            const int line = m_map.lineOfByte(fromByte + length) + 1;
            if (line < m_map.lineCount()) {
                toByte = starts[std::size_t(line)];
                toLine = line;
            }
        }
        const QByteArrayView piece = QByteArrayView(bytes).sliced(fromByte, toByte - fromByte);
        LinkDefinitions::Outside outside;
        LinkDefinitions::Labels labels;
        // (Where the text may hold a definition, each part notes the labels
        // it looks up, in case one is defined after it.)
        if (!m_definitions.isEmpty() || (!knowsDefinitions && m_mayReachAcrossBlocks)) {
            LinkDefinitions::collectLabels(piece, labels);
            outside = m_definitions.outside(fromLine, toLine, labels);
        }
        ParseArena arena;
        ParsedPart part(arena, piece, fromLine, outside);
        const ParseArena::Scope scope(arena);
        const int firstOfPart = m_nodeCount;
        appendBlocks(part.document(), fromLine, lastTop, list, lastItem);
        const auto cut = toByte == size ? std::nullopt : partCut(firstOfPart);
        if (toByte != size && !cut) {
            // No place to end the part at: it is parsed again, twice as long.
            truncateNodes(firstOfPart);
            length = length > INT_MAX / 2 ? INT_MAX : length * 2;
            continue;
        }
        // The definitions the part holds before where the next part starts.
        const int endLine = cut ? cut->line : m_map.lineCount();
        if (!knowsDefinitions) {
            std::vector<LinkDefinition> &found = part.definitions();
            std::erase_if(
                found, [endLine](const LinkDefinition &definition) { return definition.line > endLine; });
            m_definitions.replace(fromLine, endLine, 0, std::move(found));
            if (labels.any || !labels.labels.isEmpty())
                lookedUp.emplace_back(std::move(labels), endLine);
        }
        if (!cut) {
            fill(m_nodes[0], part.document(), 0);
            if (m_nodes[0].flags & EndMoves)
                m_nodes[0].endLine += fromLine;
            break;
        }
        // The next part starts with the last block or list item of this one
        // that can start a part (the blocks from there on are parsed again
        // with it).
        fromLine = cut->line;
        list = cut->list;
        if (list >= 0) {
            lastItem = m_nodes[cut->node].previous;
            lastTop = list;
        } else {
            lastItem = -1;
            lastTop = m_topBlockLines[std::size_t(cut->block) - 1].index;
        }
        truncateNodes(cut->node);
        length = partBytes;
    }
    // Whether a part looked up a label first defined after it.
    for (const auto &[labels, endLine] : lookedUp) {
        for (const LinkDefinition &definition : m_definitions.all()) {
            const LinkDefinition *first = m_definitions.resolve(definition.label);
            if (first == &definition && definition.line > endLine && labels.contains(definition.label))
                return false;
        }
    }
    return true;
}

std::optional<MarkdownSyntaxTree::Cut> MarkdownSyntaxTree::partCut(int firstOfPart) const
{
    const QByteArray &bytes = m_map.bytes();
    const auto &starts = m_map.lineStartUTF8();
    for (std::size_t b = m_topBlockLines.size(); b-- > 0;) {
        const int index = m_topBlockLines[b].index;
        const Node &block = m_nodes[index];
        if (block.type == NodeType::List && block.startLine >= 1) {
            // Its last item, where this part read one before it (the item
            // was closed by the next one, as in the whole text).
            const int item = lastChildBefore(index, INT_MAX);
            if (item > index + 1 && item > firstOfPart)
                return Cut { startLine(item) - 1, item, int(b), index };
        }
        if (index <= firstOfPart || b == 0)
            return std::nullopt;
        if (boundaryBefore(index, m_topBlockLines[b - 1].index)
            && !QByteArrayView(bytes)
                    .sliced(starts[std::size_t(block.startLine - 1)])
                    .startsWith("\xEF\xBB\xBF"))
            return Cut { block.startLine - 1, index, int(b), -1 };
    }
    return std::nullopt;
}

void MarkdownSyntaxTree::allocateSpans()
{
    // With room for the nodes that edits add (update() works within it).
    m_spanCapacity = std::min(m_nodeCapacity, m_nodeCount + m_nodeCount / 8 + 1024);
    m_spans = static_cast<Span *>(m_arena->allocate(std::size_t(m_spanCapacity) * sizeof(Span), false));
    m_spanState = static_cast<std::uint8_t *>(m_arena->allocate(std::size_t(m_spanCapacity), true));
}

int MarkdownSyntaxTree::appendBlocks(cmark_node *document, int fromLine, int lastTop, int list, int lastItem)
{
    cmark_node *child = cmark_node_first_child(document);
    if (list >= 0 && child && ParsedPart::nodeType(child) == NodeType::List) {
        // The part starts at an item of `list`: its first list goes on with
        // it, and ends where that one ends.
        for (cmark_node *item = cmark_node_first_child(child); item; item = cmark_node_next(item)) {
            const int index = appendSubtree(item, list, fromLine);
            m_nodes[index].previous = lastItem;
            lastItem = index;
        }
        endWith(list, child, fromLine);
        m_nodes[list].end = m_nodeCount;
        if (!m_topBlockLines.empty() && m_topBlockLines.back().index == list)
            m_topBlockLines.back().lastLine = endLine(list);
        lastTop = list;
        child = cmark_node_next(child);
    }
    for (; child; child = cmark_node_next(child)) {
        const int index = appendSubtree(child, 0, fromLine);
        m_nodes[index].previous = lastTop;
        lastTop = index;
    }
    return lastTop;
}

void MarkdownSyntaxTree::endWith(int index, cmark_node *node, int lineShift)
{
    Node &entry = m_nodes[index];
    entry.endLine = cmark_node_get_end_line(node);
    entry.endColumn = cmark_node_get_end_column(node);
    entry.flags &= std::uint8_t(~EndMoves);
    if (entry.endLine > 0 || entry.startLine > 0) {
        entry.flags |= EndMoves;
        entry.endLine += lineShift;
    }
}

void MarkdownSyntaxTree::truncateNodes(int index)
{
    m_nodeCount = index;
    while (!m_linkNodes.empty() && m_linkNodes.back() >= index)
        m_linkNodes.pop_back();
    while (!m_topBlockLines.empty() && m_topBlockLines.back().index >= index)
        m_topBlockLines.pop_back();
}

namespace {

// As the parser sees it: nothing but blanks and tabs before the line's end.
bool isBlankLine(QByteArrayView line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// A closing fence of a code block: at least as long as its opening one, of
// its character, indented three blanks at most, and nothing after it but
// blanks.
bool closesFence(QByteArrayView line, const MarkdownSyntaxTree::Fence &fence)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i > 3)
        return false;
    qsizetype run = 0;
    while (i + run < line.size() && line[i + run] == fence.character)
        ++run;
    return run >= fence.length && isBlankLine(line.sliced(i + run));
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

} // namespace

bool MarkdownSyntaxTree::hasRelativeLines(int index) const
{
    const Node &n = m_nodes[index];
    if (n.type == NodeType::Paragraph)
        return !(n.flags & StartMoves);
    return n.leaf >= 0 && isInline(n.type) && !(m_nodes[n.leaf].flags & StartMoves);
}

int MarkdownSyntaxTree::startLine(int index) const
{
    return m_nodes[index].startLine;
}

int MarkdownSyntaxTree::endLine(int index) const
{
    return m_nodes[index].endLine;
}

bool MarkdownSyntaxTree::closedByBlankLine(int index) const
{
    switch (m_nodes[index].type) {
    case NodeType::Paragraph:
    case NodeType::Heading:
    case NodeType::BlockQuote:
    case NodeType::Table:
        return true;
    case NodeType::CodeBlock: {
        // A fenced block closed by its fence; an indented one takes in
        // indented lines after blank ones, an open fence everything.
        const auto found = fence(index);
        const int first = startLine(index);
        const int last = endLine(index);
        return found && first >= 1 && last > first && closesFence(lineBytes(last), *found);
    }
    default:
        // Lists take in what follows a blank line; HTML blocks may end
        // only at a marker; a rule stays open over blank lines, and ends on
        // the line before the next block.
        return false;
    }
}

bool MarkdownSyntaxTree::boundaryBefore(int block, int blockBefore) const
{
    const Node &b = m_nodes[block];
    const Node &last = m_nodes[blockBefore];
    return b.startLine >= 2 && last.startLine >= 1 && last.endLine >= last.startLine
        && last.endLine < b.startLine && isBlankLine(lineBytes(b.startLine - 1)) && closedByBlankLine(blockBefore);
}

bool MarkdownSyntaxTree::splice(const MarkdownSyntaxTree &previous, SourceMap::Unchanged unchanged)
{
    if (previous.m_mayReachAcrossBlocks || m_mayReachAcrossBlocks || previous.m_topBlockLines.empty())
        return false;
    const QByteArrayView before(previous.m_map.bytes());
    const QByteArrayView after(m_map.bytes());

    // The lines the change touched (0-based): from the line of its first
    // byte to the line of the first byte after it.
    const qsizetype head = unchanged.head;
    const qsizetype tail = unchanged.tail;
    const int firstChanged = previous.m_map.lineOfByte(int(head));
    const int lastChangedBefore = previous.m_map.lineOfByte(int(before.size() - tail));
    const int lastChangedAfter = m_map.lineOfByte(int(after.size() - tail));
    const int lineShift = lastChangedAfter - lastChangedBefore;

    // Block b can be parsed on its own, and what follows it as well, when a
    // blank line stands before it and the block before that is closed by it.
    const std::vector<BlockLines> &blocks = previous.m_topBlockLines;
    const int count = int(blocks.size());
    const auto boundaryBefore = [&](int b) {
        const BlockLines &block = blocks[std::size_t(b)];
        const BlockLines &last = blocks[std::size_t(b) - 1];
        return block.firstLine >= 2 && last.firstLine >= 1 && last.lastLine >= last.firstLine
            && last.lastLine < block.firstLine && isBlankLine(previous.lineBytes(block.firstLine - 1))
            && previous.closedByBlankLine(last.index);
    };
    // The first block parsed again: the last one that starts on or before
    // the first changed line with such a boundary before it, else the first.
    int first = 0;
    for (int b = 1; b < count && blocks[std::size_t(b)].firstLine - 1 <= firstChanged; ++b)
        first = b;
    while (first > 0 && !(blocks[std::size_t(first)].firstLine >= 1 && boundaryBefore(first)))
        --first;
    // The first block taken over after the change: one whose blank line
    // before it the change left alone; none when there is no such block.
    int end = first + 1;
    while (end < count
        && !(blocks[std::size_t(end)].firstLine - 2 > lastChangedBefore && boundaryBefore(end)))
        ++end;
    if (first == 0 && end == count)
        return false;

    const int fromLine = first == 0 ? 0 : blocks[std::size_t(first)].firstLine - 1; // 0-based
    const int toLine = end == count ? m_map.lineCount() : blocks[std::size_t(end)].firstLine - 1 + lineShift;
    const std::optional<std::pair<int, int>> part = reparsedBytes(m_map, after, fromLine, toLine, firstChanged);
    if (!part)
        return false;
    const auto [fromByte, toByte] = *part;

    // The stores the payloads of the kept blocks are in, and this tree's
    // own first.
    const int headEnd = blocks[std::size_t(first)].index;
    const int tailStart = end == count ? previous.m_nodeCount : blocks[std::size_t(end)].index;
    std::vector<int> storeIndex(previous.m_stores.size(), -1);
    m_stores.push_back(std::make_shared<Payloads>());
    m_ownStore = const_cast<Payloads *>(m_stores.front().get());
    const auto share = [&](int oldIndex) {
        int &slot = storeIndex[previous.m_nodes[oldIndex].store];
        if (slot < 0) {
            slot = int(m_stores.size());
            m_stores.push_back(previous.m_stores[previous.m_nodes[oldIndex].store]);
        }
    };
    for (int b = 0; b < first; ++b)
        share(blocks[std::size_t(b)].index);
    for (int b = end; b < count; ++b)
        share(blocks[std::size_t(b)].index);
    if (m_stores.size() > kMaxSharedStores)
        return false;

    const int tailCount = previous.m_nodeCount - tailStart;
    reserveNodes(headEnd + tailCount + std::max(64, (toByte - fromByte) / 4));
    // The document: the earlier one while its last lines are kept, else the
    // new part's, which ends where the text does.
    ParseArena arena;
    ParsedPart parsed(arena, after.sliced(fromByte, toByte - fromByte), fromLine);
    cmark_node *document = parsed.document();
    const ParseArena::Scope scope(arena);
    m_nodes[0] = Node {};
    if (end < count) {
        m_nodes[0] = previous.m_nodes[0];
        m_nodes[0].store = 0;
        if (m_nodes[0].flags & EndMoves)
            m_nodes[0].endLine += lineShift;
    } else {
        fill(m_nodes[0], document, 0);
        if (m_nodes[0].flags & EndMoves)
            m_nodes[0].endLine += fromLine;
    }
    // The blocks before the change, as they were.
    for (int i = 1; i < headEnd; ++i) {
        m_nodes[i] = previous.m_nodes[i];
        m_nodes[i].store = std::uint8_t(storeIndex[previous.m_nodes[i].store]);
        m_nodes[i].flags &= std::uint8_t(~RowsInPlace);
    }
    m_nodeCount = headEnd;
    for (const int link : previous.m_linkNodes) {
        if (link >= headEnd)
            break;
        m_linkNodes.push_back(link);
    }
    m_topBlockLines.assign(blocks.begin(), blocks.begin() + first);

    // The blocks parsed again.
    const int lastTop = appendBlocks(document, fromLine, first > 0 ? blocks[std::size_t(first) - 1].index : -1);
    const int partEnd = m_nodeCount;
    if (end < count) {
        // The new part must leave the parser outside every block, as the
        // earlier text did there.
        if (lastTop >= headEnd && !closedByBlankLine(lastTop))
            return false;
    }

    // The blocks after the change, moved.
    reserveNodes(m_nodeCount + tailCount);
    const int delta = m_nodeCount - tailStart;
    const auto moved = [delta](int index) { return index >= 0 ? index + delta : index; };
    for (int i = tailStart; i < previous.m_nodeCount; ++i) {
        Node entry = previous.m_nodes[i];
        entry.store = std::uint8_t(storeIndex[entry.store]);
        entry.flags &= std::uint8_t(~RowsInPlace);
        if (entry.parent != 0)
            entry.parent = moved(entry.parent);
        entry.end = moved(entry.end);
        entry.leaf = moved(entry.leaf);
        entry.previous = i == tailStart ? lastTop : moved(entry.previous);
        entry.unit = moved(entry.unit);
        m_nodes[m_nodeCount++] = entry;
        if (!hasRelativeLines(m_nodeCount - 1))
            moveLines(m_nodes[m_nodeCount - 1], lineShift);
    }
    for (const int link : previous.m_linkNodes) {
        if (link >= tailStart)
            m_linkNodes.push_back(link + delta);
    }
    for (int b = end; b < count; ++b) {
        const int index = blocks[std::size_t(b)].index + delta;
        m_topBlockLines.push_back({ index, startLine(index), endLine(index) });
    }
    m_nodes[0].end = m_nodeCount;

    // Ranges already worked out in the kept blocks stay as they were, or
    // move with the change.
    allocateSpans();
    std::memcpy(m_spans + 1, previous.m_spans + 1, std::size_t(headEnd - 1) * sizeof(Span));
    std::memcpy(m_spanState + 1, previous.m_spanState + 1, std::size_t(headEnd - 1));
    const int byteShift = int(after.size() - before.size());
    const int unitShift = m_map.utf16Length() - previous.m_map.utf16Length();
    for (int i = tailStart; i < previous.m_nodeCount; ++i) {
        const std::uint8_t state = previous.m_spanState[i];
        if (state == Unknown)
            continue;
        m_spanState[i + delta] = state;
        if (state == Known) {
            Span span = previous.m_spans[i];
            span.start += unitShift;
            span.end += unitShift;
            span.startByte += byteShift;
            span.endByte += byteShift;
            span.firstLine += lineShift;
            span.lastLine += lineShift;
            m_spans[i + delta] = span;
        }
    }
    m_isSpliced = true;
    const int oldToLine = end == count ? previous.m_map.lineCount() : blocks[std::size_t(end)].firstLine - 1;
    m_splice = Change { fromLine, oldToLine, toLine, headEnd, partEnd };
    return true;
}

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

} // namespace

namespace {

// How many places after a change update() tries to end the part it parses
// again at, before it parses the whole text.
constexpr int kEndCutsTried = 4;

// The columns of blanks a line starts with, a tab reaching the next
// multiple of four.
int leadingColumns(QByteArrayView line)
{
    int columns = 0;
    for (const char c : line) {
        if (c == ' ')
            ++columns;
        else if (c == '\t')
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}

// What the marker of a list item's line says of the list it joins (the
// parser joins an item to the list before it when this is alike): its bullet,
// or for a number the delimiter after it, marked apart; 0 where the line
// starts with no marker.
int markerKind(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i == line.size())
        return 0;
    if (line[i] == '-' || line[i] == '+' || line[i] == '*')
        return line[i];
    qsizetype digits = 0;
    while (i + digits < line.size() && digits < 10 && line[i + digits] >= '0' && line[i + digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 9 || i + digits == line.size())
        return 0;
    const char delimiter = line[i + digits];
    return delimiter == '.' || delimiter == ')' ? 0x100 | delimiter : 0;
}

std::vector<cmark_node *> childrenOf(cmark_node *node)
{
    std::vector<cmark_node *> children;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        children.push_back(child);
    return children;
}

} // namespace

int MarkdownSyntaxTree::childHolding(int parent, int index) const
{
    while (m_nodes[index].parent != parent)
        index = m_nodes[index].parent;
    return index;
}

int MarkdownSyntaxTree::lastChildBefore(int parent, int line) const
{
    int found = -1;
    int low = parent + 1;
    int high = m_nodes[parent].end;
    while (low < high) {
        const int child = childHolding(parent, low + (high - low) / 2);
        if (startLine(child) - 1 < line) {
            found = child;
            low = m_nodes[child].end;
        } else {
            high = child;
        }
    }
    return found;
}

int MarkdownSyntaxTree::firstChildAfter(int parent, int line) const
{
    int found = m_nodes[parent].end;
    int low = parent + 1;
    int high = found;
    while (low < high) {
        const int child = childHolding(parent, low + (high - low) / 2);
        if (startLine(child) - 1 > line) {
            found = child;
            high = child;
        } else {
            low = m_nodes[child].end;
        }
    }
    return found;
}

int MarkdownSyntaxTree::childAtLine(int parent, int line) const
{
    const int child = lastChildBefore(parent, line + 1);
    return child >= 0 ? child : parent + 1;
}

bool MarkdownSyntaxTree::isTopLevelList(int index) const
{
    const Node &node = m_nodes[index];
    return node.type == NodeType::List && node.parent == 0 && node.startLine >= 1;
}

MarkdownSyntaxTree::Cut MarkdownSyntaxTree::startCut(int firstChanged) const
{
    // The last block that starts on or before the first changed line (or
    // a block without lines just before the first one after it), found by
    // bisection: a block without lines reads as the next one with lines.
    const std::vector<BlockLines> &blocks = m_topBlockLines;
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
        if (isTopLevelList(block.index)) {
            const int item = lastChildBefore(block.index, firstChanged);
            if (item > block.index + 1)
                return { startLine(item) - 1, item, k, block.index };
            if (block.firstLine - 1 < firstChanged)
                return { block.firstLine - 1, block.index, k, -1 };
        }
        if (k == 0)
            break;
        if (block.firstLine >= 1 && boundaryBefore(block.index, blocks[std::size_t(k) - 1].index))
            return { block.firstLine - 1, block.index, k, -1 };
    }
    return { 0, blocks.front().index, 0, -1 };
}

std::vector<MarkdownSyntaxTree::Cut> MarkdownSyntaxTree::endCuts(
    int lastChanged, const Cut &start, int count) const
{
    // The places after the change where the parser may stand outside every
    // block in both texts: a block whose blank line before it the change
    // left alone, or an item (not the first) of a top-level list on a line
    // after the change; whether the parse of the new text stands so there is
    // found out once it is made.
    const std::vector<BlockLines> &blocks = m_topBlockLines;
    const int blockCount = int(blocks.size());
    std::vector<Cut> cuts;
    for (int k = start.block; k < blockCount && int(cuts.size()) < count; ++k) {
        const BlockLines &block = blocks[std::size_t(k)];
        if (k > start.block && block.firstLine - 2 > lastChanged
            && boundaryBefore(block.index, blocks[std::size_t(k) - 1].index))
            cuts.push_back({ block.firstLine - 1, block.index, k, -1 });
        if (!isTopLevelList(block.index))
            continue;
        const int end = m_nodes[block.index].end;
        for (int item = firstChildAfter(block.index, lastChanged); item < end && int(cuts.size()) < count;
             item = m_nodes[item].end) {
            if (item > block.index + 1)
                cuts.push_back({ startLine(item) - 1, item, k, block.index });
        }
    }
    if (int(cuts.size()) < count)
        cuts.push_back({ m_map.lineCount(), m_nodeCount, blockCount, -1 });
    return cuts;
}

bool MarkdownSyntaxTree::update(QStringView text, int head, int tail, Change *change)
{
    if (change)
        *change = Change {};
    if (m_hasParagraphSeparators || m_topBlockLines.empty() || !m_ownStore || m_nodeCount < 2)
        return false;
    const int oldLength = m_map.utf16Length();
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
    if (m_payloadBytesAdded > std::max<std::size_t>(kMinPayloadSlack, std::size_t(m_map.bytes().size())))
        return false;
    m_alsoParsed.clear();

    // The lines the change touched (0-based), as splice() reads them: from
    // the line of its first byte to the line of the first byte after it.
    const int headByte = m_map.byteOffsetOfUtf16(head);
    const int oldToByte = m_map.byteOffsetOfUtf16(oldTo);
    const int oldByteCount = int(m_map.bytes().size());
    const int firstChanged = m_map.lineOfByte(headByte);
    const int lastChangedBefore = m_map.lineOfByte(oldToByte);

    // Where the part parsed again may start and end, chosen on the text as
    // it was.
    const Cut start = startCut(firstChanged);
    const std::vector<Cut> ends = endCuts(lastChangedBefore, start, kEndCutsTried);
    if (start.line == 0 && start.list < 0 && start.block == 0 && ends.front().node == m_nodeCount)
        return false;
    const int oldLineCount = m_map.lineCount();

    // From here on the tree is of the new text, or unusable (false).
    if (change) {
        change->fromLine = start.line;
        change->intact = false;
    }
    m_map.replace(text, head, oldTo, newTo);
    if (changed.contains(QStringLiteral("]:")))
        m_mayReachAcrossBlocks = true;
    const int byteShift = int(m_map.bytes().size()) - oldByteCount;
    const int lastChangedAfter = m_map.lineOfByte(oldToByte + byteShift);
    const int lineShift = lastChangedAfter - lastChangedBefore;
    QSet<QByteArray> changedLabels;
    Change main;
    for (const Cut &end : ends) {
        const bool toEnd = end.node == m_nodeCount;
        const Window window { start, end, toEnd ? oldLineCount : end.line,
            toEnd ? m_map.lineCount() : end.line + lineShift, lineShift };
        const Splice done = parseWindow(window, firstChanged, &main, &changedLabels);
        if (done == Splice::Failed)
            return false;
        if (done == Splice::Done)
            break;
        if (&end == &ends.back())
            return false;
    }
    // A definition the change made, changed or took away reaches the links
    // that use its label elsewhere: the units that may hold one are parsed
    // again, the last first (so that the nodes of those before stay where
    // they are), and those after them moved by what each added.
    if (!changedLabels.isEmpty()) {
        std::vector<int> lines;
        for (const qsizetype offset : LinkDefinitions::findLabels(m_map.bytes(), changedLabels)) {
            const int line = m_map.lineOfByte(int(offset));
            if ((line < main.fromLine || line >= main.newToLine) && (lines.empty() || lines.back() != line))
                lines.push_back(line);
        }
        int covered = INT_MAX; // where the last part parsed again starts
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (*line >= covered)
                continue;
            Change also;
            if (!parseAround(*line, &also))
                return false;
            covered = also.fromLine;
            const int added = also.endNode - also.oldEndNode;
            if (main.firstNode > also.firstNode) {
                main.firstNode += added;
                main.endNode += added;
            }
            for (Change &later : m_alsoParsed) {
                later.firstNode += added;
                later.endNode += added;
            }
            m_alsoParsed.push_back(also);
        }
        std::reverse(m_alsoParsed.begin(), m_alsoParsed.end());
    }
    if (change)
        *change = main;
    return true;
}

bool MarkdownSyntaxTree::parseAround(int line, Change *change)
{
    const Cut start = startCut(line);
    const std::vector<Cut> ends = endCuts(line, start, kEndCutsTried);
    for (const Cut &end : ends) {
        const bool toEnd = end.node == m_nodeCount;
        const int toLine = toEnd ? m_map.lineCount() : end.line;
        const Splice done = parseWindow({ start, end, toLine, toLine, 0 }, line, change, nullptr);
        if (done != Splice::CutNotKept)
            return done == Splice::Done;
    }
    return false;
}

MarkdownSyntaxTree::Splice MarkdownSyntaxTree::parseWindow(
    const Window &window, int firstChanged, Change *change, QSet<QByteArray> *changedLabels)
{
    const QByteArrayView bytes(m_map.bytes());
    const std::optional<std::pair<int, int>> part
        = reparsedBytes(m_map, bytes, window.start.line, window.newToLine, firstChanged);
    if (!part)
        return Splice::Failed;
    const QByteArrayView partBytes = bytes.sliced(part->first, part->second - part->first);
    // The definitions that stand outside the part and that it may look up.
    LinkDefinitions::Outside outside;
    if (!m_definitions.isEmpty()) {
        LinkDefinitions::Labels labels;
        LinkDefinitions::collectLabels(partBytes, labels);
        outside = m_definitions.outside(window.start.line, window.oldToLine, labels);
    }
    ParseArena arena;
    ParsedPart parsed(arena, partBytes, window.start.line, outside);
    const ParseArena::Scope scope(arena);
    if (const Splice checked = checkWindow(parsed.document(), window); checked != Splice::Done)
        return checked;
    std::vector<LinkDefinition> &found = parsed.definitions();
    if (changedLabels && (!found.empty() || !m_definitions.isEmpty()))
        *changedLabels = m_definitions.changedLabels(window.start.line, window.oldToLine, found);
    const int oldEndNode = window.end.node;
    const Splice done = spliceWindow(parsed.document(), window, change);
    if (done == Splice::Done) {
        m_definitions.replace(window.start.line, window.oldToLine, window.lineShift, std::move(found));
        if (change)
            change->oldEndNode = oldEndNode;
    }
    return done;
}

bool MarkdownSyntaxTree::closedByBlankLine(cmark_node *node, int lineShift) const
{
    switch (ParsedPart::nodeType(node)) {
    case NodeType::Paragraph:
    case NodeType::Heading:
    case NodeType::BlockQuote:
    case NodeType::Table:
        return true;
    case NodeType::CodeBlock: {
        int length = 0;
        int offset = 0;
        char character = 0;
        if (!cmark_node_get_fenced(node, &length, &offset, &character) || length < 3)
            return false;
        const int first = cmark_node_get_start_line(node) + lineShift;
        const int last = cmark_node_get_end_line(node) + lineShift;
        return last > first && closesFence(lineBytes(last), MarkdownSyntaxTree::Fence { character, length });
    }
    default:
        return false;
    }
}

MarkdownSyntaxTree::Splice MarkdownSyntaxTree::checkWindow(cmark_node *document, const Window &window) const
{
    const Cut &start = window.start;
    const Cut &end = window.end;
    const int fromLine = start.line;
    const int lineShift = window.lineShift;
    const std::vector<cmark_node *> tops = childrenOf(document);
    const auto lineOf = [fromLine](cmark_node *node) { return cmark_node_get_start_line(node) + fromLine; };
    const auto isList = [](cmark_node *node) { return node && ParsedPart::nodeType(node) == NodeType::List; };

    // Whether the parser reading the whole new text stands where the part
    // parsed again ends as it did there before.
    if (start.list >= 0 && (tops.empty() || !isList(tops.front())))
        return Splice::Failed;
    if (end.list >= 0) {
        // At an item of a list: the part's last list is open at its end
        // (nothing after it closed it), the item's line starts an item of that
        // list (its marker is of the list's kind, and the line is not
        // indented into the part's last item), and what that line closes
        // ends as it does at the end of the part (no fenced code block or
        // setext heading, which would end on that line, is open).
        if (tops.empty() || !isList(tops.back()))
            return Splice::CutNotKept;
        cmark_node *list = tops.back();
        cmark_node *firstItem = cmark_node_first_child(list);
        cmark_node *lastItem = cmark_node_last_child(list);
        const QByteArrayView itemLine = lineBytes(end.line + lineShift + 1);
        if (!firstItem || markerKind(itemLine) == 0
            || markerKind(lineBytes(lineOf(firstItem))) != markerKind(itemLine)
            || leadingColumns(itemLine) > leadingColumns(lineBytes(lineOf(lastItem))))
            return Splice::CutNotKept;
        for (cmark_node *node = lastItem; node; node = cmark_node_last_child(node)) {
            const NodeType type = ParsedPart::nodeType(node);
            if (type == NodeType::CodeBlock || type == NodeType::Heading)
                return Splice::CutNotKept;
        }
    } else if (end.node < m_nodeCount && !tops.empty() && !closedByBlankLine(tops.back(), fromLine)) {
        // Before a block: the part leaves the parser outside every block,
        // as the earlier text did there.
        return Splice::CutNotKept;
    }
    return Splice::Done;
}

MarkdownSyntaxTree::Splice MarkdownSyntaxTree::spliceWindow(
    cmark_node *document, const Window &window, Change *change)
{
    const Cut &start = window.start;
    const Cut &end = window.end;
    const int fromLine = start.line;
    const int lineShift = window.lineShift;
    const std::vector<cmark_node *> tops = childrenOf(document);

    // The nodes [headEnd, tailStart) give way to those of the part: its
    // first list's items go on with the list the part starts in, and the
    // items after the part go on with its last list.
    const int headEnd = start.node;
    const int tailStart = end.node;
    const int newCount = descendantCount(document) - (start.list >= 0 ? 1 : 0);
    const int tailCount = m_nodeCount - tailStart;
    const int total = headEnd + newCount + tailCount;
    // The arrays grow only as far as their room: beyond it the tree is made
    // again (a new arena would leave the ranges behind).
    if (total > m_nodeCapacity || total > m_spanCapacity)
        return Splice::Failed;
    m_peeked.clear();
    const Node tailList = end.list >= 0 ? m_nodes[end.list] : Node {};
    const int itemBefore = start.list >= 0 ? m_nodes[start.node].previous : -1;
    const int lastTopBefore = start.block > 0 ? m_topBlockLines[std::size_t(start.block) - 1].index : -1;

    const int delta = headEnd + newCount - tailStart;
    if (delta != 0 && tailCount > 0)
        std::memmove(static_cast<void *>(m_nodes + headEnd + newCount), m_nodes + tailStart,
            std::size_t(tailCount) * sizeof(Node));
    for (auto it = m_leafRows.begin(); it != m_leafRows.end();) {
        if (it->first >= headEnd)
            it = m_leafRows.erase(it);
        else
            ++it;
    }
    if (end.node < m_nodeCount) {
        if (m_nodes[0].flags & EndMoves)
            m_nodes[0].endLine += lineShift;
    } else {
        const int documentEnd = m_nodes[0].end;
        fill(m_nodes[0], document, 0);
        m_nodes[0].end = documentEnd;
        if (m_nodes[0].flags & EndMoves)
            m_nodes[0].endLine += fromLine;
    }

    const std::size_t payloadBefore = m_ownStore->used;
    m_nodeCount = headEnd;
    std::vector<BlockLines> newBlocks; // (made again below)
    std::vector<int> newLinks;
    m_newBlocks = &newBlocks;
    m_newLinks = &newLinks;
    std::size_t next = 0;
    int lastTop = lastTopBefore;
    int lastItem = itemBefore;
    if (start.list >= 0) {
        // The part's first list goes on with the list it starts in.
        for (cmark_node *item = cmark_node_first_child(tops.front()); item; item = cmark_node_next(item)) {
            const int index = appendSubtree(item, start.list, fromLine);
            m_nodes[index].previous = lastItem;
            lastItem = index;
        }
        lastTop = start.list;
        next = 1;
    }
    const int firstNewTop = m_nodeCount;
    for (; next < tops.size(); ++next) {
        const int index = appendSubtree(tops[next], 0, fromLine);
        m_nodes[index].previous = lastTop;
        lastTop = index;
    }
    m_newBlocks = nullptr;
    m_newLinks = nullptr;
    m_payloadBytesAdded += m_ownStore->used - payloadBefore;
    if (m_nodeCount != headEnd + newCount)
        return Splice::Failed;

    // The list the items after the part go on with, and the last item before
    // them; a list the part goes on with ends where the part does, unless the
    // items after it go on with it too.
    int tailOwner = -1;
    if (end.list >= 0) {
        tailOwner = lastTop;
        if (tailOwner != start.list) {
            lastItem = tailOwner + 1;
            while (m_nodes[lastItem].end < m_nodeCount)
                lastItem = m_nodes[lastItem].end;
        }
    }
    if (start.list >= 0 && tailOwner != start.list) {
        endWith(start.list, tops.front(), fromLine);
        m_nodes[start.list].end = firstNewTop;
    }
    if (tailOwner >= 0) {
        Node &owner = m_nodes[tailOwner];
        owner.endLine = tailList.endLine;
        owner.endColumn = tailList.endColumn;
        owner.flags = std::uint8_t((owner.flags & ~EndMoves) | (tailList.flags & EndMoves));
        if (owner.flags & EndMoves)
            owner.endLine += lineShift;
        owner.end = tailList.end + delta;
    }

    // The nodes after the part: their links to each other move with them,
    // and their lines with the text; the items go on with their list.
    m_nodeCount = total;
    const int oldOwner = end.list;
    if (delta != 0 || lineShift != 0 || (tailOwner >= 0 && tailOwner != oldOwner)) {
        const auto moved = [delta, tailStart, oldOwner, tailOwner](int index) {
            if (index >= tailStart)
                return index + delta;
            return index == oldOwner && oldOwner >= 0 ? tailOwner : index;
        };
        for (int i = headEnd + newCount; i < total; ++i) {
            Node &entry = m_nodes[i];
            entry.parent = moved(entry.parent);
            entry.end = moved(entry.end);
            entry.leaf = moved(entry.leaf);
            entry.previous = moved(entry.previous);
            entry.unit = moved(entry.unit);
            if (!hasRelativeLines(i))
                moveLines(entry, lineShift);
        }
    }
    if (tailCount > 0) {
        m_nodes[headEnd + newCount].previous = end.list >= 0 ? lastItem : lastTop;
        // A block closed on the line it starts on, the first after the part,
        // ends at the length of the part's last line (see appendNode()).
        const int line = window.newToLine + 1; // 1-based
        for (int i = headEnd + newCount; i < total && startLine(i) == line; ++i) {
            if ((m_nodes[i].flags & EndMoves) && endLine(i) == line - 1)
                m_nodes[i].endColumn = int(lineBytes(line - 1).size());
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
    const auto linksFrom = std::size_t(std::lower_bound(m_linkNodes.begin(), m_linkNodes.end(), headEnd) - m_linkNodes.begin());
    const auto linksTo = std::size_t(std::lower_bound(m_linkNodes.begin(), m_linkNodes.end(), tailStart) - m_linkNodes.begin());
    const std::size_t tailLinks = replaceRange(m_linkNodes, linksFrom, linksTo, newLinks);
    if (delta != 0) {
        for (std::size_t i = tailLinks; i < m_linkNodes.size(); ++i)
            m_linkNodes[i] += delta;
    }
    // The top-level blocks the part reached, as their nodes now read; the
    // blocks after it keep their lines as the parser gave them, moved as
    // their nodes' lines moved.
    std::vector<BlockLines> blocks;
    for (int i = start.list >= 0 ? start.list : headEnd; i < headEnd + newCount; i = m_nodes[i].end)
        blocks.push_back({ i, startLine(i), endLine(i) });
    const std::size_t endBlock = std::size_t(end.block) + (end.list >= 0 ? 1 : 0);
    const std::size_t tailBlocks = replaceRange(m_topBlockLines, std::size_t(start.block), endBlock, blocks);
    if (delta != 0 || lineShift != 0) {
        for (std::size_t b = tailBlocks; b < m_topBlockLines.size(); ++b) {
            BlockLines &block = m_topBlockLines[b];
            block.index += delta;
            if (block.firstLine > 0) {
                block.firstLine += lineShift;
                block.lastLine += lineShift;
            } else {
                block.lastLine = endLine(block.index);
            }
        }
    }
    m_nodes[0].end = m_nodeCount;

    // Ranges are worked out again where they are asked for: those of the
    // part parsed again, and those after it, which moved, and of the list
    // it went on with. The document's range is the whole text's.
    m_spanState[0] = Unknown;
    if (start.list >= 0)
        m_spanState[start.list] = Unknown;
    std::memset(m_spanState + headEnd, Unknown, std::size_t(total - headEnd));
    m_isSpliced = true;
    m_splice.reset();
    if (change)
        *change = Change { fromLine, window.oldToLine, window.newToLine, headEnd, headEnd + newCount };
    return Splice::Done;
}

namespace {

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

} // namespace

std::vector<TextRange> MarkdownSyntaxTree::differingRanges(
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
    int first = 0;
    for (int k = 1; k < int(a.size()) && a[std::size_t(k)].firstLine - 1 <= firstChanged; ++k)
        first = k;
    while (first > 0
        && !(a[std::size_t(first)].firstLine >= 1
            && before.boundaryBefore(a[std::size_t(first)].index, a[std::size_t(first) - 1].index)))
        --first;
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

void MarkdownSyntaxTree::reserveNodes(int count)
{
    if (count <= m_nodeCapacity)
        return;
    // The arena holds nothing else while nodes are added: the array moves
    // to an arena of its own, and the old one goes with what it held.
    const int capacity = std::max(count, m_nodeCapacity * 2);
    auto arena = std::make_unique<ParseArena>();
    auto *nodes = static_cast<Node *>(arena->allocate(std::size_t(capacity) * sizeof(Node), false));
    if (m_nodeCount > 0)
        std::memcpy(static_cast<void *>(nodes), m_nodes, std::size_t(m_nodeCount) * sizeof(Node));
    m_arena = std::move(arena);
    m_nodes = nodes;
    m_nodeCapacity = capacity;
}

bool MarkdownSyntaxTree::readsInPlace(const char *content, int firstLine, int lastLine, int firstColumn) const
{
    // As makeLeafRows() finds it: at the start of its lines, every text
    // line is its source line as it stands (but for blanks at its end); or
    // one text line on one source line that ends with it.
    lastLine = std::min(lastLine, m_map.lineCount());
    if (firstLine < 1 || lastLine < firstLine)
        return false;
    const auto matches = [](QByteArrayView line, QByteArrayView piece, bool whole) {
        if (!whole) {
            if (line.endsWith(piece))
                return true;
            while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
                line.chop(1);
            return line.endsWith(piece);
        }
        while (line.size() > piece.size() && (line.back() == ' ' || line.back() == '\t'))
            line.chop(1);
        return line == piece;
    };
    int line = firstLine;
    for (QByteArrayView rest(content); !rest.isEmpty(); ++line) {
        const qsizetype newline = rest.indexOf('\n');
        QByteArrayView piece = newline < 0 ? rest : rest.first(newline);
        if (piece.endsWith('\r'))
            piece.chop(1);
        rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
        if (line > lastLine)
            return false;
        if (firstColumn != 1)
            return rest.isEmpty() && firstLine == lastLine && matches(lineBytes(line), piece, false);
        if (!matches(lineBytes(line), piece, true))
            return false;
    }
    return line == lastLine + 1;
}

void MarkdownSyntaxTree::fill(Node &entry, cmark_node *node, int lineShift)
{
    entry.type = ParsedPart::nodeType(node);
    entry.startLine = cmark_node_get_start_line(node);
    entry.startColumn = cmark_node_get_start_column(node);
    entry.endLine = cmark_node_get_end_line(node);
    entry.endColumn = cmark_node_get_end_column(node);
    // A block the parser closes on its own line (a one-line HTML comment)
    // ends on the line before it starts, which is line 0 on the first line.
    entry.flags = std::uint8_t((entry.startLine > 0 ? StartMoves : 0)
        | (entry.endLine > 0 || entry.startLine > 0 ? EndMoves : 0));
    entry.store = 0;
    entry.level = 0;
    entry.payload = nullptr;
    switch (entry.type) {
    case NodeType::Text:
    case NodeType::Code:
    case NodeType::HtmlInline:
    case NodeType::HtmlBlock:
        entry.payload = m_ownStore->add(cmark_node_get_literal(node));
        break;
    case NodeType::CodeBlock: {
        int length = 0;
        int offset = 0;
        char character = 0;
        if (!cmark_node_get_fenced(node, &length, &offset, &character))
            length = 0;
        if (character == '~')
            entry.flags |= TildeFence;
        const char *literal = cmark_node_get_literal(node);
        const char *info = cmark_node_get_fence_info(node);
        const std::size_t literalSize = literal ? std::strlen(literal) + 1 : 1;
        const std::size_t infoSize = info ? std::strlen(info) + 1 : 1;
        char *at = m_ownStore->reserve(kFenceBytes + literalSize + infoSize);
        std::memcpy(at, &length, kFenceBytes);
        std::memcpy(at + kFenceBytes, literal ? literal : "", literalSize);
        std::memcpy(at + kFenceBytes + literalSize, info ? info : "", infoSize);
        entry.payload = at;
        break;
    }
    case NodeType::Link:
    case NodeType::Image:
        entry.payload = m_ownStore->add(cmark_node_get_url(node));
        break;
    case NodeType::Heading:
    case NodeType::Paragraph:
        if (entry.type == NodeType::Heading)
            entry.level = std::uint8_t(cmark_node_get_heading_level(node));
        // The text is read only to place inline nodes, and to find the
        // underline of a setext heading: the parser leaves it unterminated
        // in some leaves that have neither (an empty heading). A paragraph
        // whose text lines are its source lines as they stand (most are)
        // keeps none: its lines place its inline nodes.
        if (cmark_node_first_child(node)
            || (entry.type == NodeType::Heading && entry.endLine > entry.startLine)) {
            const char *content = cmark_node_get_string_content(node);
            if (entry.type == NodeType::Paragraph && entry.startLine > 0
                && readsInPlace(
                    content, entry.startLine + lineShift, entry.endLine + lineShift, entry.startColumn))
                entry.flags |= RowsInPlace;
            else
                entry.payload = m_ownStore->add(content);
        }
        break;
    case NodeType::Table:
        entry.payload = m_ownStore->add(cmark_node_get_string_content(node));
        break;
    case NodeType::List:
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
            entry.flags |= OrderedList;
        break;
    case NodeType::TableRow:
        if (cmark_gfm_extensions_get_table_row_is_header(node) != 0)
            entry.flags |= HeaderRow;
        break;
    default:
        break;
    }
}

int MarkdownSyntaxTree::appendNode(cmark_node *node, int parent, int lineShift)
{
    reserveNodes(m_nodeCount + 1);
    const int index = m_nodeCount++;
    Node &entry = m_nodes[index];
    entry = Node {};
    fill(entry, node, lineShift);
    entry.parent = parent;
    if (parent >= 0) {
        const Node &p = m_nodes[parent];
        entry.leaf = (p.type == NodeType::Paragraph || p.type == NodeType::Heading) ? parent : p.leaf;
        entry.unit = parent == 0 || (p.type == NodeType::List && p.parent == 0) ? index : p.unit;
    }
    if (!hasRelativeLines(index)) {
        moveLines(entry, lineShift);
        // A block the parser closes on the line it starts on (a one-line
        // HTML block) ends, as the parser has it, on the line before, at the
        // length of the line it read last: a part that starts on that line
        // read none before it.
        if (lineShift > 0 && (entry.flags & EndMoves) && entry.endLine == lineShift
            && entry.startLine == lineShift + 1)
            entry.endColumn = int(lineBytes(lineShift).size());
    }
    if (entry.type == NodeType::Link || entry.type == NodeType::Image)
        (m_newLinks ? *m_newLinks : m_linkNodes).push_back(index);
    else if (parent == 0)
        (m_newBlocks ? *m_newBlocks : m_topBlockLines).push_back({ index, startLine(index), endLine(index) });
    return index;
}

int MarkdownSyntaxTree::appendSubtree(cmark_node *root, int parent, int lineShift)
{
    const int rootIndex = appendNode(root, parent, lineShift);
    int current = rootIndex;
    cmark_node *node = root;
    while (true) {
        if (cmark_node *child = cmark_node_first_child(node)) {
            current = appendNode(child, current, lineShift);
            node = child;
            continue;
        }
        while (true) {
            m_nodes[current].end = m_nodeCount;
            if (node == root)
                return rootIndex;
            if (cmark_node *next = cmark_node_next(node)) {
                const int sibling = appendNode(next, m_nodes[current].parent, lineShift);
                m_nodes[sibling].previous = current;
                current = sibling;
                node = next;
                break;
            }
            node = cmark_node_parent(node);
            current = m_nodes[current].parent;
        }
    }
}

std::optional<MarkdownSyntaxTree::Span> MarkdownSyntaxTree::span(int index) const
{
    if (m_spanState[index] == Known)
        return m_spans[index];
    if (m_spanState[index] == NoSpan)
        return std::nullopt;
    if (!m_peeking) {
        // (None while it is worked out: a node's range may ask for its
        // own, through an autolink's text, and reads none.)
        m_spanState[index] = NoSpan;
        const std::optional<Span> found = computeSpan(index);
        if (found) {
            m_spans[index] = *found;
            m_spanState[index] = Known;
        }
        return found;
    }
    // Kept aside, and dropped once there are many (see peekSpan()).
    if (const auto kept = m_peeked.find(index); kept != m_peeked.end())
        return kept->second;
    if (m_peeked.size() >= kPeekedSpans)
        m_peeked.clear();
    m_peeked.emplace(index, std::nullopt);
    const std::optional<Span> found = computeSpan(index);
    m_peeked[index] = found;
    return found;
}

std::optional<MarkdownSyntaxTree::Span> MarkdownSyntaxTree::peekSpan(int index) const
{
    const bool peeking = std::exchange(m_peeking, true);
    const std::optional<Span> found = span(index);
    m_peeking = peeking;
    return found;
}

void MarkdownSyntaxTree::dropPeekedSpans() const
{
    m_peeked.clear();
}

std::optional<MarkdownSyntaxTree::Span> MarkdownSyntaxTree::computeSpan(int index) const
{
    auto bytes = computeBytes(index);
    if (bytes && !insideUnit(index, bytes->start, bytes->end))
        bytes.reset();
    if (!bytes)
        return std::nullopt;
    const int firstLine = m_map.lineOfByte(bytes->start, bytes->startLine);
    const int endLine = m_map.lineOfByte(bytes->end, bytes->endLine);
    const auto start = m_map.utf16OffsetOfByte(bytes->start, firstLine);
    const auto end = m_map.utf16OffsetOfByte(bytes->end, endLine);
    if (!start || !end || *start > *end)
        return std::nullopt;
    return Span { *start, *end, bytes->start, bytes->end, firstLine,
        bytes->end > bytes->start ? m_map.lineOfByte(bytes->end - 1, firstLine) : firstLine };
}

std::optional<TextRange> MarkdownSyntaxTree::range(int index) const
{
    const auto found = span(index);
    return found ? std::optional<TextRange>(found->range()) : std::nullopt;
}

std::optional<std::pair<int, int>> MarkdownSyntaxTree::byteRange(int index) const
{
    const auto found = span(index);
    return found ? std::optional<std::pair<int, int>>({ found->startByte, found->endByte }) : std::nullopt;
}

bool MarkdownSyntaxTree::bytesAt(int offset, const char *text, int length) const
{
    const QByteArray &bytes = m_map.bytes();
    return offset >= 0 && offset + length <= bytes.size()
        && std::memcmp(bytes.constData() + offset, text, std::size_t(length)) == 0;
}

std::optional<MarkdownSyntaxTree::Bytes> MarkdownSyntaxTree::computeBytes(int index) const
{
    const Node &n = m_nodes[index];
    // The source is read only within the lines of the node's unit: a node's
    // range never depends on what stands in another unit (those around an
    // edit keep the ranges they had).
    const auto window = unitBytes(index);
    if (!window)
        return std::nullopt;
    const auto reads = [this, window](int offset, const char *text, int length) {
        return offset >= window->first && offset + length <= window->second && bytesAt(offset, text, length);
    };
    Position start { startLine(index), n.startColumn };
    Position end { endLine(index), n.endColumn };

    // The paragraph a table grew out of, and its inline nodes, are placed
    // through the table's lines; their lines and columns count from zero,
    // and a position of all zeros is none.
    int introTable = -1;
    if (n.type == NodeType::Paragraph && start.line <= 0)
        introTable = tableAfterIntro(index);
    else if (n.leaf >= 0 && isInline(n.type) && startLine(n.leaf) <= 0)
        introTable = tableAfterIntro(n.leaf);
    const auto unplacedInIntro = [](const Node &node) {
        return node.startLine == 0 && node.startColumn == 0 && node.endLine == 0 && node.endColumn == 0;
    };
    bool unplaced = start.line <= 0 || end.line <= 0;
    if (introTable >= 0) {
        const bool autolinkText = n.type == NodeType::Text && n.parent >= 0
            && m_nodes[n.parent].type == NodeType::Link && index == n.parent + 1
            && unplacedInIntro(m_nodes[n.parent]);
        unplaced = n.type == NodeType::SoftBreak || n.type == NodeType::LineBreak
            || (n.type == NodeType::Link && unplacedInIntro(n)) || autolinkText;
    }
    if (unplaced) {
        if (n.type == NodeType::Link)
            return findAutolink(index);
        // The text of an autolink found in the source shares its range.
        if (n.type == NodeType::Text && n.parent >= 0 && m_nodes[n.parent].type == NodeType::Link
            && index == n.parent + 1) {
            if (const auto link = byteRange(n.parent))
                return Bytes { link->first, link->second };
        }
        return std::nullopt;
    }
    const int lineBase = introTable >= 0 ? 1 : 0;
    if (introTable >= 0 && n.type != NodeType::Paragraph) {
        start = { start.line + 1, start.column + 1 };
        end = { end.line + 1, end.column + 1 };
    }

    if (n.type == NodeType::Link || n.type == NodeType::Image) {
        for (int c = index + 1; c < n.end; c = m_nodes[c].end) {
            const int childLine = startLine(c) + lineBase;
            if (childLine > 0) {
                start.line = std::min(start.line, childLine);
                break;
            }
        }
    }
    if (introTable >= 0) {
        if (n.type == NodeType::Paragraph) {
            const int lines = tableHeaderLine(introTable) - startLine(introTable);
            if (lines < 1)
                return std::nullopt;
            const LeafRows *rows = leafRows(introTable);
            const int last = rows ? rows->lines[std::size_t(lines - 1)] : startLine(introTable) + lines - 1;
            start = tablePosition(introTable, 0, 0);
            end = { last, int(lineBytes(last).size()) };
        } else {
            start = tablePosition(introTable, start.line - 1, start.column - 1);
            end = tablePosition(introTable, end.line - 1, end.column - 1);
        }
    } else if (const int table = headerTableOf(index); table >= 0) {
        // Columns of the header row count through the table's lines.
        const QByteArrayView content(contentOf(table));
        const int firstColumn = m_nodes[table].startColumn;
        const auto place = [&](Position position) {
            if (position.line != startLine(table))
                return position;
            const int offset = std::max(0, position.column - firstColumn);
            int line = 0;
            int lineStart = 0;
            for (int i = 0; i < offset && i < content.size(); ++i) {
                if (content[i] == '\n') {
                    ++line;
                    lineStart = i + 1;
                }
            }
            return tablePosition(table, line, offset - lineStart);
        };
        // The row itself starts where its line does.
        start = n.type == NodeType::TableRow
            ? tablePosition(table, tableHeaderLine(table) - startLine(table), 0)
            : place(start);
        end = place(end);
    } else if (n.type == NodeType::Table) {
        start = tablePosition(index, tableHeaderLine(index) - start.line, 0);
    } else if (n.type == NodeType::Heading && end.line > start.line) {
        // A setext heading: its text lines and its underline, no more.
        const auto lines = setextLines(index);
        if (!lines)
            return std::nullopt;
        start = mapped(index, start);
        end = { lines->second, int(lineBytes(lines->second).size()) };
    } else if (n.leaf >= 0 && isInline(n.type)) {
        start = mapped(n.leaf, start);
        end = mapped(n.leaf, end);
    }

    const auto startByte = m_map.byteOffset(start.line, start.column);
    const auto lastByte = m_map.byteOffset(end.line, end.column);
    if (!startByte || !lastByte)
        return std::nullopt;
    int s = *startByte;
    int e = *lastByte + 1;

    if (n.type == NodeType::Code) {
        // The position leaves the backticks out, and its end is unreliable
        // when the span runs over a line break. The span ends with the
        // first run of as many backticks as open it, as the parser reads it.
        int ticks = 0;
        while (reads(s - ticks - 1, "`", 1))
            ++ticks;
        if (ticks > 1 && reads(s - ticks - 1, "\\", 1))
            --ticks; // the first backtick was escaped
        if (ticks == 0)
            return std::nullopt;
        const QByteArray &bytes = m_map.bytes();
        // Within its paragraph: the search never runs through the rest of the text.
        int limit = window->second;
        if (n.leaf >= 0) {
            const int line = std::min(endLine(n.leaf), m_map.lineCount());
            if (line >= 1 && line < m_map.lineCount())
                limit = std::min(limit, m_map.lineStartUTF8()[std::size_t(line)]);
        }
        int closing = -1;
        for (int i = s; i < limit;) {
            if (bytes[i] != '`') {
                ++i;
                continue;
            }
            int run = 0;
            while (i + run < limit && bytes[i + run] == '`')
                ++run;
            if (run == ticks) {
                closing = i + run;
                break;
            }
            i += run;
        }
        if (closing < 0)
            return std::nullopt;
        s -= ticks;
        e = closing;
    } else if (n.type == NodeType::Link || n.type == NodeType::Text) {
        const auto startsWithWww = [this](int node) {
            const char *text = literalOf(node);
            return text && std::strncmp(text, "www.", 4) == 0;
        };
        const bool isWwwLink = n.type == NodeType::Link
            ? (index + 1 < n.end && m_nodes[index + 1].type == NodeType::Text && startsWithWww(index + 1))
            : (n.parent >= 0 && m_nodes[n.parent].type == NodeType::Link && startsWithWww(index));
        if (isWwwLink && !reads(s, "www.", 4) && reads(s + 1, "www.", 4))
            ++s;
        // An angle-bracket autolink: the parser counts its columns from the
        // start of its paragraph's text (not from the start of its line, nor
        // from the column the paragraph starts in), so its place is read from
        // its text, which the parser places right, with the brackets just
        // around it. The text of a link in brackets follows a "[" instead.
        if (n.type == NodeType::Link && !isWwwLink) {
            const auto text = index + 1 < n.end && m_nodes[index + 1].type == NodeType::Text
                ? byteRange(index + 1)
                : std::nullopt;
            if (text && reads(text->first - 1, "<", 1) && reads(text->second, ">", 1)) {
                s = text->first - 1;
                e = text->second + 1;
            } else if (!reads(s, "[", 1)) {
                return std::nullopt;
            }
        }
        // Text split by the autolink pass keeps the end of the text it was
        // split from; where the source reads the literal, the literal's end
        // is the node's end.
        if (n.type == NodeType::Text) {
            const char *text = literalOf(index);
            const int length = text ? int(std::strlen(text)) : 0;
            if (length > 0 && e != s + length && reads(s, text, length))
                e = s + length;
        }
    }

    if (s < 0 || e < s || e > m_map.bytes().size())
        return std::nullopt;
    if (!markupChecksOut(index, s, e))
        return std::nullopt;
    return Bytes { s, e, start.line - 1, end.line - 1 };
}

std::optional<std::pair<int, int>> MarkdownSyntaxTree::unitBytes(int index) const
{
    // A unit itself lies in the lines of what holds it: a top-level block in
    // the text, an item in its list.
    const Node &node = m_nodes[index];
    const int unit = node.unit == index ? (node.parent > 0 ? node.parent : -1) : node.unit;
    if (unit < 0)
        return std::pair { 0, int(m_map.bytes().size()) };
    const auto lines = span(unit);
    if (!lines)
        return std::nullopt;
    const auto &starts = m_map.lineStartUTF8();
    const int first = starts[std::size_t(lines->firstLine)];
    const int last = lines->lastLine + 1 < m_map.lineCount() ? starts[std::size_t(lines->lastLine) + 1]
                                                             : int(m_map.bytes().size());
    return std::pair { first, last };
}

// Every node lies in the lines of its unit.
bool MarkdownSyntaxTree::insideUnit(int index, int start, int end) const
{
    const auto window = unitBytes(index);
    return window && start >= window->first && end <= window->second;
}

std::optional<TextRange> MarkdownSyntaxTree::lineExtent(int index) const
{
    const auto found = span(index);
    if (!found)
        return std::nullopt;
    const auto &starts = m_map.lineStartUTF16();
    const int first = starts[std::size_t(found->firstLine)];
    const int last = found->lastLine + 1 < m_map.lineCount() ? starts[std::size_t(found->lastLine) + 1]
                                                             : m_map.utf16Length();
    return TextRange { first, last - first };
}

// Styled inline nodes must begin and end with their markup, which the
// styler hides; where the parser's position says otherwise (it does, in
// some nestings of tables, quotes and lazy lines) the node gets no range.
bool MarkdownSyntaxTree::markupChecksOut(int index, int s, int e) const
{
    const Node &n = m_nodes[index];
    const QByteArray &bytes = m_map.bytes();
    const auto at = [&](int i) { return i >= 0 && i < bytes.size() ? bytes[i] : '\0'; };
    switch (n.type) {
    case NodeType::Emph:
        return e - s >= 2 && (at(s) == '*' || at(s) == '_') && at(e - 1) == at(s);
    case NodeType::Strong:
        return e - s >= 4 && (at(s) == '*' || at(s) == '_') && at(s + 1) == at(s) && at(e - 1) == at(s)
            && at(e - 2) == at(s);
    case NodeType::Strikethrough:
        return e - s >= 2 && at(s) == '~' && at(e - 1) == '~';
    case NodeType::Image:
        return bytesAt(s, "![", 2) && (at(e - 1) == ')' || at(e - 1) == ']');
    case NodeType::Link: {
        if (at(s) == '[')
            return at(e - 1) == ')' || at(e - 1) == ']';
        if (at(s) == '<')
            return at(e - 1) == '>';
        // An autolink without brackets reads exactly its text.
        const char *text = index + 1 < n.end ? literalOf(index + 1) : nullptr;
        return text && int(std::strlen(text)) == e - s && bytesAt(s, text, e - s);
    }
    default:
        return true;
    }
}

std::optional<MarkdownSyntaxTree::Bytes> MarkdownSyntaxTree::findAutolink(int index) const
{
    const Node &n = m_nodes[index];
    if (index + 1 >= n.end || m_nodes[index + 1].type != NodeType::Text)
        return std::nullopt;
    const char *text = literalOf(index + 1);
    const int length = text ? int(std::strlen(text)) : 0;
    if (length == 0)
        return std::nullopt;

    // The search starts where the node before this one ends: the end of a
    // link found so, or the start of a text node plus its text when the
    // source there reads the same.
    int from = -1;
    for (int previous = n.previous; previous >= 0 && from < 0; previous = m_nodes[previous].previous) {
        const auto range = byteRange(previous);
        if (!range)
            continue;
        from = range->first;
        const Node &p = m_nodes[previous];
        if (p.type == NodeType::Link) {
            from = range->second;
        } else if (p.type == NodeType::Text) {
            const char *before = literalOf(previous);
            const int beforeLength = before ? int(std::strlen(before)) : 0;
            if (bytesAt(from, before, beforeLength))
                from += beforeLength;
        }
    }
    int limit = int(m_map.bytes().size());
    for (int container = n.parent; container >= 0; container = m_nodes[container].parent) {
        if (const auto range = byteRange(container)) {
            if (from < 0)
                from = range->first;
            limit = range->second;
            break;
        }
    }
    if (from < 0)
        return std::nullopt;
    const auto found = QByteArrayView(m_map.bytes()).first(limit).indexOf(QByteArrayView(text, length), from);
    if (found < 0)
        return std::nullopt;
    return Bytes { int(found), int(found) + length };
}

MarkdownSyntaxTree::Position MarkdownSyntaxTree::mapped(int leaf, Position position) const
{
    const LeafRows *rows = leafRows(leaf);
    if (!rows)
        return position;
    const int k = position.line - rows->firstLine;
    if (k < 0 || k >= int(rows->lines.size()))
        return position;
    return { rows->lines[std::size_t(k)], position.column + rows->deltas[std::size_t(k)] };
}

const MarkdownSyntaxTree::LeafRows *MarkdownSyntaxTree::leafRows(int leaf) const
{
    // Most leaves stand in place: they cost a flag, the others an entry.
    Node &node = m_nodes[leaf];
    if (node.flags & RowsInPlace)
        return nullptr;
    if (const auto found = m_leafRows.find(leaf); found != m_leafRows.end())
        return found->second.get();
    LeafRows rows = makeLeafRows(leaf);
    if (rows.identity) {
        node.flags |= RowsInPlace;
        return nullptr;
    }
    return m_leafRows.emplace(leaf, std::make_unique<LeafRows>(std::move(rows))).first->second.get();
}

MarkdownSyntaxTree::LeafRows MarkdownSyntaxTree::makeLeafRows(int leaf) const
{
    LeafRows rows;
    rows.firstLine = startLine(leaf);
    const int firstColumn = m_nodes[leaf].startColumn;
    // The last line of text: a setext heading's underline and the lines the
    // parser counts after it are not text, nor a table's rows below its
    // header.
    int lastLine = endLine(leaf);
    if (m_nodes[leaf].type == NodeType::Table) {
        lastLine = tableHeaderLine(leaf);
    } else if (m_nodes[leaf].type == NodeType::Heading && lastLine > rows.firstLine) {
        if (const auto lines = setextLines(leaf))
            lastLine = lines->second - 1;
    }
    lastLine = std::min(lastLine, m_map.lineCount());
    const char *content = contentOf(leaf);
    if (!content || rows.firstLine < 1 || lastLine < rows.firstLine)
        return rows;

    const auto lineText = [this](int line) { return lineBytes(line); };
    // The common case needs no mapping: a paragraph at the start of its
    // lines whose text lines are its source lines as they stand.
    if (firstColumn == 1) {
        int line = rows.firstLine;
        bool inPlace = true;
        for (QByteArrayView rest(content); inPlace && !rest.isEmpty(); ++line) {
            const qsizetype newline = rest.indexOf('\n');
            QByteArrayView piece = newline < 0 ? rest : rest.first(newline);
            if (piece.endsWith('\r'))
                piece.chop(1);
            rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
            if (line > lastLine) {
                inPlace = false;
                break;
            }
            QByteArrayView text = lineText(line);
            while (text.size() > piece.size() && (text.back() == ' ' || text.back() == '\t'))
                text.chop(1);
            inPlace = text == piece;
        }
        if (inPlace && line == lastLine + 1)
            return rows;
    }

    // The text lines of the leaf, without their line breaks.
    std::vector<QByteArrayView> pieces;
    for (QByteArrayView rest(content); !rest.isEmpty();) {
        const qsizetype newline = rest.indexOf('\n');
        QByteArrayView piece = newline < 0 ? rest : rest.first(newline);
        if (piece.endsWith('\r'))
            piece.chop(1);
        pieces.push_back(piece);
        if (newline < 0)
            break;
        rest = rest.sliced(newline + 1);
    }
    const bool singleLineInPlace = pieces.size() == 1;
    if (pieces.empty())
        return rows;

    // Each text line is the end of its source line (before any trailing
    // blanks); the text lines are the last lines of the leaf, save for the
    // underline of a setext heading, so they are matched from the end.
    std::vector<int> lines(pieces.size());
    std::vector<int> columns(pieces.size());
    int candidate = lastLine;
    for (int k = int(pieces.size()) - 1; k >= 0; --k) {
        const QByteArrayView piece = pieces[std::size_t(k)];
        bool found = false;
        for (; candidate >= rows.firstLine && !found; --candidate) {
            QByteArrayView line = lineText(candidate);
            if (!line.endsWith(piece)) {
                while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
                    line.chop(1);
                if (!line.endsWith(piece))
                    continue;
            }
            lines[std::size_t(k)] = candidate;
            columns[std::size_t(k)] = int(line.size() - piece.size()) + 1;
            found = true;
        }
        if (!found)
            return rows;
    }
    if (singleLineInPlace && lines[0] == rows.firstLine)
        return rows;
    rows.lines = std::move(lines);
    rows.deltas.resize(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k)
        rows.deltas[k] = (k == 0 && rows.lines[0] == rows.firstLine) ? 0 : columns[k] - firstColumn;
    rows.identity = false;
    return rows;
}

QByteArrayView MarkdownSyntaxTree::lineBytes(int line) const
{
    const QByteArray &source = m_map.bytes();
    if (line < 1 || line > m_map.lineCount())
        return {};
    const int begin = m_map.lineStartUTF8()[std::size_t(line - 1)];
    int stop = line < m_map.lineCount() ? m_map.lineStartUTF8()[std::size_t(line)] : int(source.size());
    if (stop > begin && source[stop - 1] == '\n')
        --stop;
    if (stop > begin && source[stop - 1] == '\r')
        --stop;
    return QByteArrayView(source).sliced(begin, stop - begin);
}

namespace {

// The text lines a paragraph, heading or table holds in its content.
int contentLineCount(const char *content)
{
    int lines = 0;
    for (QByteArrayView rest(content ? content : ""); !rest.isEmpty(); ++lines) {
        const qsizetype newline = rest.indexOf('\n');
        rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
    }
    return lines;
}

// A setext underline, seen through the markers of the containers around
// it: a run of "=" or of "-", then only blanks.
bool isSetextUnderline(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '>'))
        ++i;
    if (i == line.size() || (line[i] != '=' && line[i] != '-'))
        return false;
    const char mark = line[i];
    while (i < line.size() && line[i] == mark)
        ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i == line.size();
}

} // namespace

// The parser ends a setext heading with the line that closed it, which is
// the line after its underline when one follows, and starts it with the
// link reference definitions before its text. The underline is the first
// underline-like line below as many lines as the heading has text lines
// (a text line can look like one only where it could not be an underline).
std::optional<std::pair<int, int>> MarkdownSyntaxTree::setextLines(int heading) const
{
    const int first = startLine(heading);
    const int last = std::min(endLine(heading), m_map.lineCount());
    if (first < 1 || last <= first)
        return std::nullopt;
    const int textLines = std::max(1, contentLineCount(contentOf(heading)));
    for (int line = first + textLines; line <= last; ++line) {
        if (isSetextUnderline(lineBytes(line)))
            return std::pair { line - textLines, line };
    }
    return std::nullopt;
}

int MarkdownSyntaxTree::headerTableOf(int index) const
{
    for (int i = index; i > 0; i = m_nodes[i].parent) {
        const NodeType type = m_nodes[i].type;
        if (type == NodeType::TableRow) {
            const int parent = m_nodes[i].parent;
            return parent >= 0 && m_nodes[parent].type == NodeType::Table && isHeaderRow(i) ? parent : -1;
        }
        if (type != NodeType::TableCell && !isInline(type))
            return -1;
    }
    return -1;
}

int MarkdownSyntaxTree::tableAfterIntro(int paragraph) const
{
    const int parent = m_nodes[paragraph].parent;
    const int next = m_nodes[paragraph].end;
    if (parent < 0 || next >= m_nodes[parent].end || m_nodes[next].type != NodeType::Table
        || startLine(paragraph) > 0)
        return -1;
    return next;
}

// The table's content holds the lines of the paragraph it grew from and its
// header row, one line each; the delimiter row below is not in it.
int MarkdownSyntaxTree::tableHeaderLine(int table) const
{
    const int lines = contentLineCount(contentOf(table));
    return startLine(table) + std::max(0, lines - 1);
}

MarkdownSyntaxTree::Position MarkdownSyntaxTree::tablePosition(
    int table, int contentLine, int contentColumn) const
{
    return mapped(table, { startLine(table) + contentLine, m_nodes[table].startColumn + contentColumn });
}

std::optional<MarkdownSyntaxTree::Fence> MarkdownSyntaxTree::fence(int index) const
{
    const Node &n = m_nodes[index];
    if (n.type != NodeType::CodeBlock)
        return std::nullopt;
    int length = 0;
    std::memcpy(&length, n.payload, kFenceBytes);
    if (length < 3)
        return std::nullopt;
    return Fence { (n.flags & TildeFence) ? '~' : '`', length };
}

const char *MarkdownSyntaxTree::literalOf(int index) const
{
    const Node &n = m_nodes[index];
    switch (n.type) {
    case NodeType::Text:
    case NodeType::Code:
    case NodeType::HtmlInline:
    case NodeType::HtmlBlock:
        return n.payload;
    case NodeType::CodeBlock:
        return n.payload + kFenceBytes;
    default:
        return nullptr;
    }
}

const char *MarkdownSyntaxTree::contentOf(int index) const
{
    const Node &n = m_nodes[index];
    const bool hasContent
        = n.type == NodeType::Paragraph || n.type == NodeType::Heading || n.type == NodeType::Table;
    return hasContent ? n.payload : nullptr;
}

const char *MarkdownSyntaxTree::urlOf(int index) const
{
    const Node &n = m_nodes[index];
    return n.type == NodeType::Link || n.type == NodeType::Image ? n.payload : nullptr;
}

QString MarkdownSyntaxTree::literal(int index) const
{
    return QString::fromUtf8(literalOf(index));
}

QByteArrayView MarkdownSyntaxTree::literalBytes(int index) const
{
    return QByteArrayView(literalOf(index));
}

QString MarkdownSyntaxTree::fenceInfo(int index) const
{
    if (m_nodes[index].type != NodeType::CodeBlock)
        return QString();
    const char *literal = literalOf(index);
    return QString::fromUtf8(literal + std::strlen(literal) + 1);
}

QString MarkdownSyntaxTree::url(int index) const
{
    return QString::fromUtf8(urlOf(index));
}

QByteArray MarkdownSyntaxTree::urlBytes(int index) const
{
    return QByteArray(urlOf(index));
}

bool MarkdownSyntaxTree::hasUrl(int index) const
{
    const char *url = urlOf(index);
    return url && *url;
}

int MarkdownSyntaxTree::headingLevel(int index) const
{
    return m_nodes[index].level;
}

bool MarkdownSyntaxTree::isOrderedList(int index) const
{
    return (m_nodes[index].flags & OrderedList) != 0;
}

bool MarkdownSyntaxTree::isHeaderRow(int index) const
{
    return (m_nodes[index].flags & HeaderRow) != 0;
}

} // namespace kelvo
