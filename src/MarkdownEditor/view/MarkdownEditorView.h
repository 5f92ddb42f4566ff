#pragma once

#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/TaskBlockMetadata.h"
#include "MarkdownEditor/view/EditorCallbacks.h"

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

    using Callbacks = EditorCallbacks;

    // controller (may be null) is attached to this editor, replacing any
    // editor it drove before.
    MarkdownEditorView(MarkdownDocument *document, EditorController *controller, TaskMetaLookup taskMeta,
        Callbacks callbacks, QWidget *parent = nullptr);
    ~MarkdownEditorView() override;

    // Gives the drawings' "convert to text" action, or takes it away with
    // an empty function (the host's AI service came or went); every block
    // is presented again. The other callbacks stay as they were installed.
    void setConvertDrawing(std::function<void(const QString &path)> convert);

    // The tasks behind the task lines changed (or may have): their cards
    // show the host's data as it is now.
    void refreshTaskCards();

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
