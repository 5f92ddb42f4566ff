#pragma once

#include "MarkdownEditor/core/TextRange.h"

#include <QString>

namespace kelvo {

class EditorCoordinator;

// The editor's commands: each one an edit of the Markdown source through
// the editor's change path (one undo step), after which the styling, the
// hidden markup and the block drawing follow as they do for typing. Keeps
// no state; every call reads the current text, selection and line map.
// Without a text view every command does nothing. Main thread only.
class EditorCommands
{
public:
    explicit EditorCommands(EditorCoordinator &coordinator)
        : m_coordinator(coordinator)
    { }

    // Flips the checkbox of the checklist item or task line that starts at
    // linePosition: the character between its brackets becomes "x", or a
    // blank when it was ticked. The selection stays.
    void toggleCheckbox(int linePosition);
    // Tells the host which task the task line at linePosition names.
    void openTaskDetails(int linePosition);

private:
    bool hasTextView() const;
    const QString &text() const;

    EditorCoordinator &m_coordinator;
};

} // namespace kelvo
