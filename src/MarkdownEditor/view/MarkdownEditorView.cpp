#include "MarkdownEditor/view/MarkdownEditorView.h"

#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSMetrics.h"
#include "MarkdownEditor/core/CanonicalText.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/LayoutFragment.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvo {

MarkdownEditorView::MarkdownEditorView(MarkdownDocument *document, EditorController *controller,
    TaskMetaLookup taskMeta, EditorScreenHost *host, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
{
    auto *layout = new QVBoxLayout(this);
    // Below the text the room of the ring, which at the window's bottom
    // edge is drawn just inside the page.
    static_assert(ringRoom >= DSFocusRing::gap + DSFocusRing::ringWidth);
    static_assert(textPadding == kLineFragmentPadding);
    layout->setContentsMargins(pageMargin, 0, pageMargin, ringRoom);
    m_textView = new EditorTextView(this);
    layout->addWidget(m_textView);
    DSFocusRing::setTarget(m_textView, this, DSRadius::control);
    m_loading = new QLabel(tr("Loading…"), this);
    m_loading->setObjectName(QStringLiteral("loadingLabel"));
    m_loading->setContentsMargins(8, 4, 8, 4);
    m_loading->hide();
    layout->addWidget(m_loading);
    setFocusProxy(m_textView);

    m_coordinator = new EditorCoordinator(document, std::move(taskMeta), this);
    m_coordinator->setScreenHost(host);
    connect(m_coordinator, &EditorCoordinator::documentChanged, this, &MarkdownEditorView::documentChanged);
    connect(m_coordinator, &EditorCoordinator::taskDetailsRequested, this,
        &MarkdownEditorView::taskDetailsRequested);
    connect(m_coordinator, &EditorCoordinator::editDrawingRequested, this,
        &MarkdownEditorView::editDrawingRequested);
    connect(m_coordinator, &EditorCoordinator::convertDrawingRequested, this,
        &MarkdownEditorView::convertDrawingRequested);
    connect(m_coordinator, &EditorCoordinator::tagLinkActivated, this, &MarkdownEditorView::tagLinkActivated);
    connect(m_coordinator, &EditorCoordinator::saveFailed, this, &MarkdownEditorView::saveFailed);
    connect(m_coordinator, &EditorCoordinator::loadingChanged, m_loading, &QLabel::setVisible);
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
    // The text view, with the text and its lines (megabytes of a long
    // text), goes a turn later, once what is shown instead is painted: the
    // page that goes does not keep the window from answering as long as
    // all of it takes to free.
    m_textView->hide();
    m_textView->setParent(nullptr);
    QTimer::singleShot(0, m_textView, &QObject::deleteLater);
}

void MarkdownEditorView::refreshDrawingActions()
{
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
