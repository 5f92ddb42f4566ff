#pragma once

#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/StyleRun.h"

#include <QtCore/QStringView>
#include <span>
#include <vector>

namespace kelvo {

class MarkdownSyntaxTree;

// The styling of a whole text as one ordered list of runs, in three passes:
// the walker over the parse (headings, emphasis, strikethrough, code, links,
// images), the line pass over the line map (paragraph layout of list, quote,
// checklist, task, code and rule lines and the concealment of their
// prefixes), and hashtags. Where runs overlap, later runs win. Every run
// lies in one line or in the lines of one unit of the text, a top-level
// block or an item of a list that is one (the walker's runs are those of
// nodes, which the parse places within their unit's lines): the restyle
// engine looks for the runs that cross a place in the units that hold it.
//
// Concealed markup stays in the text; its runs carry concealmentAttributes():
// the Concealed font role, the Clear colour and the Concealed key valued with
// the run's start, so that two hidden runs that touch keep separate
// effective ranges.
namespace MarkdownStyler {

TextAttributes concealmentAttributes(int start);

// The walker pass: runs of the parse's nodes, in document order, a node's
// own runs before those of its children.
class StyleWalker
{
public:
    StyleWalker(const MarkdownSyntaxTree &tree, QStringView text, const EditorTheme &theme);
    void visit();
    // Visits only the units (top-level blocks, items of a top-level list)
    // whose lines meet `within`, and of a unit that holds blocks (a quote, an
    // item) or inlines placed on their lines (a paragraph), only what stands
    // on those lines; their runs keep the order of the whole walk.
    void visit(TextRange within);
    std::vector<StyleRun> runs;

private:
    void visitNodes(int first, int end);
    // The children of `parent` whose lines (and those of what they hold)
    // meet lines [firstLine, lastLine] (1-based), each visited by the same
    // rule where it is a quote, a list, an item or a placed paragraph, and
    // whole otherwise.
    void visitLines(int parent, int firstLine, int lastLine);
    void styleHeading(int index, TextRange range);
    void styleDelimited(TextRange range, const TextAttributes &attributes, int delimiterLength);
    void styleLink(int index, TextRange range, bool withDestination);
    void conceal(int start, int length);

    const MarkdownSyntaxTree &m_tree;
    QStringView m_text;
    const EditorTheme &m_theme;
};

// The line pass followed by the hashtag runs, appended to `runs`; hashtags
// are looked for in the whole text, or in hashtagSpan.
void appendLineStyleRuns(std::vector<StyleRun> &runs, std::span<const LineMap::Line> lines, QStringView text,
    const EditorTheme &theme);
void appendLineStyleRuns(std::vector<StyleRun> &runs, std::span<const LineMap::Line> lines, QStringView text,
    const EditorTheme &theme, TextRange hashtagSpan);
std::vector<StyleRun> lineStyleRuns(
    std::span<const LineMap::Line> lines, QStringView text, const EditorTheme &theme);
void appendHashtagRuns(std::vector<StyleRun> &runs, QStringView text, const EditorTheme &theme);
// The same within the part of the text that `span` covers.
void appendHashtagRuns(
    std::vector<StyleRun> &runs, QStringView text, const EditorTheme &theme, TextRange span);

// All three passes in order.
std::vector<StyleRun> styleRuns(
    const MarkdownSyntaxTree &tree, const LineMap &map, QStringView text, const EditorTheme &theme);
// Exactly the runs of styleRuns() that meet `within`, in the same order,
// made without styling the rest of the text.
std::vector<StyleRun> styleRuns(const MarkdownSyntaxTree &tree, const LineMap &map, QStringView text,
    const EditorTheme &theme, TextRange within);

} // namespace MarkdownStyler

} // namespace kelvo
