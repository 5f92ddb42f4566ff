#include "KelvoViews/EditorScreens/NoteEditorScreen.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Workspace/DrawingPicture.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/EditorScreens/ClipboardImagePaste.h"
#include "KelvoViews/EditorScreens/DrawingSheetHost.h"
#include "KelvoViews/EditorScreens/EmptyStateView.h"
#include "KelvoViews/EditorScreens/NoteEditorHeader.h"
#include "KelvoViews/EditorScreens/PageEditor.h"
#include "KelvoViews/TaskViews/TaskDetailPanelFactory.h"
#include "KelvoViews/ViewKit/WidgetRetirement.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace kelvo {

namespace {
constexpr int sidePadding = 32;
} // namespace

NoteEditorScreen::NoteEditorScreen(const QUuid &noteID, WorkspaceState &workspace,
    TaskDetailPanelFactory *panels, AppSettings *settings, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_panels(panels)
    , m_settings(settings)
    , m_noteID(noteID)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    auto *content = new QWidget(this);
    m_content = new QVBoxLayout(content);
    // The editor's page reaches past its text by its margin, so that the text
    // lines up with the header.
    m_content->setContentsMargins(
        sidePadding - MarkdownEditorView::pageMargin, 0, sidePadding - MarkdownEditorView::pageMargin, 0);
    m_content->setSpacing(0);
    m_row->addWidget(content, 1);

    m_drawingHost = new DrawingSheetHost(workspace, this);

    connect(&workspace.context(), &ModelContext::objectsDidChange, this, &NoteEditorScreen::refresh);
    connect(&workspace, &WorkspaceState::selectedTaskIDChanged, this, &NoteEditorScreen::updatePanel);
    connect(&workspace, &WorkspaceState::documentChanged, this, &NoteEditorScreen::documentReplaced);
    m_isRenamed = workspace.renamingItemID() == noteID;
    connect(&workspace, &WorkspaceState::renamingItemIDChanged, this, &NoteEditorScreen::renameChanged);
    if (m_settings) {
        connect(m_settings, &AppSettings::aiServiceInputsChanged, this,
            &NoteEditorScreen::updateDrawingConversion);
    }
    openNote();
}

void NoteEditorScreen::renameChanged()
{
    const bool renamed = m_workspace.renamingItemID() == m_noteID;
    if (!std::exchange(m_isRenamed, renamed) || renamed)
        return;
    // A new note starts with its name being typed in the sidebar. When the
    // name is in (Return or Escape), the field that had the keyboard is
    // gone, and what the user types next is the note's text: it goes there
    // rather than nowhere. Only while the note is still empty, and only
    // when no other field took the keyboard (a rename ended by a click
    // elsewhere leaves the keyboard where it went). Checked once the
    // sidebar has put the field away.
    QTimer::singleShot(0, this, [this] {
        const QWidget *focus = QApplication::focusWidget();
        if (!m_editor || !m_document || !m_document->text().isEmpty() || !isActiveWindow())
            return;
        if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
            return;
        m_editor->setFocus(Qt::OtherFocusReason);
    });
}

NoteEditorScreen::~NoteEditorScreen()
{
    // The editor asks this page while it lives: it goes first.
    delete m_editor;
}

void NoteEditorScreen::openNote()
{
    if (Note *note = m_workspace.fetchNote(m_noteID)) {
        m_document = m_workspace.openNote(*note);
        // The note's tasks follow its task lines as soon as it is shown, not
        // only after the first edit.
        if (m_document)
            m_workspace.syncTasksFromOpenNote();
    }
    refresh();
}

void NoteEditorScreen::refresh()
{
    const Note *note = m_workspace.fetchNote(m_noteID);
    if (!note) {
        delete m_editor;
        m_editor = nullptr;
        delete m_header;
        m_header = nullptr;
        if (!m_notFound) {
            m_notFound = new EmptyStateView(QStringLiteral("doc.questionmark"), tr("Note not found"),
                tr("The note may have been deleted."), m_content->parentWidget());
            m_content->addWidget(m_notFound, 1);
        }
        updatePanel();
        return;
    }
    if (m_document && !m_editor) {
        m_header = new NoteEditorHeader(m_content->parentWidget());
        m_header->setContentsMargins(MarkdownEditorView::textAlignedMargins());
        m_content->addWidget(m_header);
        m_offersConversion = canConvertDrawing();
        m_editor = makePageEditor(m_workspace, m_document, *this, m_content->parentWidget());
        connect(m_editor, &MarkdownEditorView::documentChanged, &m_workspace,
            &WorkspaceState::scheduleNoteTaskSync);
        connect(m_editor, &MarkdownEditorView::taskDetailsRequested, &m_workspace,
            &WorkspaceState::selectTaskByMarker);
        connect(
            m_editor, &MarkdownEditorView::editDrawingRequested, &m_workspace, &WorkspaceState::editDrawing);
        connect(
            m_editor, &MarkdownEditorView::convertDrawingRequested, this, &NoteEditorScreen::convertDrawing);
        connect(m_editor, &MarkdownEditorView::saveFailed, this, &NoteEditorScreen::saveFailed);
        m_content->addWidget(m_editor, 1);
    }
    if (m_header)
        m_header->setNote(*note);
    updatePanel();
}

void NoteEditorScreen::documentReplaced()
{
    // The editor must not outlive the document it shows: the workspace
    // replaced it (another note or file opened, this note closed), and the
    // old one is about to go.
    if (!m_document || m_workspace.document() == m_document)
        return;
    delete m_editor;
    m_editor = nullptr;
    m_document = nullptr;
}

bool NoteEditorScreen::isDrawingAsset(const QString &path) const
{
    return m_workspace.isDrawingImage(path);
}

bool NoteEditorScreen::canConvertDrawing() const
{
    return m_settings && m_settings->aiService();
}

bool NoteEditorScreen::pasteImage()
{
    return pasteClipboardImages(m_workspace);
}

void NoteEditorScreen::updateDrawingConversion()
{
    const bool offers = canConvertDrawing();
    if (!m_editor || offers == m_offersConversion)
        return;
    m_offersConversion = offers;
    m_editor->refreshDrawingActions();
}

void NoteEditorScreen::saveFailed(const DocumentError &error)
{
    // The workspace says it once (a store that refuses the text is
    // reported as the store's failure, which goes once a later try stores
    // it).
    m_workspace.reportDocumentSaveFailure(error.message);
}

void NoteEditorScreen::convertDrawing(const QString &path)
{
    const std::shared_ptr<const AIService> service = m_settings ? m_settings->aiService() : nullptr;
    if (!service || !m_document)
        return;
    if (std::optional<QByteArray> picture = DrawingPicture::read(m_workspace, path))
        m_workspace.ai()->convertDrawing(std::move(*picture), service);
}

TodoTask *NoteEditorScreen::selectedTask() const
{
    const std::optional<QUuid> &id = m_workspace.selectedTaskID();
    if (!id)
        return nullptr;
    TodoTask *task = m_workspace.fetchTask(*id);
    if (!task || task->isDeleted() || task->deletedAt() || task->noteID() != m_noteID)
        return nullptr;
    return task;
}

void NoteEditorScreen::updatePanel()
{
    TodoTask *task = m_panels && m_workspace.fetchNote(m_noteID) ? selectedTask() : nullptr;
    const std::optional<QUuid> id = task ? std::optional(task->id()) : std::nullopt;
    if (id == m_panelTaskID && (m_panel || !id))
        return;
    // The panel may be what asked for this (its Close button): it goes once
    // its handler is done.
    retireWidget(m_panel);
    m_panel = nullptr;
    m_panelTaskID.reset();
    if (!task)
        return;
    m_panel = m_panels->makeTaskDetailPanel(*task, this);
    if (m_panel) {
        m_panelTaskID = id;
        m_row->addWidget(m_panel, 0);
    }
}

void NoteEditorScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DSColor::contentBackground().resolve(dsAppearance(this)));
}

} // namespace kelvo
