#pragma once

#include "MarkdownEditor/core/LineMap.h"

#include <QtCore/QStringView>
#include <vector>

namespace kelvo {

class EditorTheme;
class MarkdownSyntaxTree;

// Turns one state of the editor text into its LineMap. The block structure
// comes from the parse (quotes, code blocks, HTML, rules, tables, headings,
// list items); the line grammar of BlockLine adds what the parser does not
// know (checklist items, task lines, embed lines, nested checklist items).
// The builder does not parse: it is handed the parse of the same text.
// Keeps nothing between calls. Main thread only (tables are measured).
namespace LineMapBuilder {

// Tables are measured in the theme's cell fonts; a headless caller without
// fonts passes no theme and gets estimated table sizes.
LineMap build(QStringView text, const MarkdownSyntaxTree &tree, const EditorTheme *theme);

// The paragraph ranges of a text: each ends after "\n", "\r", "\r\n" or
// U+2029 and includes it; a final terminator is not followed by an empty
// line, and the empty text has none.
std::vector<TextRange> paragraphRanges(QStringView text);

// The paragraph that holds location (terminator included); at the end of a
// text that ends with a terminator, the empty range there.
TextRange paragraphRangeAt(QStringView text, int location);

} // namespace LineMapBuilder

} // namespace kelvo
