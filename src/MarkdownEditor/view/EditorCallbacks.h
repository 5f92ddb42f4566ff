#pragma once

#include "MarkdownEditor/core/MarkdownDocument.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace kelvo {

// What the screen that shows an editor is told of, and asked.
struct EditorCallbacks
{
    // After every change of the text, once the document holds it.
    std::function<void()> onDocumentChange;
    // The user asks to edit a drawing, or to turn it into text with AI.
    std::function<void(const QString &path)> onEditDrawing;
    std::function<void(const QString &path)> onConvertDrawing;
    // Whether an embed path names a drawing (else it shows as an image).
    std::function<bool(const QString &path)> isDrawingAsset;
    // A task card was clicked: the marker id of its task line.
    std::function<void(const QString &markerId)> onOpenTaskDetails;
    // Asked first on paste: true when the host inserted an image.
    std::function<bool()> onPasteImage;
    // The delayed save failed; the document keeps its unsaved mark.
    std::function<void(const DocumentError &error)> onSaveFailed;
    // A tag link ("kelvo-tag:") was followed with Ctrl+click.
    std::function<void(const QUrl &link)> onOpenTagLink;
};

} // namespace kelvo
