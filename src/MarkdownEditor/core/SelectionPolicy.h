#pragma once

namespace kelvo {

class EditorTextModel;

// Keeps a collapsed caret off lines drawn as blocks (embeds and rules) and
// out of the middle of hidden markup, moving it on in its direction of
// travel; gives Backspace its meaning after hidden markup and block lines.
// Changes go through the model's host, as the user's own would. Does
// nothing in raw Markdown mode.
class SelectionPolicy
{
public:
    explicit SelectionPolicy(EditorTextModel &model);

    // First thing on every change of the selection.
    void adjustSelection();
    // For Backspace: true when the policy handled it (the editor then does
    // not delete a character itself).
    bool handleDeleteBackward();

    int lastCaretLocation() const { return m_lastCaretLocation; }

private:
    EditorTextModel &m_model;
    bool m_isAdjustingSelection = false;
    int m_lastCaretLocation = 0;
};

} // namespace kelvo
