#pragma once

#include "MarkdownEditor/core/MarkdownDocument.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace kelvo {

class DrawingSheetHost;
class EmptyStateView;
class MarkdownEditorView;
class NoteEditorHeader;
class TaskDetailPanelFactory;
class TodoTask;
class WorkspaceState;

// The page of one note: its header, the Markdown editor over the note's open
// document, and right of them the task detail panel while the selected task
// is one of this note's tasks (not in the Trash).
//
// When made it opens the note through the workspace (which saves whatever
// was open before) and brings the note's tasks in step with its task lines
// at once. Editing schedules the workspace's note-to-task pass; the editor
// saves the text into the note a second after the last change. The page
// itself never writes the note and does nothing when it goes: the document
// stays the workspace's open document.
//
// A note in the Trash opens and edits like any other. A note that is not in
// the store (never was, or was removed while shown) shows "Note not found";
// nothing is opened for it.
//
// While the workspace holds a drawing session the drawing canvas covers the
// page; the editor's drawings open on it (onEditDrawing), and pasted images
// become assets of the note. `panels` may be null (no detail panel is shown
// then).
//
// The workspace and the panel factory must outlive the page. Main thread
// only.
class NoteEditorScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditorScreen)

public:
    NoteEditorScreen(const QUuid &noteID, WorkspaceState &workspace, TaskDetailPanelFactory *panels,
        QWidget *parent = nullptr);
    ~NoteEditorScreen() override;

    const QUuid &noteID() const { return m_noteID; }
    // The open document this page edits; null before it opened or when the
    // note was not found.
    MarkdownDocument *document() const { return m_document; }
    // The pieces, for tests; null while not shown.
    NoteEditorHeader *header() const { return m_header; }
    MarkdownEditorView *editor() const { return m_editor; }
    EmptyStateView *notFound() const { return m_notFound; }
    QWidget *detailPanel() const { return m_panel; }
    DrawingSheetHost *drawingHost() const { return m_drawingHost; }
    // The id of the task whose panel is shown.
    const std::optional<QUuid> &panelTaskID() const { return m_panelTaskID; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openNote();
    void refresh();
    void updatePanel();
    void documentReplaced();
    TodoTask *selectedTask() const;

    WorkspaceState &m_workspace;
    TaskDetailPanelFactory *m_panels; // not owned; may be null
    QUuid m_noteID;
    QPointer<MarkdownDocument> m_document; // the workspace's
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_content = nullptr;
    NoteEditorHeader *m_header = nullptr; // child
    MarkdownEditorView *m_editor = nullptr; // child
    EmptyStateView *m_notFound = nullptr; // child
    DrawingSheetHost *m_drawingHost = nullptr; // child
    QPointer<QWidget> m_panel;
    std::optional<QUuid> m_panelTaskID;
};

} // namespace kelvo
