#pragma once

#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/TaskBlockMetadata.h"
#include "MarkdownEditor/view/EditorScreenHost.h"

#include <QMargins>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace kelvo {

class EditorController;
class EditorCoordinator;
class EditorTextView;

// The Markdown editor as the note and linked-file screens place it: one
// document, shown and edited in place, with the host's lookups and answers
// (EditorScreenHost), telling the host what happened through its signals. The
// view makes its coordinator and text view once, and from then on pushes
// changes of the document's text
// that happen outside the editor (a task line rewritten by the workspace)
// into it. A view shows one document for its whole life; another document
// needs another view. While a long text is still coming into the editor
// (EditorCoordinator::isLoading), a plain "Loading…" line shows below it.
//
// The view is the page: while the keyboard is in the text, the focus ring
// goes round the whole view, and the text keeps `pageMargin` px from its
// sides and `ringRoom` px from its bottom, so the ring never touches the
// text. A screen that lines the text up with something else places the view
// `pageMargin` px further out on each side, and leaves `ringRoom` px above
// it; a widget above the view lines up with the text within
// textAlignedMargins() (the text starts `textPadding` px inside the view).
//
// The document and the screen host must outlive the view. Main thread only.
class MarkdownEditorView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownEditorView)

public:
    using TaskMetaLookup = std::function<std::optional<TaskBlockMetadata>(const QString &markerId)>;

    static constexpr int pageMargin = 12;
    // What the focus ring takes round the page: room a screen leaves above
    // the view, which the view leaves below its text.
    static constexpr int ringRoom = 4;
    // How far the text's lines start inside the text view.
    static constexpr int textPadding = 5;
    // The contents margins of a widget placed in the view's column, above
    // it, that put the widget's contents in line with the text (the
    // screens' headers).
    static QMargins textAlignedMargins()
    {
        return { pageMargin + textPadding, 0, pageMargin + textPadding, ringRoom };
    }

    // controller (may be null) is attached to this editor, replacing any
    // editor it drove before; `host` may be null (see EditorScreenHost).
    MarkdownEditorView(MarkdownDocument *document, EditorController *controller, TaskMetaLookup taskMeta,
        EditorScreenHost *host, QWidget *parent = nullptr);
    ~MarkdownEditorView() override;

    // The host's answer about the drawings' actions changed (its AI service
    // came or went): every block is presented again.
    void refreshDrawingActions();

    // The tasks behind the task lines changed (or may have): their cards
    // show the host's data as it is now.
    void refreshTaskCards();

    MarkdownDocument *document() const { return m_document; }
    EditorCoordinator *coordinator() const { return m_coordinator; }
    EditorTextView *textView() const { return m_textView; }

Q_SIGNALS:
    // The coordinator's signals (EditorCoordinator), passed on.
    void documentChanged();
    void taskDetailsRequested(const QString &markerId);
    void editDrawingRequested(const QString &path);
    void convertDrawingRequested(const QString &path);
    void tagLinkActivated(const QUrl &link);
    void saveFailed(const DocumentError &error);

private:
    void documentTextChanged();

    MarkdownDocument *m_document;
    EditorTextView *m_textView = nullptr; // a child
    EditorCoordinator *m_coordinator = nullptr; // a child
    QLabel *m_loading = nullptr; // a child, shown while loading
};

} // namespace kelvo
