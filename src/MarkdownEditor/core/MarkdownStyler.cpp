#include "MarkdownEditor/core/MarkdownStyler.h"

#include "MarkdownEditor/core/CharacterClasses.h"
#include "MarkdownEditor/core/MainThread.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kelvo::MarkdownStyler {

namespace {

using NodeType = MarkdownSyntaxTree::NodeType;

constexpr float kListIndent = 18;
constexpr float kFencePadding = 6;
constexpr QStringView kTaskMarkerOpener = u"<!-- kelvo:task:";

ParagraphStyle paragraphStyle(float spacing, float before, float after, float first, float head, float tail)
{
    return { spacing, before, after, first, head, tail };
}

// Link destinations as URLs. The same links are styled again after every
// keystroke, so their URLs are kept (main thread only, like the styler).
struct StringHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

const QUrl *linkUrl(const QByteArray &destination)
{
    static std::unordered_map<std::string, QUrl, StringHash, std::equal_to<>> cache;
    const std::string_view key(destination.constData(), std::size_t(destination.size()));
    auto found = cache.find(key);
    if (found == cache.end()) {
        if (cache.size() > 2048)
            cache.clear();
        const QUrl url(QString::fromUtf8(destination), QUrl::StrictMode);
        found = cache.emplace(std::string(key), url.isValid() ? url : QUrl()).first;
    }
    return found->second.isEmpty() ? nullptr : &found->second;
}

// A single code point at i, surrogate pairs joined; `length` its units.
char32_t codePointAt(QStringView text, qsizetype i, int &length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    length = 1;
    return c.unicode();
}

bool isLetterOrDigit(char32_t c)
{
    return QChar::isLetter(c) || QChar::isDigit(c);
}

} // namespace

TextAttributes concealmentAttributes(int start)
{
    TextAttributes attributes;
    attributes.setFont(EditorFont::Concealed).setForeground(EditorColor::Clear).setConcealed(start);
    return attributes;
}

StyleWalker::StyleWalker(const MarkdownSyntaxTree &tree, QStringView text, const EditorTheme &theme)
    : m_tree(tree)
    , m_text(text)
    , m_theme(theme)
{ }

void StyleWalker::conceal(int start, int length)
{
    if (length >= 1)
        runs.push_back({ { start, length }, concealmentAttributes(start), true });
}

void StyleWalker::visit()
{
    Q_ASSERT(isMainThread());
    visitNodes(0, m_tree.nodeCount());
}

void StyleWalker::visit(TextRange within)
{
    Q_ASSERT(isMainThread());
    if (m_tree.nodeCount() == 0 || within.isEmpty())
        return;
    // Every node lies in the lines of its unit (its top-level block, or in a
    // list that is one, its item), and those units follow each other. A
    // unit's extent lies within the lines the parser gives it, so only the
    // units on the lines of `within` (and a line around) have their extents
    // worked out: a keystroke in a long text costs what its unit costs, not
    // what the text's every block does, nor every item of a long list. A
    // unit without a position (and so without children with positions)
    // makes no runs.
    const std::vector<int> &starts = m_tree.sourceMap().lineStartUTF16();
    const auto lineOf = [&](int offset) { // 1-based, as the parser counts
        return int(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    };
    const int firstLine = lineOf(within.location) - 1;
    const int lastLine = lineOf(within.end() - 1) + 1;
    const std::vector<MarkdownSyntaxTree::BlockLines> &blocks = m_tree.topBlockLines();
    const auto reaches = [firstLine](const MarkdownSyntaxTree::BlockLines &block) {
        return block.firstLine < 1 || std::max(block.firstLine, block.lastLine) >= firstLine;
    };
    // The first block that may reach the first line: the first that starts
    // on it or later, found by bisection (a block without lines reads as the
    // next one with lines), and before it those that reach it.
    std::size_t low = 0;
    std::size_t high = blocks.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        std::size_t probe = middle;
        while (probe < blocks.size() && blocks[probe].firstLine < 1)
            ++probe;
        if (probe < blocks.size() && blocks[probe].firstLine < firstLine)
            low = probe + 1;
        else
            high = middle;
    }
    std::size_t first = low;
    while (first > 0 && reaches(blocks[first - 1]))
        --first;
    for (std::size_t b = first; b < blocks.size(); ++b) {
        const MarkdownSyntaxTree::BlockLines &block = blocks[b];
        if (block.firstLine > 0 && (!reaches(block) || block.firstLine > lastLine)) {
            if (block.firstLine > lastLine)
                break;
            continue;
        }
        const std::optional<TextRange> extent = m_tree.lineExtent(block.index);
        if (!extent || extent->end() <= within.location)
            continue;
        if (extent->location >= within.end())
            break;
        // Of a top-level list its items, of a top-level table its rows: each
        // holds its nodes on its own lines (a table's rows make no runs of
        // their own, and a table in a quote or an item is walked whole with
        // its unit).
        const bool table = m_tree.node(block.index).type == NodeType::Table;
        const int end = m_tree.node(block.index).end;
        const NodeType type = m_tree.node(block.index).type;
        if ((type == NodeType::Paragraph && m_tree.startLine(block.index) >= 1)
            || type == NodeType::BlockQuote) {
            visitLines(block.index, firstLine, lastLine);
            continue;
        }
        if (!m_tree.isTopLevelList(block.index) && !table) {
            visitNodes(block.index, end);
            continue;
        }
        for (int item = m_tree.childAtLine(block.index, std::max(0, firstLine - 1)); item < end;
             item = m_tree.node(item).end) {
            const std::optional<TextRange> lines = m_tree.lineExtent(item);
            if (!lines && table) {
                // A row without lines to place it by: walked whole (it
                // makes no runs unless one of its nodes has a position).
                visitNodes(item, m_tree.node(item).end);
                continue;
            }
            if (!lines || lines->end() <= within.location)
                continue;
            if (lines->location >= within.end())
                break;
            if (table)
                visitNodes(item, m_tree.node(item).end);
            else
                visitLines(item, firstLine, lastLine);
        }
    }
}

void StyleWalker::visitLines(int parent, int firstLine, int lastLine)
{
    // The lines of a child and what it holds follow each other in the text,
    // and every run of a node lies on its lines; a child of which nothing
    // has a range makes no runs. (A paragraph a table took the last line of
    // is placed through the table's lines, and walked whole; so is a table.)
    const int end = m_tree.node(parent).end;
    for (int child = m_tree.firstChildReaching(parent, std::max(0, firstLine - 1)); child < end;
         child = m_tree.node(child).end) {
        const std::optional<std::pair<int, int>> lines = m_tree.subtreeLines(child);
        if (!lines || lines->second + 1 < firstLine)
            continue;
        if (lines->first + 1 > lastLine)
            break;
        switch (m_tree.node(child).type) {
        case NodeType::BlockQuote:
        case NodeType::List:
        case NodeType::Item:
            visitLines(child, firstLine, lastLine);
            break;
        case NodeType::Paragraph:
            if (m_tree.startLine(child) >= 1) {
                visitLines(child, firstLine, lastLine);
                break;
            }
            [[fallthrough]];
        default:
            visitNodes(child, m_tree.node(child).end);
            break;
        }
    }
}

void StyleWalker::visitNodes(int first, int end)
{
    for (int i = first; i < end; ++i) {
        const NodeType type = m_tree.node(i).type;
        switch (type) {
        case NodeType::Heading:
        case NodeType::Strong:
        case NodeType::Emph:
        case NodeType::Strikethrough:
        case NodeType::Code:
        case NodeType::CodeBlock:
        case NodeType::Link:
        case NodeType::Image:
            break;
        default:
            continue;
        }
        const auto range = m_tree.range(i);
        if (!range)
            continue;
        switch (type) {
        case NodeType::Heading:
            styleHeading(i, *range);
            break;
        case NodeType::Strong: {
            TextAttributes bold;
            bold.setFont(EditorFont::Bold);
            styleDelimited(*range, bold, 2);
            break;
        }
        case NodeType::Emph: {
            TextAttributes italic;
            italic.setFont(EditorFont::Italic);
            styleDelimited(*range, italic, 1);
            break;
        }
        case NodeType::Strikethrough: {
            TextAttributes struck;
            struck.setStrikethrough(true).setForeground(m_theme.textMuted);
            // "~~" as written here; a single "~" on each side has delimiters of one.
            const int delimiter
                = range->length >= 2 && m_text[range->location] == u'~' && m_text[range->location + 1] == u'~'
                ? 2
                : 1;
            styleDelimited(*range, struck, delimiter);
            break;
        }
        case NodeType::Code:
        case NodeType::CodeBlock: {
            TextAttributes code;
            code.setFont(EditorFont::Mono).setForeground(m_theme.textPrimary);
            runs.push_back({ *range, code, false });
            break;
        }
        case NodeType::Link:
            styleLink(i, *range, true);
            break;
        case NodeType::Image:
            styleLink(i, *range, false);
            break;
        default:
            break;
        }
    }
}

void StyleWalker::styleHeading(int index, TextRange range)
{
    const int level = m_tree.headingLevel(index);
    TextAttributes heading;
    heading.setFont(EditorTheme::headingFont(level))
        .setForeground(m_theme.headingColor(level))
        .setParagraph(EditorTheme::headingParagraphStyle(level));
    runs.push_back({ range, heading, false });

    // An ATX heading hides its "#"s and the blank after them.
    int i = range.location;
    const int end = range.end();
    while (i < end && i - range.location < 3 && m_text[i] == u' ')
        ++i;
    if (i < end && m_text[i] == u'#') {
        while (i < end && m_text[i] == u'#')
            ++i;
        if (i < end && (m_text[i] == u' ' || m_text[i] == u'\t'))
            ++i;
        conceal(range.location, i - range.location);
        return;
    }
    // A setext heading hides its underline, which would otherwise show as a
    // row of heading-sized "=" or "-".
    int lineEnd = end;
    while (lineEnd > range.location && chars::isLineTerminator(m_text[lineEnd - 1]))
        --lineEnd;
    int lineStart = lineEnd;
    while (lineStart > range.location && !chars::isLineTerminator(m_text[lineStart - 1]))
        --lineStart;
    if (lineStart > range.location)
        conceal(lineStart, lineEnd - lineStart);
}

void StyleWalker::styleDelimited(TextRange range, const TextAttributes &attributes, int delimiterLength)
{
    runs.push_back({ range, attributes, false });
    if (range.length >= 2 * delimiterLength) {
        conceal(range.location, delimiterLength);
        conceal(range.end() - delimiterLength, delimiterLength);
    }
}

void StyleWalker::styleLink(int index, TextRange range, bool withDestination)
{
    std::optional<TextRange> first;
    std::optional<TextRange> last;
    const int end = m_tree.node(index).end;
    for (int child = index + 1; child < end; child = m_tree.node(child).end) {
        if (const auto childRange = m_tree.range(child)) {
            if (!first)
                first = childRange;
            last = childRange;
        }
    }
    if (!first) {
        TextAttributes plain;
        plain.setForeground(m_theme.textAccent);
        runs.push_back({ range, plain, false });
        return;
    }
    const TextRange text = first->united(*last);
    TextAttributes link;
    link.setForeground(m_theme.textAccent).setUnderline(true);
    if (withDestination && m_tree.hasUrl(index)) {
        if (const QUrl *url = linkUrl(m_tree.urlBytes(index)))
            link.setLink(*url);
    }
    runs.push_back({ text, link, false });
    conceal(range.location, text.location - range.location);
    conceal(text.end(), range.end() - text.end());
}

void appendLineStyleRuns(std::vector<StyleRun> &runs, std::span<const LineMap::Line> lines, QStringView text,
    const EditorTheme &theme)
{
    appendLineStyleRuns(runs, lines, text, theme, { 0, int(text.size()) });
}

void appendLineStyleRuns(std::vector<StyleRun> &runs, std::span<const LineMap::Line> lines, QStringView text,
    const EditorTheme &theme, TextRange hashtagSpan)
{
    Q_ASSERT(isMainThread());
    const auto conceal = [&runs](int start, int length) {
        if (length >= 1)
            runs.push_back({ { start, length }, concealmentAttributes(start), true });
    };
    const auto layout = [&runs](TextRange range, const ParagraphStyle &style) {
        TextAttributes attributes;
        attributes.setParagraph(style);
        runs.push_back({ range, attributes, true });
    };
    for (const LineMap::Line &line : lines) {
        const TextRange paragraph = line.paragraphRange;
        const int p = paragraph.location;
        const int content
            = paragraph.length - (paragraph.length > 0 && text[paragraph.end() - 1] == u'\n' ? 1 : 0);
        if (const auto *bullet = std::get_if<LineMap::Bullet>(&line.kind)) {
            const float indent = kListIndent * float(bullet->depth) + kListIndent;
            layout(paragraph, paragraphStyle(3.5f, 0, 7, indent, indent, 0));
            conceal(p, std::min(content, bullet->markerLength));
        } else if (const auto *ordered = std::get_if<LineMap::Ordered>(&line.kind)) {
            const int marker = std::min(content, ordered->markerLength);
            const qreal width = theme.textWidth(text.sliced(p, marker).toString(), EditorFont::DigitsMedium);
            const float indent = kListIndent * float(ordered->depth);
            layout(paragraph, paragraphStyle(3.5f, 0, 7, indent, indent + float(width), 0));
            TextAttributes number;
            number.setFont(EditorFont::DigitsMedium).setForeground(theme.textMuted);
            if (marker >= 1)
                runs.push_back({ { p, marker }, number, true });
        } else if (const auto *item = std::get_if<LineMap::Checklist>(&line.kind)) {
            const float indent = kListIndent * float(item->depth) + 24;
            layout(paragraph, paragraphStyle(3.5f, 0, 7, indent, indent, 0));
            const int prefix = item->prefixLength + 6;
            conceal(p, std::min(content, prefix));
            if (item->isDone) {
                TextAttributes done;
                done.setStrikethrough(true).setForeground(theme.textMuted);
                runs.push_back({ { p + prefix, std::max(0, content - prefix) }, done, true });
            }
        } else if (const auto *task = std::get_if<LineMap::TaskBlock>(&line.kind)) {
            layout(paragraph, paragraphStyle(3.5f, 8, 28, 34, 34, 470));
            conceal(p, std::min(content, 6));
            const int title = std::min(std::max(content - 6, 0), int(task->title->size()));
            TextAttributes titleAttributes;
            titleAttributes.setFont(EditorFont::Medium).setForeground(theme.textPrimary);
            if (task->isDone)
                titleAttributes.setForeground(theme.textMuted).setStrikethrough(true);
            runs.push_back({ { p + 6, title }, titleAttributes, true });
            // Only the marker comment and the one blank that separates it from
            // the title are hidden: further blanks, typed at the title's end,
            // stay visible where the caret put them.
            int marker = p + 6 + title;
            const qsizetype opener = text.sliced(marker, p + content - marker).lastIndexOf(kTaskMarkerOpener);
            if (opener >= 0) {
                const int at = marker + int(opener);
                marker = at > marker && text[at - 1] == u' ' ? at - 1 : at;
            }
            conceal(marker, p + content - marker);
        } else if (const auto *quote = std::get_if<LineMap::Blockquote>(&line.kind)) {
            const float indent = kListIndent * float(quote->depth) + kListIndent;
            layout(paragraph, paragraphStyle(3.5f, 0, 7, indent, indent, 0));
            // "^\s{0,3}(?:> ?)+"
            int i = p;
            const int end = p + content;
            while (i < end && i - p < 3 && chars::isPatternSpace(text[i]))
                ++i;
            bool marker = false;
            while (i < end && text[i] == u'>') {
                marker = true;
                ++i;
                if (i < end && text[i] == u' ')
                    ++i;
            }
            if (marker)
                conceal(p, std::min(content, i - p));
            TextAttributes secondary;
            secondary.setForeground(theme.textSecondary);
            runs.push_back({ paragraph, secondary, true });
        } else if (const auto *fence = std::get_if<LineMap::CodeFence>(&line.kind)) {
            // The box's padding at a fenced block's ends belongs to the fence
            // lines, so that a fence that shows its source stands inside it.
            const float before = fence->isOpening ? kFencePadding : 0;
            const float after = fence->isOpening ? 0 : kFencePadding;
            layout(paragraph, paragraphStyle(0, before, after, 12, 12, 0));
            conceal(p, content);
        } else if (const auto *code = std::get_if<LineMap::CodeLine>(&line.kind)) {
            using P = LineMap::BlockLinePosition;
            const bool first = code->position == P::First || code->position == P::Only;
            const bool last = code->position == P::Last || code->position == P::Only;
            const bool fenceAbove = code->blockRange.location < p;
            const bool fenceBelow = code->blockRange.end() > paragraph.end();
            const float before = first && !fenceAbove ? 8 : 0;
            const float after = last && !fenceBelow ? 8 : 0;
            layout(paragraph, paragraphStyle(2, before, after, 12, 12, 0));
        } else if (std::holds_alternative<LineMap::ThematicBreak>(line.kind)) {
            layout(paragraph, paragraphStyle(3.5f, 10, 10, 0, 0, 0));
            conceal(p, content);
        }
    }
    appendHashtagRuns(runs, text, theme, hashtagSpan);
}

void appendHashtagRuns(std::vector<StyleRun> &runs, QStringView text, const EditorTheme &theme)
{
    appendHashtagRuns(runs, text, theme, { 0, int(text.size()) });
}

void appendHashtagRuns(
    std::vector<StyleRun> &runs, QStringView text, const EditorTheme &theme, TextRange span)
{
    // "(?:^|[\s(])(#[\p{L}\d][\p{L}\d_-]*)", lines anchored. A hashtag never
    // crosses a line, so a span of whole lines finds the same tags as the text.
    TextAttributes tag;
    tag.setForeground(theme.textAccent).setBackground(theme.tagBackground);
    const QStringView scanned = text.first(std::min<qsizetype>(span.end(), text.size()));
    qsizetype from = std::max(0, span.location);
    while (true) {
        const qsizetype hash = scanned.indexOf(u'#', from);
        if (hash < 0)
            return;
        from = hash + 1;
        if (hash > 0) {
            const QChar before = text[hash - 1];
            if (!chars::isPatternSpace(before) && !chars::isLineTerminator(before) && before != u'(')
                continue;
        }
        qsizetype i = hash + 1;
        int length = 0;
        if (i >= scanned.size() || !isLetterOrDigit(codePointAt(scanned, i, length)))
            continue;
        i += length;
        while (i < scanned.size()) {
            const char32_t c = codePointAt(scanned, i, length);
            if (!isLetterOrDigit(c) && c != U'_' && c != U'-')
                break;
            i += length;
        }
        runs.push_back({ { int(hash), int(i - hash) }, tag, true });
        from = i;
    }
}

std::vector<StyleRun> lineStyleRuns(
    std::span<const LineMap::Line> lines, QStringView text, const EditorTheme &theme)
{
    std::vector<StyleRun> runs;
    appendLineStyleRuns(runs, lines, text, theme);
    return runs;
}

std::vector<StyleRun> styleRuns(
    const MarkdownSyntaxTree &tree, const LineMap &map, QStringView text, const EditorTheme &theme)
{
    StyleWalker walker(tree, text, theme);
    walker.runs.reserve(map.lines.size() * 3);
    walker.visit();
    appendLineStyleRuns(walker.runs, map.lines, text, theme);
    return std::move(walker.runs);
}

std::vector<StyleRun> styleRuns(const MarkdownSyntaxTree &tree, const LineMap &map, QStringView text,
    const EditorTheme &theme, TextRange within)
{
    std::vector<StyleRun> runs;
    const int first = map.lineIndex(within.location);
    const int last = map.lineIndex(std::max(within.end() - 1, within.location));
    if (within.isEmpty() || first < 0 || last < 0)
        return runs;
    StyleWalker walker(tree, text, theme);
    walker.visit(within);
    runs = std::move(walker.runs);
    const std::span<const LineMap::Line> lines(map.lines.data() + first, std::size_t(last - first + 1));
    const int start = lines.front().paragraphRange.location;
    appendLineStyleRuns(runs, lines, text, theme, { start, lines.back().paragraphRange.end() - start });
    std::erase_if(runs, [within](const StyleRun &run) { return !run.range.meets(within); });
    return runs;
}

} // namespace kelvo::MarkdownStyler
