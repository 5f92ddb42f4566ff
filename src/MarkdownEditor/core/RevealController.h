#pragma once

#include "MarkdownEditor/core/TextRange.h"

#include <optional>
#include <vector>

namespace kelvo {

class EditorTextModel;

// Decides which constructs show their Markdown source: the table that holds
// the caret (shown as source, not as a table), the fence lines of the code
// block that holds the caret, and the link or image the caret is inside.
// The restyle engine leaves out every presentation run that meets a
// revealed range. Does nothing in raw Markdown mode.
class RevealController
{
public:
    explicit RevealController(EditorTextModel &model);

    // After every change of the selection: the revealed ranges follow the
    // caret, and what they show or hide now is restyled.
    void update();
    // The revealed ranges follow the caret and the current line map; what
    // they show or hide now is left to the caller to restyle: the ranges to
    // restyle (the old revealed ranges and the new), none when nothing
    // changed. After every change of the text, before its restyle.
    std::vector<TextRange> refresh();
    // Shows the selection (after a change of what is revealed).
    void scrollToSelection();
    // The text changed: range (of the old text) gave way to insertedLength
    // characters. The revealed ranges move with the text.
    void textReplaced(TextRange range, int insertedLength);
    // A whole new text: nothing of it is revealed yet.
    void reset();
    // Whether range meets any revealed range.
    bool isRevealed(TextRange range) const;

    std::optional<TextRange> revealedTableGroup() const { return m_revealedTableGroup; }
    const std::vector<TextRange> &revealedRanges() const { return m_revealedRanges; }

private:
    EditorTextModel &m_model;
    std::optional<TextRange> m_revealedTableGroup;
    std::vector<TextRange> m_revealedRanges;
};

} // namespace kelvo
