#pragma once

#include "MarkdownEditor/core/SharedValue.h"
#include "MarkdownEditor/core/TableLayout.h"
#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kelvo {

// The per-line reading of the editor text: for every line (paragraph, its
// terminator included) its range, what kind of Markdown line it is and a hash
// of its text; beside the lines, the ranges of all links and images and the
// measured layout of every table. A map is made whole from one state of the
// text by LineMapBuilder and never changes; it is replaced, not edited. All
// ranges are in UTF-16 units of the text it was made from.
struct LineMap
{
    enum class BlockLinePosition : std::uint8_t { First, Middle, Last, Only };
    enum class TableRowKind : std::uint8_t { Header, Separator, Body };

    struct Heading
    {
        int level = 1;
        friend bool operator==(const Heading &, const Heading &) = default;
    };
    struct Bullet
    {
        int depth = 0;
        int markerLength = 0; // indentation + marker + blank
        friend bool operator==(const Bullet &, const Bullet &) = default;
    };
    struct Ordered
    {
        int depth = 0;
        int markerLength = 0; // indentation + digits + delimiter + blank
        int number = 0;
        friend bool operator==(const Ordered &, const Ordered &) = default;
    };
    struct Checklist
    {
        bool isDone = false;
        int depth = 0;
        int prefixLength = 0; // white space before "- ["
        friend bool operator==(const Checklist &, const Checklist &) = default;
    };
    struct TaskBlock
    {
        SharedValue<QString> title;
        SharedValue<QString> id;
        bool isDone = false;
        friend bool operator==(const TaskBlock &, const TaskBlock &) = default;
    };
    struct Blockquote
    {
        int depth = 1;
        friend bool operator==(const Blockquote &, const Blockquote &) = default;
    };
    struct CodeFence
    {
        TextRange blockRange;
        SharedValue<std::optional<QString>> language;
        bool isOpening = true;
        friend bool operator==(const CodeFence &, const CodeFence &) = default;
    };
    struct CodeLine
    {
        TextRange blockRange;
        BlockLinePosition position = BlockLinePosition::Only;
        SharedValue<std::optional<QString>> language;
        friend bool operator==(const CodeLine &, const CodeLine &) = default;
    };
    struct TableRow
    {
        TableCells cells; // plain cell texts; none for the delimiter row
        TableRowKind rowKind = TableRowKind::Body;
        TextRange groupRange; // all lines of the table
        friend bool operator==(const TableRow &, const TableRow &) = default;
    };
    struct Drawing
    {
        SharedValue<QString> alt;
        SharedValue<QString> path;
        friend bool operator==(const Drawing &, const Drawing &) = default;
    };
    struct Body
    {
        friend bool operator==(const Body &, const Body &) = default;
    };
    struct HtmlBlock
    {
        friend bool operator==(const HtmlBlock &, const HtmlBlock &) = default;
    };
    struct ThematicBreak
    {
        friend bool operator==(const ThematicBreak &, const ThematicBreak &) = default;
    };

    using Kind = std::variant<Heading, Bullet, Ordered, Checklist, TaskBlock, Blockquote, CodeFence, CodeLine,
        TableRow, Drawing, Body, HtmlBlock, ThematicBreak>;

    struct Line
    {
        TextRange paragraphRange; // terminator included
        Kind kind;
        std::size_t contentHash = 0; // of the text over paragraphRange; valid within one run only
    };
    // One for every line of the text: kept small (the large fields of the
    // kinds are shared values).
    static_assert(sizeof(Line) <= 48);

    std::vector<Line> lines;
    std::vector<TextRange> linkRanges; // links and images, enclosing ones first
    std::vector<TableInfo> tables; // in text order
    int sourceLength = 0;

    // The table whose first line begins at location (a table row's
    // groupRange.location), or null.
    const TableInfo *table(int location) const;

    // The line whose paragraph range holds offset, or null.
    const Line *line(int offset) const;
    // Index of that line, or -1.
    int lineIndex(int offset) const;

    // A text naming a kind with its payload (ranges left out), such as
    // "u0,2" or "tfalse|0A1B2C3D|Buy milk".
    static QString signature(const Kind &kind);
    // Whether two kinds have equal signatures, without building them.
    static bool sameSignature(const Kind &a, const Kind &b);
    static QString positionName(BlockLinePosition position);
    static QString rowKindName(TableRowKind kind);
};

// The bisection of LineMap::line over any sorted list of paragraph ranges.
int lineIndexOf(const std::vector<TextRange> &ranges, int offset);

} // namespace kelvo
