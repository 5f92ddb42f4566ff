#pragma once

#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include <QtCore/QStringView>
#include <optional>
#include <vector>

namespace kelvo {

// Turns one state of the editor text into its LineMap. The block structure
// comes from the parse (quotes, code blocks, HTML, rules, tables, headings,
// list items); the line grammar of BlockLine adds what the parser does not
// know (checklist items, task lines, embed lines, nested checklist items).
// The builder does not parse: it is handed the parse of the same text.
// Keeps nothing between calls (rebuild() is handed what it reuses), and
// measures no table (a table is measured when it is shown), so it may run
// on any thread: a long text's map is made beside its parse, away from the
// window's thread.
namespace LineMapBuilder {

LineMap build(QStringView text, const MarkdownSyntaxTree &tree);

// The map of `text` made from the map of an earlier state of the text
// (`previous`, made by build() or rebuild() from `previousTree`): the
// top-level blocks before and after the change that the parser
// reads as it did keep their lines, links and tables (moved by the change's
// length), and only the blocks between are read again, so a keystroke costs
// what its block costs rather than the whole text. The result equals
// build(text, tree). None where that cannot be made sure of cheaply:
// a text with link reference definitions (they reach into every block) or
// paragraph separators, or a change that leaves no block as it was; the
// caller builds the whole map then.
std::optional<LineMap> rebuild(const LineMap &previous, const MarkdownSyntaxTree &previousTree,
    QStringView text, const MarkdownSyntaxTree &tree);

// What update() did: the lines [firstLine, firstLine + lineCount) were read
// again, over [start, newEnd) of the new text, where [start, oldEnd) of the
// earlier text was; `replaced` holds the lines they replaced.
struct Update
{
    int firstLine = 0;
    int lineCount = 0;
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
    std::vector<LineMap::Line> replaced;
};

// The map of `text` made in place from `map`, the map of the text before an
// edit (made by build() or update()), after
// MarkdownSyntaxTree::update() made `tree` the parse of `text` and reported
// `change`: the lines of the blocks parsed again are read again, the lines,
// links and tables after them only move. The result equals
// build(text, tree). None, and the map as it was, where that cannot
// be made sure of (the caller builds the whole map then).
std::optional<Update> update(
    LineMap &map, QStringView text, const MarkdownSyntaxTree &tree, const MarkdownSyntaxTree::Change &change);

// A map of `text` made in place from `map`, the map of the text before an
// edit that left its first `head` and last `tail` UTF-16 units alike, with
// no parse: for a text whose parse is being made elsewhere meanwhile. The
// lines the edit touched are read again as lines of the kinds they had (the
// lines it added: a quote's or a code block's lines as the last of them,
// others as body lines), the links that meet them go, and everything after
// them moves. Not what build() makes, but a map of this text's lines that
// its readers can rely on until the parse comes. Returns the range of the
// lines read again.
TextRange follow(LineMap &map, QStringView text, int head, int tail);

// The paragraph ranges of a text: each ends after "\n", "\r", "\r\n" or
// U+2029 and includes it; a final terminator is not followed by an empty
// line, and the empty text has none.
std::vector<TextRange> paragraphRanges(QStringView text);

// The paragraph that holds location (terminator included); at the end of a
// text that ends with a terminator, the empty range there.
TextRange paragraphRangeAt(QStringView text, int location);

} // namespace LineMapBuilder

} // namespace kelvo
