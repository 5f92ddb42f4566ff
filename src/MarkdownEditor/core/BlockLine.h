#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <optional>
#include <variant>

namespace kelvo {

// The grammar of the four one-line constructs that Markdown itself does not
// give meaning to: task lines (checklist items bound to a task by a marker
// comment), checklist items, embed lines (an image or drawing alone on its
// line) and table rows. Classification looks at one line only, so the same
// line always gets the same answer wherever it stands. This is the one
// definition of these formats for the whole program; every writer of task
// lines writes the canonical forms that parse() reads back:
//
//   "- [ ] " or "- [x] " + title + " <!-- kelvo:task:" + id + " -->"
//   "- [ ] " or "- [x] " + text
//   "![" + alt + "](" + path + ")"
//   "|" + cells joined by "|" + "|"
class BlockLine
{
public:
    struct TaskBlock
    {
        QString title;
        QString id; // at least 8 characters of hex digits and hyphens, as written
        bool isDone = false;
        friend bool operator==(const TaskBlock &, const TaskBlock &) = default;
    };
    struct Checklist
    {
        QString text;
        bool isDone = false;
        friend bool operator==(const Checklist &, const Checklist &) = default;
    };
    struct Drawing
    {
        QString alt;
        QString path;
        friend bool operator==(const Drawing &, const Drawing &) = default;
    };
    struct TableRow
    {
        QStringList cells;
        bool isSeparator = false;
        friend bool operator==(const TableRow &, const TableRow &) = default;
    };
    using Value = std::variant<TaskBlock, Checklist, Drawing, TableRow>;

    // Classifies one line given without its "\n"; none for an ordinary line.
    // A single carriage return at the end of the line is read as part of its
    // line break, so CRLF text classifies like LF text. Pure and cheap:
    // ordinary prose costs a couple of character tests.
    static std::optional<BlockLine> parse(QStringView line);
    // The table-row step of parse() alone.
    static std::optional<TableRow> parseTableRow(QStringView line);

    const Value &value() const { return m_value; }
    const TaskBlock *taskBlock() const { return std::get_if<TaskBlock>(&m_value); }
    const Checklist *checklist() const { return std::get_if<Checklist>(&m_value); }
    const Drawing *drawing() const { return std::get_if<Drawing>(&m_value); }
    const TableRow *tableRow() const { return std::get_if<TableRow>(&m_value); }

    friend bool operator==(const BlockLine &, const BlockLine &) = default;

private:
    explicit BlockLine(Value value)
        : m_value(std::move(value))
    { }
    Value m_value;
};

} // namespace kelvo
