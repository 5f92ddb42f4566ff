// Feeds arbitrary text to the task scanner and the line-map builder and
// checks what the rest of the editor relies on: no crash or hang, every line
// and range inside the text, lines that cover it without gaps, the scanner
// and the line map agreeing on task lines.

#include "FuzzCheck.h"
#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/BlockLine.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownStyler.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"

#include <QtGui/QGuiApplication>

using namespace kelvo;
using fuzz::check;

namespace {

bool inside(TextRange range, int length)
{
    return range.location >= 0 && range.length >= 0 && range.end() <= length;
}

void checkScanner(const QString &text)
{
    const auto markers = MarkdownTaskScanner::scan(text);
    qsizetype expected = 0;
    for (const QString &line : text.split(u'\n')) {
        const auto parsed = BlockLine::parse(line);
        const auto marker = MarkdownTaskScanner::marker(line);
        check(bool(marker) == bool(parsed && parsed->taskBlock()), "marker and grammar disagree");
        if (marker) {
            ++expected;
            check(marker->id.size() >= 8, "short marker id");
            check(
                line.contains(marker->id) && line.contains(marker->title), "marker not taken from its line");
        }
    }
    check(markers.size() == expected, "scan and marker disagree");
}

// A styled node's range must begin and end with its markup: the styler
// hides those characters.
void checkDelimiters(const QString &text, MarkdownSyntaxTree::NodeType type, TextRange range)
{
    using T = MarkdownSyntaxTree::NodeType;
    const QStringView covered = QStringView(text).sliced(range.location, range.length);
    const auto startsAndEndsWith = [&](std::initializer_list<char16_t> marks) {
        for (char16_t mark : marks) {
            if (covered.size() >= 2 && covered.front() == mark && covered.back() == mark)
                return true;
        }
        return false;
    };
    switch (type) {
    case T::Emph:
    case T::Strong:
        check(startsAndEndsWith({ u'*', u'_' }), "emphasis range without its delimiters");
        break;
    case T::Strikethrough:
        check(startsAndEndsWith({ u'~' }), "strikethrough range without its delimiters");
        break;
    case T::Code:
        check(startsAndEndsWith({ u'`' }), "code span range without its backticks");
        break;
    case T::Image:
        check(covered.startsWith(u"![") && (covered.endsWith(u')') || covered.endsWith(u']')), "image range");
        break;
    default:
        break;
    }
}

// Every run lies inside the text, and the runs made for a part of the text
// are those of the whole text that meet it.
void checkStyleRuns(const QString &text, const MarkdownSyntaxTree &tree, const LineMap &map)
{
    static const EditorTheme theme;
    const int length = int(text.size());
    const auto all = MarkdownStyler::styleRuns(tree, map, text, theme);
    for (const StyleRun &run : all)
        check(inside(run.range, length), "style run outside the text");
    if (length == 0)
        return;
    const TextRange within { length / 3, std::max(1, length / 4) };
    const auto part = MarkdownStyler::styleRuns(tree, map, text, theme, within);
    std::size_t next = 0;
    for (const StyleRun &run : all) {
        if (!run.range.meets(within))
            continue;
        check(next < part.size() && part[next].range == run.range && part[next].attributes == run.attributes,
            "runs of a part differ from the whole");
        ++next;
    }
    check(next == part.size(), "runs of a part differ from the whole");
}

void checkLineMap(const QString &text)
{
    const int length = int(text.size());
    const MarkdownSyntaxTree tree(text);
    for (int i = 0; i < tree.nodeCount(); ++i) {
        const auto range = tree.range(i);
        if (!range)
            continue;
        check(inside(*range, length), "node range outside the text");
        checkDelimiters(text, tree.node(i).type, *range);
    }
    const LineMap map = LineMapBuilder::build(text, tree);
    check(map.sourceLength == length, "source length");
    checkStyleRuns(text, tree, map);
    int next = 0;
    for (const auto &line : map.lines) {
        check(line.paragraphRange.location == next && line.paragraphRange.length > 0, "lines leave a gap");
        next = line.paragraphRange.end();
        const int content = line.paragraphRange.length;
        if (const auto *bullet = std::get_if<LineMap::Bullet>(&line.kind))
            check(bullet->markerLength <= content && bullet->depth >= 0, "bullet marker");
        else if (const auto *ordered = std::get_if<LineMap::Ordered>(&line.kind))
            check(ordered->markerLength <= content && ordered->depth >= 0, "ordered marker");
        else if (const auto *item = std::get_if<LineMap::Checklist>(&line.kind))
            check(item->prefixLength + 6 <= content, "checklist prefix");
        else if (const auto *fence = std::get_if<LineMap::CodeFence>(&line.kind))
            check(inside(fence->blockRange, length), "code block range");
        else if (const auto *code = std::get_if<LineMap::CodeLine>(&line.kind))
            check(inside(code->blockRange, length), "code block range");
        else if (const auto *row = std::get_if<LineMap::TableRow>(&line.kind))
            check(inside(row->groupRange, length) && map.table(row->groupRange.location), "table group");
    }
    check(next == length, "lines do not cover the text");
    for (const TextRange link : map.linkRanges)
        check(inside(link, length), "link range outside the text");
    for (const TableInfo &table : map.tables) {
        check(inside(table.groupRange, length), "table entry");
        const QList<qreal> &heights = table.measured(nullptr).rowHeights;
        check(table.rows.size() == heights.size(), "table rows");
        for (qsizetype i = 0; i < table.rows.size(); ++i)
            check(table.groupRange.contains(table.rows[i].location) && heights[i] >= 28, "table row");
    }
    for (int offset = -1; offset <= length + 1; offset += std::max(1, length / 64)) {
        const auto *line = map.line(offset);
        check(!line || line->paragraphRange.contains(offset), "line lookup");
    }
}

// A tree made from the tree of another state of the text is the tree of the
// whole text, in every node, line and range: here the other state is the
// text with a part taken out, and the change goes both ways.
void checkSameTree(const MarkdownSyntaxTree &spliced, const MarkdownSyntaxTree &whole)
{
    check(spliced.nodeCount() == whole.nodeCount(), "spliced tree: node count");
    if (spliced.nodeCount() != whole.nodeCount())
        return;
    for (int i = 0; i < whole.nodeCount(); ++i) {
        const auto &a = spliced.node(i);
        const auto &b = whole.node(i);
        check(a.type == b.type && a.parent == b.parent && a.end == b.end && spliced.leaf(i) == whole.leaf(i)
                && a.previous == b.previous && spliced.unit(i) == whole.unit(i),
            "spliced tree: node");
        check(spliced.startLine(i) == whole.startLine(i) && spliced.endLine(i) == whole.endLine(i),
            "spliced tree: lines");
        const auto x = spliced.span(i);
        const auto y = whole.span(i);
        check(bool(x) == bool(y)
                && (!x
                    || (x->start == y->start && x->end == y->end && x->startByte == y->startByte
                        && x->endByte == y->endByte && x->firstLine == y->firstLine && x->lastLine == y->lastLine)),
            "spliced tree: span");
        const auto fenceOf = [](const MarkdownSyntaxTree &tree, int index) {
            const auto fence = tree.fence(index);
            return fence ? std::pair(fence->character, fence->length) : std::pair('\0', 0);
        };
        check(spliced.literal(i) == whole.literal(i) && spliced.fenceInfo(i) == whole.fenceInfo(i)
                && spliced.url(i) == whole.url(i) && spliced.headingLevel(i) == whole.headingLevel(i)
                && spliced.isOrderedList(i) == whole.isOrderedList(i)
                && spliced.isHeaderRow(i) == whole.isHeaderRow(i) && fenceOf(spliced, i) == fenceOf(whole, i),
            "spliced tree: payloads");
    }
    check(spliced.linkNodes() == whole.linkNodes(), "spliced tree: links");
    check(spliced.topBlockLines().size() == whole.topBlockLines().size(), "spliced tree: blocks");
}

void checkSplice(const QString &text)
{
    if (text.size() < 2)
        return;
    const qsizetype at = text.size() / 3;
    QString shorter = text;
    shorter.remove(at, std::min(text.size() - at, 1 + text.size() / 7));
    const MarkdownSyntaxTree before(shorter);
    const MarkdownSyntaxTree whole(text);
    checkSameTree(MarkdownSyntaxTree(text, before), whole);
    checkSameTree(MarkdownSyntaxTree(shorter, whole), before);
    // The same changes made in place, where the tree can follow them.
    const int head = int(at);
    const int tail = int(shorter.size() - at);
    MarkdownSyntaxTree grown(shorter);
    if (grown.update(text, head, tail))
        checkSameTree(grown, whole);
    MarkdownSyntaxTree shrunk(text);
    if (shrunk.update(shorter, head, tail))
        checkSameTree(shrunk, before);
    // Parsed in parts as short as can be: ended at every block that can end one.
    checkSameTree(MarkdownSyntaxTree(text, 1), whole);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Table measuring needs fonts, so a GUI application, without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzz::startApplication<QGuiApplication>(*argv);
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Paragraphs in pieces a few lines long, where the input's first byte is
    // odd (else as the editor parses them).
    MarkdownSyntaxTree::setPieceBytes(
        size > 0 && data[0] % 2 == 1 ? 16 + data[0] % 64 : MarkdownSyntaxTree::kPieceBytes);
    checkScanner(text);
    checkLineMap(text);
    checkSplice(text);
    return 0;
}
