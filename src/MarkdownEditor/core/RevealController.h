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

    // After every change of the selection and of the text.
    void update();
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
