#pragma once

#include "MarkdownEditor/core/CaretMove.h"
#include "MarkdownEditor/core/TextRange.h"

namespace kelvo {

class EditorTextModel;

// Keeps a collapsed caret off lines drawn as blocks (embeds and rules) and
// out of the middle of hidden markup, moving it on in its direction of
// travel; keeps it inside the visible text of a line that begins or ends
// with hidden markup, so that what is typed never lands in front of a
// line's prefix or behind a task line's marker comment. Gives Backspace and
// Delete their meaning next to hidden markup and block lines: they remove
// markup whose removal shows, or a visible character, never a link's
// destination or a task's marker comment unseen.
//
// Changes go through the model's host, as the user's own would. Does
// nothing in raw Markdown mode.
class SelectionPolicy
{
public:
    explicit SelectionPolicy(EditorTextModel &model);

    // First thing on every change of the selection; `move` says how the
    // caret got there.
    void adjustSelection(CaretMove move = CaretMove::Place);
    // For Backspace and Delete: true when the policy handled the key (the
    // editor then does not delete a character itself).
    bool handleDeleteBackward();
    bool handleDeleteForward();

    // The part of the line holding position that the caret may stand in:
    // the line without the hidden prefix of a list item, checklist item,
    // task line, heading or quote, and without a task line's hidden marker
    // comment. Both ends are caret positions. The whole line (its break
    // excluded) in raw Markdown mode and on other lines.
    TextRange visibleSpan(int position);

    int lastCaretLocation() const { return m_lastCaretLocation; }
    // The next caret set at exactly `location` stays there, even on a line
    // that is drawn as a block: a command that writes "****" at a bare caret
    // (which reads as a rule until the user types) means the caret to stand
    // between the markers.
    void keepNextCaretAt(int location) { m_keptCaret = location; }

private:
    struct Line
    {
        TextRange paragraph; // its break included
        int contentEnd = 0; // where its break begins
        TextRange visible; // as visibleSpan()
    };
    Line lineAt(int position);
    int keepOffLineEdges(int caret, bool backward, bool step, int from);
    int keepOutOfHiddenRun(int caret, bool backward) const;
    bool deleteAtTaskLine(const Line &line, int caret, TextRange hidden);
    bool deleteLinkTail(TextRange hidden, int caret);
    bool joinWithTaskLine(const Line &task, const Line &other, int caret);
    void deleteRange(TextRange range, int caret);

    EditorTextModel &m_model;
    bool m_isAdjustingSelection = false;
    int m_lastCaretLocation = 0;
    int m_keptCaret = -1;
};

} // namespace kelvo
