#pragma once

#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorScreenHost.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace kelvo {

class AppSettings;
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
// page; the editor's drawings open on it, and pasted images
// become assets of the note. While the settings give an AI service the
// drawings also offer "convert to text": the drawing's picture goes to the
// workspace's AI controller, whose result the window shows for review; the
// action comes and goes with the service. `panels` may be null (no detail
// panel is shown then), `settings` too (no conversion then).
//
// The workspace, the panel factory and the settings must outlive the page.
// Main thread only.
class NoteEditorScreen final : public QWidget, public EditorScreenHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditorScreen)

public:
    NoteEditorScreen(const QUuid &noteID, WorkspaceState &workspace, TaskDetailPanelFactory *panels,
        AppSettings *settings = nullptr, QWidget *parent = nullptr);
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

    // EditorScreenHost: the workspace tells drawings from images and takes
    // pasted images; drawings can always be edited, and turned into text
    // while the settings give an AI service.
    bool isDrawingAsset(const QString &path) const override;
    bool canEditDrawing() const override { return true; }
    bool canConvertDrawing() const override;
    bool pasteImage() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openNote();
    void refresh();
    void updatePanel();
    void documentReplaced();
    // Once the name of an empty note is in, the keyboard goes to its text.
    void renameChanged();
    TodoTask *selectedTask() const;
    // The editor offers the drawing conversion again when the AI service
    // came or went.
    void updateDrawingConversion();
    // Has the workspace report that the editor's delayed save failed.
    void saveFailed(const DocumentError &error);
    // Sends the picture of the note's drawing at `path` (as written in the
    // text) to the AI; does nothing without a service or for a path that
    // names no drawing of the note, and reports a file that cannot be read
    // (DrawingPicture).
    void convertDrawing(const QString &path);

    WorkspaceState &m_workspace;
    TaskDetailPanelFactory *m_panels; // not owned; may be null
    AppSettings *m_settings; // not owned; may be null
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
    bool m_offersConversion = false; // what the editor was last told
    bool m_isRenamed = false; // whether the sidebar is renaming this note
};

} // namespace kelvo
