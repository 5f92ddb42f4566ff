/*
 * Turns an offset in the text into an action on the line around it. Both commands first check for
 * a text view and the bounds, then widen the offset to its paragraph. Ticking relies on the
 * coordinator's line map for the kind of line, whereas opening parses the line's text and changes
 * nothing.
 */
#include "MarkdownEditor/view/EditorCommands.h"

#include "MarkdownEditor/core/BlockLine.h"
#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/view/EditorCoordinator.h"

namespace kelvo {

bool EditorCommands::hasTextView() const
{
    return m_coordinator.textView() != nullptr;
}

const QString &EditorCommands::text() const
{
    return m_coordinator.model().text();
}

void EditorCommands::toggleCheckbox(int offset)
{
    if (!hasTextView())
        return;
    const int length = int(text().size());
    if (offset < 0 || offset + 6 > length)
        return;
    const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text(), offset);
    const LineMap::Line *line = m_coordinator.lineMap()->line(paragraph.location);
    if (!line)
        return;
    // Stays -1 for a line of any other kind, which is then left alone.
    int box = -1;
    bool isDone = false;
    if (const auto *item = std::get_if<LineMap::Checklist>(&line->kind)) {
        // In "- [ ]" the character between the brackets is at index 3; a prefix of 2 moves it to
        // 5.
        box = paragraph.location + item->prefixLength + 3;
        isDone = item->isDone;
    } else if (const auto *task = std::get_if<LineMap::TaskBlock>(&line->kind)) {
        box = paragraph.location + 3;
        isDone = task->isDone;
    }
    if (box < 0 || box + 1 > length)
        return;
    // One character replaces one, so offsets after it stay valid.
    m_coordinator.replaceText({ box, 1 }, isDone ? QStringLiteral(" ") : QStringLiteral("x"));
}

void EditorCommands::openTaskDetails(int offset)
{
    if (!hasTextView() || !m_coordinator.onOpenTaskDetails)
        return;
    if (offset < 0 || offset > int(text().size()))
        return;
    const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text(), offset);
    QStringView line = QStringView(text()).mid(paragraph.location, paragraph.length);
    if (line.endsWith(u'\n'))
        line.chop(1);
    const std::optional<BlockLine> parsed = BlockLine::parse(line);
    if (parsed && parsed->taskBlock())
        m_coordinator.onOpenTaskDetails(parsed->taskBlock()->id);
}

} // namespace kelvo
