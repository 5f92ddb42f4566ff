#pragma once

#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QString>

namespace kelvo {

// What the editor widget does on behalf of the widget-free editor model: the
// reveal and selection policies decide, the host carries their decisions out
// on the real text view. Implemented by the editor widget; tests use a fake.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    // Replaces a range of the text through the editor's undoable change
    // path, exactly as typing does (one undo step), and returns whether the
    // editor allowed the change. The host reports the change back to the
    // model (EditorTextModel::willChangeText, replaceText, textDidChange)
    // before it returns.
    virtual bool replaceText(TextRange range, const QString &replacement) = 0;
    // Moves the selection; the host reports it back through
    // EditorTextModel::selectionDidChange before it returns.
    virtual void setSelectedRange(TextRange range) = 0;
    virtual void scrollRangeToVisible(TextRange range) = 0;
};

} // namespace kelvo
