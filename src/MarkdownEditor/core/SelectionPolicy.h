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
    // The next caret set at exactly `location` stays there, even on a line
    // that is drawn as a block: a command that writes "****" at a bare caret
    // (which reads as a rule until the user types) means the caret to stand
    // between the markers.
    void keepNextCaretAt(int location) { m_keptCaret = location; }

private:
    EditorTextModel &m_model;
    bool m_isAdjustingSelection = false;
    int m_lastCaretLocation = 0;
    int m_keptCaret = -1;
};

} // namespace kelvo
