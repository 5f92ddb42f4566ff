#include "MarkdownEditor/core/NodePlacement.h"

#include <algorithm>
#include <cstring>

namespace kelvo {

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

NodePlacement::NodePlacement(const MarkdownSyntaxTree &tree)
    : m_tree(tree)
{ }

std::optional<NodePlacement::Bytes> NodePlacement::bytesOf(int index) const
{
    auto bytes = computeBytes(index);
    if (bytes && !insideUnit(index, bytes->start, bytes->end))
        bytes.reset();
    return bytes;
}

bool NodePlacement::readsInPlace(const char *content, int firstLine, int lastLine, int firstColumn) const
{
    // As makeLeafRows() finds it: at the start of its lines, every text
    // line is its source line as it stands (but for blanks at its end); or
    // one text line on one source line that ends with it.
    lastLine = std::min(lastLine, m_tree.m_map.lineCount());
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
            return rest.isEmpty() && firstLine == lastLine && matches(m_tree.lineBytes(line), piece, false);
        if (!matches(m_tree.lineBytes(line), piece, true))
            return false;
    }
    return line == lastLine + 1;
}

bool NodePlacement::bytesAt(int offset, const char *text, int length) const
{
    const QByteArray &bytes = m_tree.m_map.bytes();
    return offset >= 0 && offset + length <= bytes.size()
        && (length <= 0 || std::memcmp(bytes.constData() + offset, text, std::size_t(length)) == 0);
}

std::optional<NodePlacement::Bytes> NodePlacement::computeBytes(int index) const
{
    const Node &n = m_tree.m_nodes[index];
    const int leaf = m_tree.leaf(index); // of an inline node
    // The source is read only within the lines of the node's unit: a node's
    // range never depends on what stands in another unit (those around an
    // edit keep the ranges they had).
    const auto window = unitBytes(index);
    if (!window)
        return std::nullopt;
    const auto reads = [this, window](int offset, const char *text, int length) {
        return offset >= window->first && offset + length <= window->second && bytesAt(offset, text, length);
    };
    Position start { m_tree.startLine(index), n.startColumn };
    Position end { m_tree.endLine(index), n.endColumn };

    // The paragraph a table grew out of, and its inline nodes, are placed
    // through the table's lines; their lines and columns count from zero,
    // and a position of all zeros is none.
    int introTable = -1;
    if (n.type == NodeType::Paragraph && start.line <= 0)
        introTable = tableAfterIntro(index);
    else if (leaf >= 0 && m_tree.startLine(leaf) <= 0)
        introTable = tableAfterIntro(leaf);
    const auto unplacedInIntro = [](const Node &node) {
        return node.startLine == 0 && node.startColumn == 0 && node.endLine == 0 && node.endColumn == 0;
    };
    bool unplaced = start.line <= 0 || end.line <= 0;
    if (introTable >= 0) {
        const bool autolinkText = n.type == NodeType::Text && n.parent >= 0
            && m_tree.m_nodes[n.parent].type == NodeType::Link && index == n.parent + 1
            && unplacedInIntro(m_tree.m_nodes[n.parent]);
        unplaced = n.type == NodeType::SoftBreak || n.type == NodeType::LineBreak
            || (n.type == NodeType::Link && unplacedInIntro(n)) || autolinkText;
    }
    if (unplaced) {
        if (n.type == NodeType::Link)
            return findAutolink(index);
        // The text of an autolink found in the source shares its range.
        if (n.type == NodeType::Text && n.parent >= 0 && m_tree.m_nodes[n.parent].type == NodeType::Link
            && index == n.parent + 1) {
            if (const auto link = m_tree.byteRange(n.parent))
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
        for (int c = index + 1; c < n.end; c = m_tree.m_nodes[c].end) {
            const int childLine = m_tree.startLine(c) + lineBase;
            if (childLine > 0) {
                start.line = std::min(start.line, childLine);
                break;
            }
        }
    }
    if (introTable >= 0) {
        if (n.type == NodeType::Paragraph) {
            const int lines = tableHeaderLine(introTable) - m_tree.startLine(introTable);
            if (lines < 1)
                return std::nullopt;
            const LeafRows *rows = leafRows(introTable);
            const int last
                = rows ? rows->lines[std::size_t(lines - 1)] : m_tree.startLine(introTable) + lines - 1;
            start = tablePosition(introTable, 0, 0);
            end = { last, int(m_tree.lineBytes(last).size()) };
        } else {
            start = tablePosition(introTable, start.line - 1, start.column - 1);
            end = tablePosition(introTable, end.line - 1, end.column - 1);
        }
    } else if (const int table = headerTableOf(index); table >= 0) {
        // Columns of the header row count through the table's lines.
        const QByteArrayView content(m_tree.contentOf(table));
        const int firstColumn = m_tree.m_nodes[table].startColumn;
        const auto place = [&](Position position) {
            if (position.line != m_tree.startLine(table))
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
            ? tablePosition(table, tableHeaderLine(table) - m_tree.startLine(table), 0)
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
        end = { lines->second, int(m_tree.lineBytes(lines->second).size()) };
    } else if (leaf >= 0) {
        start = mapped(leaf, start);
        end = mapped(leaf, end);
    }

    const auto startByte = m_tree.m_map.byteOffset(start.line, start.column);
    const auto lastByte = m_tree.m_map.byteOffset(end.line, end.column);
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
        const QByteArray &bytes = m_tree.m_map.bytes();
        // Within its paragraph: the search never runs through the rest of the text.
        int limit = window->second;
        if (leaf >= 0) {
            const int line = std::min(m_tree.endLine(leaf), m_tree.m_map.lineCount());
            if (line >= 1 && line < m_tree.m_map.lineCount())
                limit = std::min(limit, m_tree.m_map.lineStartUTF8()[std::size_t(line)]);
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
        const auto startsWithWww = [this](int node) { return m_tree.literalOf(node).startsWith("www."); };
        const bool isWwwLink = n.type == NodeType::Link
            ? (index + 1 < n.end && m_tree.m_nodes[index + 1].type == NodeType::Text
                && startsWithWww(index + 1))
            : (n.parent >= 0 && m_tree.m_nodes[n.parent].type == NodeType::Link && startsWithWww(index));
        if (isWwwLink && !reads(s, "www.", 4) && reads(s + 1, "www.", 4))
            ++s;
        // An angle-bracket autolink: the parser counts its columns from the
        // start of its paragraph's text (not from the start of its line, nor
        // from the column the paragraph starts in), so its place is read from
        // its text, which the parser places right, with the brackets just
        // around it. The text of a link in brackets follows a "[" instead.
        if (n.type == NodeType::Link && !isWwwLink) {
            const auto text = index + 1 < n.end && m_tree.m_nodes[index + 1].type == NodeType::Text
                ? m_tree.byteRange(index + 1)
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
            const QByteArrayView text = m_tree.literalOf(index);
            const int length = int(text.size());
            if (length > 0 && e != s + length && reads(s, text.data(), length))
                e = s + length;
        }
    }

    if (s < 0 || e < s || e > m_tree.m_map.bytes().size())
        return std::nullopt;
    if (!markupChecksOut(index, s, e))
        return std::nullopt;
    return Bytes { s, e, start.line - 1, end.line - 1 };
}

std::optional<std::pair<int, int>> NodePlacement::unitBytes(int index) const
{
    // A unit itself lies in the lines of what holds it: a top-level block in
    // the text, an item in its list.
    const Node &node = m_tree.m_nodes[index];
    const int holder = m_tree.unit(index);
    int unit = holder == index ? (node.parent > 0 ? node.parent : -1) : holder;
    // A row of a top-level table is one line, and what it holds lies on
    // that line: a node the parser places past it (it did place a code span
    // of a row over the rows below) gets no range. (A row lies in its
    // table.)
    if (unit > 0 && unit == holder && m_tree.m_nodes[unit].type == NodeType::Table) {
        int row = index;
        while (m_tree.m_nodes[row].parent != unit)
            row = m_tree.m_nodes[row].parent;
        if (row != index)
            unit = row;
    }
    if (unit < 0)
        return std::pair { 0, int(m_tree.m_map.bytes().size()) };
    const auto lines = m_tree.span(unit);
    if (!lines)
        return std::nullopt;
    const auto &starts = m_tree.m_map.lineStartUTF8();
    const int first = starts[std::size_t(lines->firstLine)];
    const int last = lines->lastLine + 1 < m_tree.m_map.lineCount() ? starts[std::size_t(lines->lastLine) + 1]
                                                                    : int(m_tree.m_map.bytes().size());
    return std::pair { first, last };
}

// Every node lies in the lines of its unit.
bool NodePlacement::insideUnit(int index, int start, int end) const
{
    const auto window = unitBytes(index);
    return window && start >= window->first && end <= window->second;
}

// Styled inline nodes must begin and end with their markup, which the
// styler hides; where the parser's position says otherwise (it does, in
// some nestings of tables, quotes and lazy lines) the node gets no range.
bool NodePlacement::markupChecksOut(int index, int s, int e) const
{
    const Node &n = m_tree.m_nodes[index];
    const QByteArray &bytes = m_tree.m_map.bytes();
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
        const QByteArrayView text = index + 1 < n.end ? m_tree.literalOf(index + 1) : QByteArrayView();
        return !text.isNull() && int(text.size()) == e - s && bytesAt(s, text.data(), e - s);
    }
    default:
        return true;
    }
}

std::optional<NodePlacement::Bytes> NodePlacement::findAutolink(int index) const
{
    const Node &n = m_tree.m_nodes[index];
    if (index + 1 >= n.end || m_tree.m_nodes[index + 1].type != NodeType::Text)
        return std::nullopt;
    const QByteArrayView text = m_tree.literalOf(index + 1);
    const int length = int(text.size());
    if (length == 0)
        return std::nullopt;

    // The search starts where the node before this one ends: the end of a
    // link found so, or the start of a text node plus its text when the
    // source there reads the same.
    int from = -1;
    for (int previous = n.previous; previous >= 0 && from < 0; previous = m_tree.m_nodes[previous].previous) {
        const auto range = m_tree.byteRange(previous);
        if (!range)
            continue;
        from = range->first;
        const Node &p = m_tree.m_nodes[previous];
        if (p.type == NodeType::Link) {
            from = range->second;
        } else if (p.type == NodeType::Text) {
            const QByteArrayView before = m_tree.literalOf(previous);
            const int beforeLength = int(before.size());
            if (bytesAt(from, before.data(), beforeLength))
                from += beforeLength;
        }
    }
    int limit = int(m_tree.m_map.bytes().size());
    for (int container = n.parent; container >= 0; container = m_tree.m_nodes[container].parent) {
        if (const auto range = m_tree.byteRange(container)) {
            if (from < 0)
                from = range->first;
            limit = range->second;
            break;
        }
    }
    if (from < 0)
        return std::nullopt;
    const auto found = QByteArrayView(m_tree.m_map.bytes()).first(limit).indexOf(text, from);
    if (found < 0)
        return std::nullopt;
    return Bytes { int(found), int(found) + length };
}

NodePlacement::Position NodePlacement::mapped(int leaf, Position position) const
{
    const LeafRows *rows = leafRows(leaf);
    if (!rows)
        return position;
    const int k = position.line - rows->firstLine;
    if (k < 0 || k >= int(rows->lines.size()))
        return position;
    return { rows->lines[std::size_t(k)], position.column + rows->deltas[std::size_t(k)] };
}

const MarkdownSyntaxTree::LeafRows *NodePlacement::leafRows(int leaf) const
{
    // Most leaves stand in place: they cost a flag, the others an entry.
    Node &node = m_tree.m_nodes[leaf];
    if (node.flags & RowsInPlace)
        return nullptr;
    if (const auto found = m_tree.m_leafRows.find(leaf); found != m_tree.m_leafRows.end())
        return found->second.get();
    LeafRows rows = makeLeafRows(leaf);
    if (rows.identity) {
        node.flags |= RowsInPlace;
        return nullptr;
    }
    return m_tree.m_leafRows.emplace(leaf, std::make_unique<LeafRows>(std::move(rows))).first->second.get();
}

MarkdownSyntaxTree::LeafRows NodePlacement::makeLeafRows(int leaf) const
{
    LeafRows rows;
    rows.firstLine = m_tree.startLine(leaf);
    const int firstColumn = m_tree.m_nodes[leaf].startColumn;
    // The last line of text: a setext heading's underline and the lines the
    // parser counts after it are not text, nor a table's rows below its
    // header.
    int lastLine = m_tree.endLine(leaf);
    if (m_tree.m_nodes[leaf].type == NodeType::Table) {
        lastLine = tableHeaderLine(leaf);
    } else if (m_tree.m_nodes[leaf].type == NodeType::Heading && lastLine > rows.firstLine) {
        if (const auto lines = setextLines(leaf))
            lastLine = lines->second - 1;
    }
    lastLine = std::min(lastLine, m_tree.m_map.lineCount());
    const char *content = m_tree.contentOf(leaf);
    if (!content || rows.firstLine < 1 || lastLine < rows.firstLine)
        return rows;

    const auto lineText = [this](int line) { return m_tree.lineBytes(line); };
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

    // The text lines of the leaf, without their line breaks (no more than
    // its lines: a quote's paragraph of a million lines grew the list 20
    // times over).
    std::vector<QByteArrayView> pieces;
    pieces.reserve(std::size_t(lastLine) - std::size_t(rows.firstLine) + 1);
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

// The parser ends a setext heading with the line that closed it, which is
// the line after its underline when one follows, and starts it with the
// link reference definitions before its text. The underline is the first
// underline-like line below as many lines as the heading has text lines
// (a text line can look like one only where it could not be an underline).
std::optional<std::pair<int, int>> NodePlacement::setextLines(int heading) const
{
    const int first = m_tree.startLine(heading);
    const int last = std::min(m_tree.endLine(heading), m_tree.m_map.lineCount());
    if (first < 1 || last <= first)
        return std::nullopt;
    const int textLines = std::max(1, contentLineCount(m_tree.contentOf(heading)));
    for (int line = first + textLines; line <= last; ++line) {
        if (isSetextUnderline(m_tree.lineBytes(line)))
            return std::pair { line - textLines, line };
    }
    return std::nullopt;
}

int NodePlacement::headerTableOf(int index) const
{
    for (int i = index; i > 0; i = m_tree.m_nodes[i].parent) {
        const NodeType type = m_tree.m_nodes[i].type;
        if (type == NodeType::TableRow) {
            const int parent = m_tree.m_nodes[i].parent;
            return parent >= 0 && m_tree.m_nodes[parent].type == NodeType::Table && m_tree.isHeaderRow(i)
                ? parent
                : -1;
        }
        if (type != NodeType::TableCell && !m_tree.isInline(type))
            return -1;
    }
    return -1;
}

int NodePlacement::tableAfterIntro(int paragraph) const
{
    const int parent = m_tree.m_nodes[paragraph].parent;
    const int next = m_tree.m_nodes[paragraph].end;
    if (parent < 0 || next >= m_tree.m_nodes[parent].end || m_tree.m_nodes[next].type != NodeType::Table
        || m_tree.startLine(paragraph) > 0)
        return -1;
    return next;
}

// The table's content holds the lines of the paragraph it grew from and its
// header row, one line each; the delimiter row below is not in it.
int NodePlacement::tableHeaderLine(int table) const
{
    const int lines = contentLineCount(m_tree.contentOf(table));
    return m_tree.startLine(table) + std::max(0, lines - 1);
}

NodePlacement::Position NodePlacement::tablePosition(int table, int contentLine, int contentColumn) const
{
    return mapped(
        table, { m_tree.startLine(table) + contentLine, m_tree.m_nodes[table].startColumn + contentColumn });
}

} // namespace kelvo
