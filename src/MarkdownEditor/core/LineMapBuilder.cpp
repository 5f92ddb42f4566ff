#include "MarkdownEditor/core/LineMapBuilder.h"

#include "MarkdownEditor/core/BlockLine.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/ParseArena.h"

#include <QtCore/QHashFunctions>
#include <algorithm>
#include <cstring>

namespace kelvo::LineMapBuilder {

namespace {

using NodeType = MarkdownSyntaxTree::NodeType;
using Kind = LineMap::Kind;

// A closing fence: at least as long as the opening one, of its character,
// and nothing after it but blanks.
bool closesFence(QStringView line, const MarkdownSyntaxTree::Fence &fence)
{
    const QStringView trimmed = chars::trimmedBlanksAndTabs(line);
    qsizetype run = 0;
    while (run < trimmed.size() && trimmed[run] == QLatin1Char(fence.character))
        ++run;
    return run >= fence.length && run == trimmed.size();
}

// Reads the lines of a window of the text, from line `firstLine` on: the
// whole text, or the lines a change reached (so that a keystroke in a long
// text costs what its lines cost, not what the text's million lines do).
// Lines are counted from the start of the text; the map it makes holds the
// window's lines only.
class Builder
{
public:
    Builder(QStringView text, const MarkdownSyntaxTree &tree)
        : Builder(text, tree, 0, { 0, int(text.size()) },
            // Without paragraph separators the paragraphs are the
            // parser's lines, so the lines a node reports can be used as
            // they are.
            !text.contains(QChar(0x2029)))
    { }
    Builder(QStringView text, const MarkdownSyntaxTree &tree, int firstLine, TextRange window,
        bool linesAreSourceLines)
        : m_text(text)
        , m_tree(tree)
        , m_first(firstLine)
        , m_ranges(paragraphRanges(text.sliced(window.location, window.length)))
        , m_hasKind(m_ranges.size(), 0)
        , m_linesAreSourceLines(linesAreSourceLines)
    {
        if (window.location != 0) {
            for (TextRange &range : m_ranges)
                range.location += window.location;
        }
        // With room for lines that edits add, which update() puts in place
        // (growing would move every line).
        m_map.lines.reserve(m_ranges.size() + m_ranges.size() / 16 + 64);
        if (const std::size_t bytes = m_map.lines.capacity() * sizeof(LineMap::Line); isHugeAllocation(bytes))
            adviseHugePages(m_map.lines.data(), bytes);
        m_map.lines.resize(m_ranges.size(), LineMap::Line { {}, LineMap::Body {}, 0 });
    }

    // The lines of the window.
    int lineCount() const { return int(m_ranges.size()); }
    LineMap build();
    // The lines, links and tables of the top-level blocks whose nodes are
    // [firstNode, endNode), which stand on the window's lines.
    LineMap buildPart(int firstNode, int endNode);

private:
    void walkBlocks(int firstNode, int endNode);
    // Where a line of the text is kept, in the window's lines.
    std::size_t at(int line) const { return std::size_t(line - m_first); }
    // The text of a line: its paragraph without one final "\n".
    QStringView lineText(int line) const
    {
        const TextRange range = m_ranges[at(line)];
        QStringView text = m_text.sliced(range.location, range.length);
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text;
    }
    bool hasKind(int line) const { return m_hasKind[at(line)] != 0; }
    Kind &kindOf(int line) { return m_map.lines[at(line)].kind; }
    template<typename K>
    void assign(int line, K &&kind)
    {
        kindOf(line) = std::forward<K>(kind);
        m_hasKind[at(line)] = 1;
    }
    // The line that holds offset, or -1 where no line of the window does.
    int lineOf(int offset, int hint) const;

    struct Lines
    {
        int first = 0;
        int last = -1;
        TextRange range;
    };
    std::optional<Lines> nodeLines(int index) const;
    std::optional<int> startLine(int index) const;
    void fill(int index, const Kind &kind);
    void applyCodeBlock(int index);
    void applyListItem(int index, int depth);
    // A table's lines in the window: its rows from `firstRow` on (of those
    // the window holds).
    void applyTable(int index, int firstRow = -1);
    void packCell(int cell, TableCells::Packer &packer) const;
    void classifyLine(int line);

    QStringView m_text;
    const MarkdownSyntaxTree &m_tree;
    int m_first = 0; // the window's first line
    std::vector<TextRange> m_ranges; // of the window's lines
    std::vector<std::uint8_t> m_hasKind;
    mutable QByteArray m_cellBytes;
    mutable QString m_cellText;
    bool m_linesAreSourceLines = true;
    LineMap m_map;
};

int Builder::lineOf(int offset, int hint) const
{
    if (m_linesAreSourceLines && hint >= m_first && hint - m_first < lineCount()
        && m_ranges[at(hint)].contains(offset))
        return hint;
    const int found = lineIndexOf(m_ranges, offset);
    return found < 0 ? -1 : m_first + found;
}

std::optional<int> Builder::startLine(int index) const
{
    const auto span = m_tree.peekSpan(index);
    if (!span)
        return std::nullopt;
    const int line = lineOf(span->start, span->firstLine);
    return line < 0 ? std::nullopt : std::optional<int>(line);
}

std::optional<Builder::Lines> Builder::nodeLines(int index) const
{
    const auto span = m_tree.peekSpan(index);
    if (!span)
        return std::nullopt;
    const int first = lineOf(span->start, span->firstLine);
    const int last = lineOf(std::max(span->end - 1, span->start), span->lastLine);
    if (first < 0 || last < 0)
        return std::nullopt;
    return Lines { first, last, span->range() };
}

void Builder::fill(int index, const Kind &kind)
{
    const auto lines = nodeLines(index);
    if (!lines)
        return;
    for (int line = lines->first; line <= lines->last; ++line) {
        if (!hasKind(line))
            assign(line, kind);
    }
}

void Builder::applyCodeBlock(int index)
{
    const auto lines = nodeLines(index);
    if (!lines)
        return;
    TextRange blockRange = lines->range;
    // One value for all the block's lines.
    SharedValue<std::optional<QString>> language;
    if (QString info = m_tree.fenceInfo(index); !info.isEmpty())
        language = std::optional<QString>(std::move(info));

    int contentFirst = lines->first;
    int contentLast = lines->last;
    if (const auto fence = m_tree.fence(index)) {
        ++contentFirst;
        const bool closed = lines->last > lines->first && closesFence(lineText(lines->last), *fence);
        if (hasKind(lines->first)) {
            // A fence that opens a list item ("- ```") leaves the line to the
            // item, which keeps its marker and shows the fence as its text;
            // the block's box begins on the line below.
            if (lines->first == lines->last)
                return;
            const int below = m_ranges[at(lines->first) + 1].location;
            blockRange = { below, blockRange.end() - below };
        } else {
            assign(lines->first, LineMap::CodeFence { blockRange, language, true });
        }
        if (closed) {
            assign(lines->last, LineMap::CodeFence { blockRange, language, false });
            --contentLast;
        }
    }
    for (int line = contentFirst; line <= contentLast; ++line) {
        using P = LineMap::BlockLinePosition;
        const P position = contentFirst == contentLast ? P::Only
            : line == contentFirst                     ? P::First
            : line == contentLast                      ? P::Last
                                                       : P::Middle;
        assign(line, LineMap::CodeLine { blockRange, position, language });
    }
}

void Builder::applyListItem(int index, int depth)
{
    const auto found = startLine(index);
    if (!found || hasKind(*found))
        return;
    const int line = *found;
    const QStringView text = lineText(line);
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const int leading = int(i);
    const int parent = m_tree.node(index).parent;
    if (parent >= 0 && m_tree.node(parent).type == NodeType::List && m_tree.isOrderedList(parent)) {
        int number = 0;
        int digits = 0;
        while (i < text.size() && digits < 9 && text[i] >= u'0' && text[i] <= u'9') {
            number = number * 10 + (text[i].unicode() - u'0');
            ++digits;
            ++i;
        }
        if (digits == 0 || i + 1 >= text.size() || (text[i] != u'.' && text[i] != u')')
            || text[i + 1] != u' ')
            return;
        assign(line, LineMap::Ordered { depth, leading + digits + 2, number });
        return;
    }
    if (i + 1 >= text.size() || (text[i] != u'-' && text[i] != u'*' && text[i] != u'+')
        || text[i + 1] != u' ')
        return;
    assign(line, LineMap::Bullet { depth, leading + 2 });
}

void Builder::packCell(int cell, TableCells::Packer &packer) const
{
    // Gathered as UTF-8 and converted once, in buffers kept from cell to
    // cell: tables are read again on every rebuild of the map.
    QByteArray &bytes = m_cellBytes;
    bytes.resize(0);
    const int end = m_tree.node(cell).end;
    for (int i = cell + 1; i < end; ++i) {
        switch (m_tree.node(i).type) {
        case NodeType::Text:
        case NodeType::Code:
        case NodeType::HtmlInline:
            bytes += m_tree.literalBytes(i);
            break;
        case NodeType::SoftBreak:
        case NodeType::LineBreak:
            bytes += ' ';
            break;
        default:
            break;
        }
    }
    QString &text = m_cellText;
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; })) {
        text.resize(0);
        text += QLatin1StringView(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    packer.add(chars::trimmedBlanksAndTabs(text));
}

void Builder::applyTable(int index, int firstRow)
{
    std::optional<Lines> lines = nodeLines(index);
    TextRange groupRange;
    if (lines) {
        const int groupStart = m_ranges[at(lines->first)].location;
        groupRange = { groupStart, m_ranges[at(lines->last)].end() - groupStart };
    } else {
        // A table the window starts or ends in (an edit among its rows
        // parsed those again): its lines in the window, the table's own
        // lines as the text's (update() mends its other lines and its
        // rows).
        const auto span = m_tree.peekSpan(index);
        if (!span || !m_linesAreSourceLines)
            return;
        const int first = std::max(span->firstLine, m_first);
        const int last = std::min(span->lastLine, m_first + lineCount() - 1);
        if (first > last)
            return;
        const auto &starts = m_tree.sourceMap().lineStartUTF16();
        const auto lineStart = [&](int line) {
            return line < int(starts.size()) ? starts[std::size_t(line)] : int(m_text.size());
        };
        groupRange
            = { lineStart(span->firstLine), lineStart(span->lastLine + 1) - lineStart(span->firstLine) };
        lines = Lines { first, last, groupRange };
    }

    struct Recorded
    {
        int line;
        TableCells cells; // one value for the line and the table's row
        LineMap::TableRowKind kind;
    };
    std::vector<Recorded> recorded; // in line order, as the rows stand
    TableCells::Packer packer;
    const int end = m_tree.node(index).end;
    for (int row = firstRow >= 0 ? firstRow : index + 1; row < end; row = m_tree.node(row).end) {
        if (m_tree.node(row).type != NodeType::TableRow)
            continue;
        const auto found = startLine(row);
        if (!found) {
            // (The rows after the window are not read.)
            const auto span = m_tree.peekSpan(row);
            if (span && m_linesAreSourceLines && span->firstLine > lines->last)
                break;
            continue;
        }
        const int rowEnd = m_tree.node(row).end;
        for (int cell = row + 1; cell < rowEnd; cell = m_tree.node(cell).end) {
            if (m_tree.node(cell).type == NodeType::TableCell)
                packCell(cell, packer);
        }
        Q_ASSERT(recorded.empty() || recorded.back().line < *found);
        recorded.push_back({ *found, packer.take(),
            m_tree.isHeaderRow(row) ? LineMap::TableRowKind::Header : LineMap::TableRowKind::Body });
    }

    // With room for rows typed later: update() inserts them in place, and a
    // list that must grow for one row copies all of them.
    QList<TableLayout::Row> layoutRows;
    const auto rowCount = qsizetype(recorded.size());
    layoutRows.reserve(rowCount + rowCount / 8 + 1);
    auto next = recorded.cbegin();
    for (int line = lines->first; line <= lines->last; ++line) {
        while (next != recorded.cend() && next->line < line)
            ++next;
        const Recorded *found = next != recorded.cend() && next->line == line ? &*next : nullptr;
        if (!hasKind(line)) {
            if (found)
                assign(line, LineMap::TableRow { found->cells, found->kind, groupRange });
            else
                assign(line, LineMap::TableRow { {}, LineMap::TableRowKind::Separator, groupRange });
        }
        if (found) {
            layoutRows.append(
                { m_ranges[at(line)].location, found->cells, found->kind == LineMap::TableRowKind::Header });
        }
    }
    // Measured when the table is shown (TableInfo::measured).
    m_map.tables.emplace_back(groupRange, std::move(layoutRows));
}

// "^(\s+)- \[( |x|X)\] " at the start of the text: the length of the white
// space and whether the box is ticked.
std::optional<std::pair<int, bool>> nestedChecklist(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && chars::isPatternSpace(text[i]))
        ++i;
    if (i == 0 || i + 6 > text.size())
        return std::nullopt;
    const QChar box = text[i + 3];
    if (text[i] != u'-' || text[i + 1] != u' ' || text[i + 2] != u'[' || text[i + 4] != u']'
        || text[i + 5] != u' ' || (box != u' ' && box != u'x' && box != u'X'))
        return std::nullopt;
    return std::pair { int(i), box != u' ' };
}

void Builder::classifyLine(int line)
{
    const bool known = hasKind(line);
    Kind &kind = kindOf(line);
    if (known && !std::holds_alternative<LineMap::Bullet>(kind))
        return;
    const QStringView text = lineText(line);
    const auto parsed = BlockLine::parse(text);
    if (known) {
        const int depth = std::get<LineMap::Bullet>(kind).depth;
        if (parsed && parsed->checklist()) {
            kind = LineMap::Checklist { parsed->checklist()->isDone, depth, 0 };
        } else if (parsed && parsed->taskBlock()) {
            const auto *task = parsed->taskBlock();
            kind = LineMap::TaskBlock { task->title, task->id, task->isDone };
        } else if (text.contains(u"- [")) {
            if (const auto nested = nestedChecklist(text))
                kind = LineMap::Checklist { nested->second, depth, nested->first };
        }
        return;
    }
    if (!parsed)
        return;
    if (const auto *task = parsed->taskBlock())
        kind = LineMap::TaskBlock { task->title, task->id, task->isDone };
    else if (const auto *item = parsed->checklist())
        kind = LineMap::Checklist { item->isDone, 0, 0 };
    else if (const auto *drawing = parsed->drawing())
        kind = LineMap::Drawing { drawing->alt, drawing->path };
}

void Builder::walkBlocks(int firstNode, int endNode)
{
    // The block walk. Paragraphs and headings hold only inline nodes, which
    // no rule reads, so their subtrees are skipped; list depth is counted by
    // the lists still open at each node.
    std::vector<std::pair<int, int>> lists; // (end index, depth of its items)
    // A window may start at a row of a table (of a top-level one).
    if (firstNode < endNode && m_tree.node(firstNode).type == NodeType::TableRow) {
        const int table = m_tree.node(firstNode).parent;
        if (table > 0 && m_tree.node(table).type == NodeType::Table)
            applyTable(table, firstNode);
    }
    // A window may start at an item of a list (of a top-level one).
    if (firstNode < endNode) {
        std::vector<int> holders;
        for (int p = m_tree.node(firstNode).parent; p > 0; p = m_tree.node(p).parent) {
            if (m_tree.node(p).type == NodeType::List)
                holders.push_back(p);
        }
        for (auto p = holders.rbegin(); p != holders.rend(); ++p)
            lists.emplace_back(m_tree.node(*p).end, int(lists.size()));
    }
    for (int i = firstNode; i < endNode;) {
        while (!lists.empty() && i >= lists.back().first)
            lists.pop_back();
        const int depth = lists.empty() ? -1 : lists.back().second;
        const auto &node = m_tree.node(i);
        switch (node.type) {
        case NodeType::BlockQuote:
            fill(i, LineMap::Blockquote { 1 });
            break;
        case NodeType::CodeBlock:
            applyCodeBlock(i);
            break;
        case NodeType::HtmlBlock:
            fill(i, LineMap::HtmlBlock {});
            break;
        case NodeType::ThematicBreak:
            fill(i, LineMap::ThematicBreak {});
            break;
        case NodeType::Table:
            applyTable(i);
            break;
        case NodeType::Heading:
            fill(i, LineMap::Heading { m_tree.headingLevel(i) });
            break;
        case NodeType::Paragraph:
            break;
        case NodeType::Item:
            applyListItem(i, depth);
            ++i;
            continue;
        case NodeType::List:
            lists.emplace_back(node.end, depth + 1);
            ++i;
            continue;
        default:
            ++i;
            continue;
        }
        i = node.end;
    }
}

LineMap Builder::buildPart(int firstNode, int endNode)
{
    walkBlocks(firstNode, endNode);
    const std::size_t seed = QHashSeed::globalSeed();
    for (int line = m_first; line < m_first + lineCount(); ++line) {
        classifyLine(line);
        LineMap::Line &entry = m_map.lines[at(line)];
        entry.paragraphRange = m_ranges[at(line)];
        entry.contentHash
            = qHash(m_text.sliced(entry.paragraphRange.location, entry.paragraphRange.length), seed);
    }
    for (int link : m_tree.linkNodes()) {
        if (link < firstNode || link >= endNode)
            continue;
        if (const auto span = m_tree.peekSpan(link))
            m_map.linkRanges.push_back(span->range());
    }
    m_map.sourceLength = int(m_text.size());
    m_tree.dropPeekedSpans();
    return std::move(m_map);
}

LineMap Builder::build()
{
    m_map.linkRanges.reserve(m_tree.linkNodes().size());
    return buildPart(1, m_tree.nodeCount());
}

} // namespace

std::vector<TextRange> paragraphRanges(QStringView text)
{
    std::vector<TextRange> ranges;
    const qsizetype n = text.size();
    ranges.reserve(std::size_t(n / 40) + 1);
    const char16_t *p = text.utf16();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c > u'\r' && c != 0x2029)
            continue;
        if (c == u'\n' || c == 0x2029 || c == u'\r') {
            if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            ranges.push_back({ int(start), int(i + 1 - start) });
            start = i + 1;
        }
    }
    if (start < n)
        ranges.push_back({ int(start), int(n - start) });
    return ranges;
}

TextRange paragraphRangeAt(QStringView text, int location)
{
    const auto isTerminator = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2029); };
    const int length = int(text.size());
    location = std::clamp(location, 0, length);
    int start = location;
    while (start > 0) {
        const QChar before = text[start - 1];
        // Between the CR and the LF of a CRLF, the paragraph is the one the pair ends.
        const bool insideCrlf = before == u'\r' && start < length && text[start] == u'\n';
        if (isTerminator(before) && !insideCrlf)
            break;
        --start;
    }
    int end = location;
    while (end < length && !isTerminator(text[end]))
        ++end;
    if (end < length)
        end += (text[end] == u'\r' && end + 1 < length && text[end + 1] == u'\n') ? 2 : 1;
    return { start, end - start };
}

LineMap build(QStringView text, const MarkdownSyntaxTree &tree)
{
    return Builder(text, tree).build();
}

namespace {

struct TopBlock
{
    int index = 0; // the node
    MarkdownSyntaxTree::NodeType type = MarkdownSyntaxTree::NodeType::Other;
    int firstLine = 0; // as the parser gives them, 1-based
    int lastLine = 0;
};

std::vector<TopBlock> topBlocks(const MarkdownSyntaxTree &tree)
{
    std::vector<TopBlock> blocks;
    blocks.reserve(tree.topBlockLines().size());
    for (const MarkdownSyntaxTree::BlockLines &lines : tree.topBlockLines())
        blocks.push_back({ lines.index, tree.node(lines.index).type, lines.firstLine, lines.lastLine });
    return blocks;
}

TextRange shifted(TextRange range, int by)
{
    return { range.location + by, range.length };
}

LineMap::Kind shifted(LineMap::Kind kind, int by)
{
    if (auto *fence = std::get_if<LineMap::CodeFence>(&kind))
        fence->blockRange = shifted(fence->blockRange, by);
    else if (auto *code = std::get_if<LineMap::CodeLine>(&kind))
        code->blockRange = shifted(code->blockRange, by);
    else if (auto *row = std::get_if<LineMap::TableRow>(&kind))
        row->groupRange = shifted(row->groupRange, by);
    return kind;
}

} // namespace

std::optional<LineMap> rebuild(const LineMap &previous, const MarkdownSyntaxTree &previousTree,
    QStringView text, const MarkdownSyntaxTree &tree)
{
    const QByteArrayView before(previousTree.sourceMap().bytes());
    const QByteArrayView after(tree.sourceMap().bytes());
    // A link reference definition changes links in any block, and paragraph
    // separators make lines that are not the parser's.
    if (previous.sourceLength != previousTree.sourceMap().utf16Length() || previousTree.mayReachAcrossBlocks()
        || tree.mayReachAcrossBlocks())
        return std::nullopt;

    // The bytes the change left alone at both ends, and the lines it touched
    // (0-based): from the line of its first byte to the line of the first
    // byte after it.
    const auto [head, tail] = SourceMap::unchangedEnds(before, after);
    const int firstChanged = previousTree.sourceMap().lineOfByte(int(head));
    const int lastChangedBefore = previousTree.sourceMap().lineOfByte(int(before.size() - tail));
    const int lastChangedAfter = tree.sourceMap().lineOfByte(int(after.size() - tail));
    const int lineShift = lastChangedAfter - lastChangedBefore;

    // A top-level block is read from its own lines and the line after it
    // (which may continue it or end it): one that stands on the same lines
    // with a line the change left alone after it, and at least that far
    // from the change, is read as it was. A block the parser gives no lines,
    // or lines it shares with its neighbour (a setext heading reports the
    // line after its underline, a table the paragraph it grew out of), is
    // not kept, nor the block beside it.
    const std::vector<TopBlock> old = topBlocks(previousTree);
    const std::vector<TopBlock> now = topBlocks(tree);
    const auto sameKind
        = [](const TopBlock &a, const TopBlock &b) { return a.type == b.type && a.firstLine >= 1; };
    std::size_t kept = 0;
    while (kept < old.size() && kept < now.size() && sameKind(old[kept], now[kept])
        && old[kept].firstLine == now[kept].firstLine && old[kept].lastLine == now[kept].lastLine
        && old[kept].lastLine - 1 <= firstChanged - 2)
        ++kept;
    std::size_t keptAtEnd = 0;
    while (keptAtEnd < old.size() - kept && keptAtEnd < now.size() - kept) {
        const TopBlock &a = old[old.size() - 1 - keptAtEnd];
        const TopBlock &b = now[now.size() - 1 - keptAtEnd];
        if (!sameKind(a, b) || b.firstLine != a.firstLine + lineShift || b.lastLine != a.lastLine + lineShift
            || a.firstLine - 1 < lastChangedBefore + 2)
            break;
        ++keptAtEnd;
    }
    const auto apart = [](const std::vector<TopBlock> &blocks, std::size_t first) {
        return first == 0 || first >= blocks.size()
            || (blocks[first].firstLine >= 1 && blocks[first - 1].firstLine >= 1
                && blocks[first - 1].lastLine < blocks[first].firstLine);
    };
    while (kept > 0 && !(apart(old, kept) && apart(now, kept)))
        --kept;
    while (keptAtEnd > 0 && !(apart(old, old.size() - keptAtEnd) && apart(now, now.size() - keptAtEnd)))
        --keptAtEnd;
    if (kept == 0 && keptAtEnd == 0)
        return std::nullopt;

    // Lines [0, headLines) are kept as they were; the old lines from
    // oldTailLine on are kept as the lines from newTailLine on.
    const int oldLineCount = int(previous.lines.size());
    const int headLines = kept == 0 ? 0 : old[kept - 1].lastLine;
    const int oldTailLine = keptAtEnd == 0 ? oldLineCount : old[old.size() - keptAtEnd].firstLine - 1;
    const int newTailLine = oldTailLine + lineShift;
    if (headLines > oldTailLine || oldTailLine > oldLineCount || newTailLine < headLines
        || headLines > firstChanged)
        return std::nullopt;
    const int headEnd = headLines == 0 ? 0 : previous.lines[std::size_t(headLines) - 1].paragraphRange.end();
    const int oldTailStart = oldTailLine < oldLineCount
        ? previous.lines[std::size_t(oldTailLine)].paragraphRange.location
        : previous.sourceLength;
    const int shift = int(text.size()) - previous.sourceLength;
    const int newTailStart = oldTailStart + shift;
    if (headEnd > newTailStart || newTailStart > text.size())
        return std::nullopt;
    // Only the lines between the kept blocks are read; the text has no
    // paragraph separators (see above), so its lines are the parser's.
    Builder builder(text, tree, headLines, { headEnd, newTailStart - headEnd }, true);
    if (headLines + builder.lineCount() != newTailLine)
        return std::nullopt;

    const int firstNode = kept < now.size() ? now[kept].index : tree.nodeCount();
    const int endNode = keptAtEnd == 0 ? tree.nodeCount() : now[now.size() - keptAtEnd].index;
    LineMap map = builder.buildPart(firstNode, endNode);

    std::vector<LineMap::Line> lines;
    lines.reserve(std::size_t(newTailLine) + std::size_t(oldLineCount - oldTailLine));
    if (isHugeAllocation(lines.capacity() * sizeof(LineMap::Line)))
        adviseHugePages(lines.data(), lines.capacity() * sizeof(LineMap::Line));
    lines.insert(lines.end(), previous.lines.begin(), previous.lines.begin() + headLines);
    lines.insert(
        lines.end(), std::make_move_iterator(map.lines.begin()), std::make_move_iterator(map.lines.end()));
    for (int line = oldTailLine; line < oldLineCount; ++line) {
        const LineMap::Line &was = previous.lines[std::size_t(line)];
        lines.push_back({ shifted(was.paragraphRange, shift), shifted(was.kind, shift), was.contentHash });
    }
    map.lines = std::move(lines);

    std::vector<TextRange> links;
    links.reserve(previous.linkRanges.size() + map.linkRanges.size());
    for (const TextRange link : previous.linkRanges) {
        if (link.location < headEnd)
            links.push_back(link);
    }
    links.insert(links.end(), map.linkRanges.begin(), map.linkRanges.end());
    for (const TextRange link : previous.linkRanges) {
        if (link.location >= oldTailStart)
            links.push_back(shifted(link, shift));
    }
    map.linkRanges = std::move(links);

    std::vector<TableInfo> tables;
    tables.reserve(previous.tables.size() + map.tables.size());
    for (const TableInfo &table : previous.tables) {
        if (table.groupRange.location < headEnd)
            tables.push_back(table);
    }
    tables.insert(tables.end(), map.tables.begin(), map.tables.end());
    for (const TableInfo &table : previous.tables) {
        if (table.groupRange.location < oldTailStart)
            continue;
        TableInfo moved = table;
        moved.groupRange = shifted(table.groupRange, shift);
        for (TableLayout::Row &row : moved.rows)
            row.location += shift;
        tables.push_back(std::move(moved));
    }
    map.tables = std::move(tables);
    return map;
}

} // namespace kelvo::LineMapBuilder

namespace kelvo::LineMapBuilder {

namespace {

// The range of a table's lines, which every line of it carries (its lines
// read again already).
TextRange groupOf(LineMap &map, const MarkdownSyntaxTree::Span &span)
{
    const int start = map.lines[std::size_t(span.firstLine)].paragraphRange.location;
    const TextRange group { start, map.lines[std::size_t(span.lastLine)].paragraphRange.end() - start };
    for (int line = span.firstLine; line <= span.lastLine; ++line) {
        if (auto *row = std::get_if<LineMap::TableRow>(&map.lines[std::size_t(line)].kind))
            row->groupRange = group;
    }
    return group;
}

bool overlaps(TextRange a, int from, int to)
{
    return a.location < to && a.end() > from;
}

void shiftInPlace(LineMap::Line &line, int by)
{
    line.paragraphRange.location += by;
    if (auto *fence = std::get_if<LineMap::CodeFence>(&line.kind))
        fence->blockRange.location += by;
    else if (auto *code = std::get_if<LineMap::CodeLine>(&line.kind))
        code->blockRange.location += by;
    else if (auto *row = std::get_if<LineMap::TableRow>(&line.kind))
        row->groupRange.location += by;
}

} // namespace

std::optional<Update> update(
    LineMap &map, QStringView text, const MarkdownSyntaxTree &tree, const MarkdownSyntaxTree::Change &change)
{
    if (tree.hasParagraphSeparators())
        return std::nullopt;
    const SourceMap &source = tree.sourceMap();
    const int oldLineCount = int(map.lines.size());
    const int length = int(text.size());
    const int shift = length - map.sourceLength;
    if (source.utf16Length() != length || change.fromLine < 0 || change.fromLine > change.oldToLine
        || change.fromLine > oldLineCount || change.newToLine > source.lineCount())
        return std::nullopt;
    // The map has no line after a final line break, where the source map
    // has an empty one.
    const int oldToLine = std::min(change.oldToLine, oldLineCount);
    const bool toEnd = oldToLine == oldLineCount;
    const auto &starts = source.lineStartUTF16();
    const int windowStart = change.fromLine < source.lineCount() ? starts[std::size_t(change.fromLine)] : length;
    const int windowEnd = change.newToLine < source.lineCount() ? starts[std::size_t(change.newToLine)] : length;
    const int headEnd = change.fromLine == 0 ? 0 : map.lines[std::size_t(change.fromLine) - 1].paragraphRange.end();
    const int oldTailStart
        = toEnd ? map.sourceLength : map.lines[std::size_t(oldToLine)].paragraphRange.location;
    if (headEnd != windowStart || windowEnd < windowStart || (toEnd ? windowEnd != length : oldTailStart + shift != windowEnd))
        return std::nullopt;

    // The lines of the blocks parsed again are read again; the text has no
    // paragraph separators (the tree says so), so its lines are the
    // parser's.
    Builder builder(text, tree, change.fromLine, { windowStart, windowEnd - windowStart }, true);
    const int newCount = builder.lineCount();
    if (!toEnd && change.fromLine + newCount != change.newToLine)
        return std::nullopt;
    // A table the window starts or ends in (among its rows) is mended
    // below: its lines must lie in the map.
    const auto tableAround = [&tree](int node) {
        if (node <= 0 || node >= tree.nodeCount() || tree.node(node).type != NodeType::TableRow)
            return -1;
        const int table = tree.node(node).parent;
        return table > 0 && tree.node(table).type == NodeType::Table ? table : -1;
    };
    const int tableFirst = tableAround(change.firstNode);
    const int tableLast = tableAround(change.endNode);
    const int newLineCount = oldLineCount - (oldToLine - change.fromLine) + newCount;
    for (const int table : { tableFirst, tableLast }) {
        const auto span = table >= 0 ? tree.span(table) : std::nullopt;
        if (table >= 0 && (!span || span->lastLine >= newLineCount))
            return std::nullopt;
    }
    LineMap part = builder.buildPart(change.firstNode, change.endNode);

    Update result;
    result.firstLine = change.fromLine;
    result.lineCount = newCount;
    result.start = windowStart;
    result.oldEnd = oldTailStart;
    result.newEnd = windowEnd;
    auto first = map.lines.begin() + change.fromLine;
    result.replaced.assign(std::make_move_iterator(first), std::make_move_iterator(first + (oldToLine - change.fromLine)));
    const int common = std::min(oldToLine - change.fromLine, newCount);
    std::move(part.lines.begin(), part.lines.begin() + common, first);
    if (newCount > common) {
        if (map.lines.size() + std::size_t(newCount - common) > map.lines.capacity()) {
            map.lines.reserve(map.lines.size() + map.lines.size() / 8 + std::size_t(newCount));
            first = map.lines.begin() + change.fromLine;
        }
        map.lines.insert(first + common, std::make_move_iterator(part.lines.begin() + common),
            std::make_move_iterator(part.lines.end()));
    } else {
        map.lines.erase(first + common, first + (oldToLine - change.fromLine));
    }
    if (shift != 0) {
        for (auto line = map.lines.begin() + change.fromLine + newCount; line != map.lines.end(); ++line)
            shiftInPlace(*line, shift);
    }

    // The links are in text order: those of the window give way to the new
    // ones, those after it move (found by bisection, so that a unit parsed
    // again costs its own links, not the text's).
    std::vector<TextRange> &links = map.linkRanges;
    const auto linkAt = [&links](int location) {
        return std::partition_point(
            links.begin(), links.end(), [location](const TextRange &link) { return link.location < location; });
    };
    const qsizetype linksFrom = linkAt(headEnd) - links.begin();
    const qsizetype linksTo = linkAt(oldTailStart) - links.begin();
    const auto newLinks = qsizetype(part.linkRanges.size());
    if (linksTo - linksFrom > newLinks)
        links.erase(links.begin() + linksFrom + newLinks, links.begin() + linksTo);
    else
        links.insert(links.begin() + linksTo, part.linkRanges.begin() + (linksTo - linksFrom), part.linkRanges.end());
    std::copy(part.linkRanges.begin(), part.linkRanges.begin() + std::min(linksTo - linksFrom, newLinks),
        links.begin() + linksFrom);
    if (shift != 0) {
        for (auto link = links.begin() + linksFrom + newLinks; link != links.end(); ++link)
            link->location += shift;
    }

    // A table the window starts or ends in (among its rows) keeps its rows
    // outside the window (those after it moved), the window's rows between
    // them, and all its lines carry its range as it now stands.
    struct Mended
    {
        TextRange group;
        QList<TableLayout::Row> rows;
    };
    std::vector<Mended> mended;
    for (const int table : { tableFirst, tableLast != tableFirst ? tableLast : -1 }) {
        if (table < 0)
            continue;
        Mended &m = mended.emplace_back();
        m.group = groupOf(map, *tree.span(table));
        // Its rows before the window and after it, as the text was, with
        // the window's rows between them.
        const int oldFrom = std::min(m.group.location, headEnd);
        const int oldTo = m.group.end() - shift;
        QList<TableLayout::Row> windowRows;
        for (TableInfo &info : part.tables) {
            if (overlaps(info.groupRange, m.group.location, m.group.end()))
                windowRows.append(std::move(info.rows));
        }
        const auto isOld = [&](const TableInfo &info) { return overlaps(info.groupRange, oldFrom, oldTo); };
        const auto old = std::find_if(map.tables.begin(), map.tables.end(), isOld);
        const bool one = old != map.tables.end() && std::none_of(old + 1, map.tables.end(), isOld)
            && (old->rows.isEmpty()
                || (old->rows.front().location >= oldFrom && old->rows.back().location < oldTo));
        if (one) {
            // (One table held them all: its rows stay in place, those of the
            // window give way and those after it move, so that a key in a
            // long table costs the rows after it, not a copy of the table.)
            m.rows = std::move(old->rows);
            const auto rowAt = [&m](int location) {
                return std::partition_point(m.rows.begin(), m.rows.end(),
                           [location](const TableLayout::Row &row) { return row.location < location; })
                    - m.rows.begin();
            };
            const qsizetype windowFrom = rowAt(headEnd);
            const qsizetype windowTo = rowAt(oldTailStart);
            for (qsizetype i = windowTo; i < m.rows.size(); ++i)
                m.rows[i].location += shift;
            const qsizetype common = std::min(windowTo - windowFrom, windowRows.size());
            std::move(windowRows.begin(), windowRows.begin() + common, m.rows.begin() + windowFrom);
            if (windowRows.size() > common) {
                m.rows.insert(windowFrom + common, windowRows.size() - common, TableLayout::Row {});
                std::move(
                    windowRows.begin() + common, windowRows.end(), m.rows.begin() + windowFrom + common);
            } else {
                m.rows.remove(windowFrom + common, windowTo - windowFrom - common);
            }
            continue;
        }
        QList<TableLayout::Row> after;
        for (TableInfo &info : map.tables) {
            if (!isOld(info))
                continue;
            for (TableLayout::Row &row : info.rows) {
                if (row.location >= oldFrom && row.location < headEnd) {
                    m.rows.append(std::move(row));
                } else if (row.location >= oldTailStart && row.location < oldTo) {
                    row.location += shift;
                    after.append(std::move(row));
                }
            }
        }
        m.rows.append(std::move(windowRows));
        m.rows.append(std::move(after));
    }
    std::erase_if(part.tables, [&mended](const TableInfo &info) {
        return std::any_of(mended.begin(), mended.end(),
            [&info](const Mended &m) { return overlaps(info.groupRange, m.group.location, m.group.end()); });
    });

    // Tables are in text order: those of the window give way to the new
    // ones, those after it move.
    const auto tableAt = [&](int location) {
        return std::partition_point(map.tables.begin(), map.tables.end(),
            [location](const TableInfo &table) { return table.groupRange.location < location; });
    };
    auto tablesEnd = map.tables.erase(tableAt(headEnd), tableAt(oldTailStart));
    tablesEnd = map.tables.insert(
        tablesEnd, std::make_move_iterator(part.tables.begin()), std::make_move_iterator(part.tables.end()));
    if (shift != 0) {
        for (auto table = tablesEnd + qsizetype(part.tables.size()); table != map.tables.end(); ++table) {
            table->groupRange.location += shift;
            for (TableLayout::Row &row : table->rows)
                row.location += shift;
        }
    }
    // The tables mended above in place of what stood where they stand.
    for (Mended &m : mended) {
        const auto from = std::partition_point(map.tables.begin(), map.tables.end(),
            [&m](const TableInfo &info) { return info.groupRange.end() <= m.group.location; });
        auto to = from;
        while (to != map.tables.end() && to->groupRange.location < m.group.end())
            ++to;
        map.tables.insert(map.tables.erase(from, to), TableInfo(m.group, std::move(m.rows)));
    }
    map.sourceLength = length;
    return result;
}

} // namespace kelvo::LineMapBuilder

namespace kelvo::LineMapBuilder {

TextRange follow(LineMap &map, QStringView text, int head, int tail)
{
    const int length = int(text.size());
    const int oldLength = map.sourceLength;
    head = std::clamp(head, 0, std::min(length, oldLength));
    tail = std::clamp(tail, 0, std::min(length, oldLength) - head);
    const int shift = length - oldLength;
    const int oldTo = oldLength - tail;
    // An offset of the old text in the new one; a range's end past the edit
    // keeps what was put in.
    const auto moved = [&](int offset, bool isEnd) {
        if (offset < head || (offset == head && !isEnd))
            return offset;
        if (offset >= oldTo)
            return offset + shift;
        return isEnd ? oldTo + shift : head;
    };
    const auto movedRange = [&](TextRange range) {
        const int start = moved(range.location, false);
        return TextRange { start, std::max(0, moved(range.end(), true) - start) };
    };
    const auto movedKind = [&](LineMap::Kind &kind) {
        if (auto *fence = std::get_if<LineMap::CodeFence>(&kind))
            fence->blockRange = movedRange(fence->blockRange);
        else if (auto *code = std::get_if<LineMap::CodeLine>(&kind))
            code->blockRange = movedRange(code->blockRange);
        else if (auto *row = std::get_if<LineMap::TableRow>(&kind))
            row->groupRange = movedRange(row->groupRange);
    };

    // The old lines [first, last) the edit touched: from the one it starts
    // in to the one its end stands in (whose start it may have moved).
    const int lineCount = int(map.lines.size());
    const auto lineAt = [&](int offset) {
        return int(std::partition_point(map.lines.begin(), map.lines.end(),
                       [offset](const LineMap::Line &line) { return line.paragraphRange.end() <= offset; })
            - map.lines.begin());
    };
    int first = lineAt(head);
    // Appended to a last line without a line break: that line.
    if (first == lineCount && first > 0 && head == oldLength) {
        const QChar last = oldLength > 0 && head - 1 < length ? text[head - 1] : QChar();
        if (last != u'\n' && last != u'\r' && last != QChar(0x2029))
            --first;
    }
    const int last = std::max(first, std::min(lineCount, lineAt(oldTo) + 1));
    const int start = first < lineCount ? map.lines[std::size_t(first)].paragraphRange.location
                                        : (lineCount > 0 ? map.lines.back().paragraphRange.end() : 0);
    const int oldEnd = last > first ? map.lines[std::size_t(last) - 1].paragraphRange.end() : start;
    const int end = std::clamp(oldEnd + shift, start, length);

    // The new lines over [start, end), each of the kind of the old line in
    // its place.
    const std::size_t seed = QHashSeed::globalSeed();
    std::vector<LineMap::Line> lines;
    for (int at = start; at < end;) {
        TextRange range = paragraphRangeAt(text, at);
        range = { at, std::min(range.end(), end) - at };
        if (range.isEmpty())
            break;
        const int index = first + int(lines.size());
        const std::size_t hash = qHash(text.sliced(range.location, range.length), seed);
        LineMap::Kind kind = LineMap::Body {};
        if (index < last) {
            // A task or a drawing is known by what its line holds: the card
            // stays only on a line that still holds it.
            const LineMap::Line &was = map.lines[std::size_t(index)];
            if (hash == was.contentHash
                || !(std::holds_alternative<LineMap::TaskBlock>(was.kind)
                    || std::holds_alternative<LineMap::Drawing>(was.kind)))
                kind = was.kind;
        } else if (last > first) {
            const LineMap::Kind &above = map.lines[std::size_t(last) - 1].kind;
            if (std::holds_alternative<LineMap::Blockquote>(above)
                || std::holds_alternative<LineMap::CodeLine>(above))
                kind = above;
        }
        movedKind(kind);
        lines.push_back({ range, std::move(kind), hash });
        at = range.end();
    }
    // Blocks above that hold the edit grow with it.
    for (int line = first - 1; line >= 0; --line) {
        LineMap::Kind &kind = map.lines[std::size_t(line)].kind;
        const TextRange *block = nullptr;
        if (const auto *fence = std::get_if<LineMap::CodeFence>(&kind))
            block = &fence->blockRange;
        else if (const auto *code = std::get_if<LineMap::CodeLine>(&kind))
            block = &code->blockRange;
        else if (const auto *row = std::get_if<LineMap::TableRow>(&kind))
            block = &row->groupRange;
        if (!block || block->end() < head)
            break;
        movedKind(kind);
    }
    // The lines read again take the old ones' places; only a change in
    // their count moves the lines after them (in a long text a key that
    // moved them all took 10 ms).
    const auto common = std::min(lines.size(), std::size_t(last - first));
    std::move(lines.begin(), lines.begin() + qsizetype(common), map.lines.begin() + first);
    if (lines.size() > common) {
        map.lines.insert(map.lines.begin() + first + qsizetype(common),
            std::make_move_iterator(lines.begin() + qsizetype(common)), std::make_move_iterator(lines.end()));
    } else {
        map.lines.erase(map.lines.begin() + first + qsizetype(common), map.lines.begin() + last);
    }
    for (auto line = map.lines.begin() + first + qsizetype(lines.size()); line != map.lines.end(); ++line) {
        line->paragraphRange.location += shift;
        movedKind(line->kind);
    }

    // Links that meet the lines read again go; tables keep the rows whose
    // lines are not among them.
    std::erase_if(
        map.linkRanges, [&](TextRange link) { return link.location < oldEnd && link.end() > start; });
    for (TextRange &link : map.linkRanges)
        link = movedRange(link);
    for (TableInfo &table : map.tables) {
        // (One that ends before the edit stays as it is, rows and all.)
        if (table.groupRange.end() < head)
            continue;
        table.groupRange = movedRange(table.groupRange);
        table.rows.removeIf(
            [&](const TableLayout::Row &row) { return row.location > start && row.location < oldEnd; });
        for (TableLayout::Row &row : table.rows)
            row.location = moved(row.location, false);
    }
    std::erase_if(map.tables, [](const TableInfo &table) { return table.groupRange.isEmpty(); });
    map.sourceLength = length;
    return { start, end - start };
}

} // namespace kelvo::LineMapBuilder
