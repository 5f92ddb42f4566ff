#include "MarkdownEditor/view/MarkdownEditorView.h"

#include "MarkdownEditor/core/CanonicalText.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"

#include <QVBoxLayout>

namespace kelvo {

MarkdownEditorView::MarkdownEditorView(MarkdownDocument *document, EditorController *controller,
    TaskMetaLookup taskMeta, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_textView = new EditorTextView(this);
    layout->addWidget(m_textView);
    setFocusProxy(m_textView);

    m_coordinator = new EditorCoordinator(document, std::move(taskMeta), this);
    m_coordinator->callbacks = std::move(callbacks);
    m_coordinator->attachTextView(m_textView);
    if (controller)
        controller->attach(m_coordinator, m_coordinator);

    connect(document, &MarkdownDocument::textChanged, this, &MarkdownEditorView::documentTextChanged);
}

MarkdownEditorView::~MarkdownEditorView()
{
    // The coordinator goes before the text view it lays out.
    delete m_coordinator;
    m_coordinator = nullptr;
}

void MarkdownEditorView::setConvertDrawing(std::function<void(const QString &path)> convert)
{
    m_coordinator->callbacks.onConvertDrawing = std::move(convert);
    m_coordinator->restyleAll();
}

void MarkdownEditorView::refreshTaskCards()
{
    m_coordinator->refreshTaskCards();
}

void MarkdownEditorView::documentTextChanged()
{
    // The editor's own edits are in the editor already; only a change made
    // elsewhere needs comparing (which reads the whole text).
    if (!m_coordinator || m_coordinator->isWritingDocument())
        return;
    const QString text = m_document->editorText();
    if (isCanonicallyEqual(text, m_coordinator->editorText()))
        return;
    m_coordinator->replaceTextFromOutside(text);
}

} // namespace kelvo
