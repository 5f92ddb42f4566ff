#pragma once

#include "MarkdownEditor/core/LinkDefinitions.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include <QtCore/QByteArrayView>
#include <vector>

struct cmark_node;

namespace kelvo {

class ParseArena;

// Whole lines of a text parsed by cmark-gfm, with the extensions the editor
// reads (table, strikethrough, autolink, tag filter, task list), as they read
// within the whole text when the parser stands outside every block where
// they start (or, in a list, where an item of it starts).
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
// cmark-gfm's extensions keep their special characters in one table for the
// whole process: parses take turns behind one lock, on any thread.
class ParsedPart
{
public:
    // Parses `bytes`, the lines of the text from line `firstLine` (0-based),
    // into `arena`, whose Scope the caller holds while it reads the document
    // (which lives as long as the arena).
    ParsedPart(ParseArena &arena, QByteArrayView bytes, int firstLine,
        const LinkDefinitions::Outside &outside = LinkDefinitions::Outside());
    ParsedPart(const ParsedPart &) = delete;
    ParsedPart &operator=(const ParsedPart &) = delete;

    cmark_node *document() const { return m_document; }
    // The definitions the part holds, in order, with their lines in the whole
    // text (see LinkDefinition::line).
    std::vector<LinkDefinition> &definitions() { return m_definitions; }

    static MarkdownSyntaxTree::NodeType nodeType(cmark_node *node);

private:
    cmark_node *m_document = nullptr;
    std::vector<LinkDefinition> m_definitions;
};

} // namespace kelvo
