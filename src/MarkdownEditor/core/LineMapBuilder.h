#pragma once

#include "MarkdownEditor/core/LineMap.h"

#include <QtCore/QStringView>
#include <optional>
#include <vector>

namespace kelvo {

class EditorTheme;
class MarkdownSyntaxTree;

// Turns one state of the editor text into its LineMap. The block structure
// comes from the parse (quotes, code blocks, HTML, rules, tables, headings,
// list items); the line grammar of BlockLine adds what the parser does not
// know (checklist items, task lines, embed lines, nested checklist items).
// The builder does not parse: it is handed the parse of the same text.
// Keeps nothing between calls (rebuild() is handed what it reuses). Main
// thread only (tables are measured).
namespace LineMapBuilder {

// Tables are measured in the theme's cell fonts; a headless caller without
// fonts passes no theme and gets estimated table sizes.
LineMap build(QStringView text, const MarkdownSyntaxTree &tree, const EditorTheme *theme);

// The map of `text` made from the map of an earlier state of the text
// (`previous`, made by build() or rebuild() from `previousTree` and the same
// theme): the top-level blocks before and after the change that the parser
// reads as it did keep their lines, links and tables (moved by the change's
// length), and only the blocks between are read again, so a keystroke costs
// what its block costs rather than the whole text. The result equals
// build(text, tree, theme). None where that cannot be made sure of cheaply:
// a text with link reference definitions (they reach into every block) or
// paragraph separators, or a change that leaves no block as it was; the
// caller builds the whole map then.
std::optional<LineMap> rebuild(const LineMap &previous, const MarkdownSyntaxTree &previousTree,
    QStringView text, const MarkdownSyntaxTree &tree, const EditorTheme *theme);

// The paragraph ranges of a text: each ends after "\n", "\r", "\r\n" or
// U+2029 and includes it; a final terminator is not followed by an empty
// line, and the empty text has none.
std::vector<TextRange> paragraphRanges(QStringView text);

// The paragraph that holds location (terminator included); at the end of a
// text that ends with a terminator, the empty range there.
TextRange paragraphRangeAt(QStringView text, int location);

} // namespace LineMapBuilder

} // namespace kelvo
