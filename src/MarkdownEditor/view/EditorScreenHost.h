#pragma once

#include <QString>

namespace kelvo {

// What the editor asks the screen that shows it and must have answered at
// once: while it lays out a line with an embed, and when the user pastes.
// What the editor tells the screen goes through the signals of
// EditorCoordinator and MarkdownEditorView instead. Without a host no embed
// is a drawing, drawings offer no actions and every paste is text.
class EditorScreenHost
{
public:
    virtual ~EditorScreenHost() = default;
    // Whether an embed path names a drawing (else it shows as an image).
    virtual bool isDrawingAsset(const QString &path) const = 0;
    // Whether a drawing offers to be edited, and to be turned into text with
    // AI; asked each time a drawing is laid out.
    virtual bool canEditDrawing() const = 0;
    virtual bool canConvertDrawing() const = 0;
    // Asked first on paste: true when the screen inserted an image.
    virtual bool pasteImage() = 0;
};

} // namespace kelvo
