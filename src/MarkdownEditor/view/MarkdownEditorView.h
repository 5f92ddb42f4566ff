#pragma once

#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/TaskBlockMetadata.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace kelvo {

class EditorController;
class EditorCoordinator;
class EditorTextView;

// The Markdown editor as the note and linked-file screens place it: one
// document, shown and edited in place, with the host's lookups and
// callbacks. The view makes its coordinator and text view once, installs
// the callbacks once, and from then on pushes changes of the document's text
// that happen outside the editor (a task line rewritten by the workspace)
// into it. A view shows one document for its whole life; another document
// needs another view.
//
// The document must outlive the view. Main thread only.
class MarkdownEditorView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownEditorView)

public:
    using TaskMetaLookup = std::function<std::optional<TaskBlockMetadata>(const QString &markerId)>;

    struct Callbacks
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
        // The delayed save failed; the document stays unsaved.
        std::function<void(const DocumentError &error)> onSaveFailed;
        // A tag link ("kelvo-tag:") was followed with Ctrl+click.
        std::function<void(const QUrl &link)> onOpenTagLink;
    };

    // controller (may be null) is attached to this editor, replacing any
    // editor it drove before.
    MarkdownEditorView(MarkdownDocument *document, EditorController *controller, TaskMetaLookup taskMeta,
        Callbacks callbacks, QWidget *parent = nullptr);
    ~MarkdownEditorView() override;

    MarkdownDocument *document() const { return m_document; }
    EditorCoordinator *coordinator() const { return m_coordinator; }
    EditorTextView *textView() const { return m_textView; }

private:
    void documentTextChanged();

    MarkdownDocument *m_document;
    EditorTextView *m_textView = nullptr; // a child
    EditorCoordinator *m_coordinator = nullptr; // a child
};

} // namespace kelvo
