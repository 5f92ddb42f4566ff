#pragma once

#include "MarkdownEditor/core/LinkDefinitions.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include <QtCore/QByteArrayView>
#include <cstdint>
#include <vector>

struct cmark_node;
struct cmark_parser;

namespace kelvo {

class ParseArena;

// Whole lines of a text parsed by cmark-gfm, with the extensions the editor
// reads (table, strikethrough, autolink, tag filter, task list), as they read
// within the whole text when the parser stands outside every block where
// they start (or, in a list, where an item of it or of a list that closes
// it starts).
//
// A link reference definition reaches every block: the definitions that
// stand elsewhere are handed to the parser before it starts, each where it
// stands (one standing before the part wins over the part's own of the same
// label, the part's own win over one standing after it), so that the part's
// links read as in the whole text. The definitions the part holds are read
// back from the parser with the line that closed each: the lines are fed one
// at a time from the first line that holds "]:" (where no definition can
// end before, the part is fed at once).
//
// A part of the text ends where the parser, having read the lines before,
// stands so that the lines after, read from there on their own, read as in
// the whole text (Standing): what decides it is where the parser stands,
// read from the parser itself, not what the part's nodes look like.
//
// cmark-gfm's extensions keep their special characters in one table for the
// whole process: parses take turns behind one lock, on any thread.
class ParsedPart
{
public:
    // Where the parser stood after it read a line, before the next one: the
    // one rule of where a part of the text may end, and the next start.
    class Standing
    {
    public:
        // Whether a part may end before `line` (its bytes) with the parts
        // after it read on their own, the next starting a new top-level
        // block there (`inList` false) or going on with the part's last
        // list with the item `line` starts (`inList` true). A new block:
        // where no block is open (the next line is read as at the start of
        // a text). Else the only open top-level block must be a list whose
        // last item is open, with nothing open in that item that a line
        // closes on its own line (an open fenced code block, a setext
        // heading: such a block would end on `line`, not at the part's
        // end); then a new block where `line` starts an item of another
        // list (a marker of another kind, left of the item's content and
        // of an indented code block), which closes the list as the part's
        // end does and starts a new one, and an item of the list where
        // `line` starts an item of that list (a marker of its kind, left of
        // the item's content), which closes that item as the part's end
        // does. In a top-level block quote, the only open top-level block,
        // whose last child is a list whose last item is open (as above),
        // a part may end before a line that goes on with the quote (a ">"
        // left of an indented code block, then a blank or none, but no tab)
        // with an item of that list, read as above after its marker: the
        // next part's quote then goes on with the part's last and its first
        // list with that list.
        bool endsBefore(QByteArrayView line, bool inList) const;
        // Whether a part may end before a line that the text before the
        // change read as a data row of a top-level table of `columns`
        // columns that starts at column `startColumn` (1-based, as the
        // parser places it), the rows after it going on with the part's
        // last table: where the only open top-level block is a table of as
        // many columns that starts at that column (its last row read whole:
        // a row is one line). A line is read against an open table by
        // nothing but its bytes, the table's column count and the column
        // the table starts at (a row is placed from there), so it reads
        // there as it did.
        bool endsBeforeRow(int columns, int startColumn) const
        {
            return m_kind == Kind::InTable && m_columns == columns && m_tableColumn == startColumn;
        }

    private:
        friend class ParsedPart;
        enum class Kind : std::uint8_t { Within, Outside, InItem, InQuotedItem, InTable };
        Kind m_kind = Kind::Within;
        // InItem, InQuotedItem: of its last item (in a quote, from the column
        // after the quote's marker)
        std::uint8_t m_contentColumn = 0;
        std::uint16_t m_listKind = 0; // InItem, InQuotedItem: see markerKind()
        std::uint16_t m_columns = 0; // InTable: of the table
        std::uint16_t m_tableColumn = 0; // InTable: where the table starts
    };

    // Parses `bytes`, the lines of the text from line `firstLine` (0-based),
    // into `arena`, whose Scope the caller holds while it reads the document
    // (which lives as long as the arena). With `noteStandings`, where the
    // parser stood before each line is noted (standingBefore()); else only
    // after the last one. `lead`, whole lines that hold no link reference
    // definition, is read before the part as the lines before its first
    // (a table's header line and delimiter row, where the part starts at a
    // row of that table): the part's nodes then start on line 1 plus the
    // lines of `lead`. Without `mayDefine`, `bytes` are known to hold no
    // "]:", so no definition (they are not searched for one).
    ParsedPart(ParseArena &arena, QByteArrayView bytes, int firstLine,
        const LinkDefinitions::Outside &outside = LinkDefinitions::Outside(), bool noteStandings = false,
        QByteArrayView lead = {}, bool mayDefine = true);
    ParsedPart(const ParsedPart &) = delete;
    ParsedPart &operator=(const ParsedPart &) = delete;

    cmark_node *document() const { return m_document; }
    // The definitions the part holds, in order, with their lines in the whole
    // text (see LinkDefinition::line).
    std::vector<LinkDefinition> &definitions() { return m_definitions; }
    // Where the parser stood after the part's last line, before the end of
    // the part closed what was open (Within where that line is unended).
    Standing standingAtEnd() const { return m_atEnd; }
    // Where it stood before line `line` of the text (0-based), one of the
    // part's after its first, where the part noted them; else Within.
    Standing standingBefore(int line) const;

    // What the marker a line starts with says of the list it joins (the
    // parser joins an item to the list before it when this is alike): its
    // bullet, or for a number the delimiter after it, marked apart; 0
    // where the line starts with no marker.
    static int markerKind(QByteArrayView line);

    static MarkdownSyntaxTree::NodeType nodeType(cmark_node *node);
    // The columns of a table of the parser's.
    static int tableColumns(cmark_node *table);

private:
    static Standing standingOf(cmark_parser *parser);

    cmark_node *m_document = nullptr;
    std::vector<LinkDefinition> m_definitions;
    Standing m_atEnd;
    int m_firstLine = 0;
    std::vector<Standing> m_standings; // before each line from m_firstLine on
};

} // namespace kelvo
