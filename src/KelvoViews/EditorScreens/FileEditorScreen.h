#pragma once

#include "DesignSystem/DSAlert.h"
#include "FileAccessKit/FileError.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorScreenHost.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QVBoxLayout;

namespace kelvo {

class DrawingSheetHost;
class DSTextLabel;
class EmptyStateView;
class FileEditorHeader;
class MarkdownEditorView;
class UnsavedEditsNotice;

// The page of one Markdown file of a linked folder: its header (name and
// place in the linked folder) and the Markdown editor over the file's open
// document, or "Couldn't open file" when it cannot be read (saying so when
// access was denied; "File too large to edit" when it is larger than the
// editor can hold).
//
// When made it opens the file through the workspace (which saves whatever
// was open before); the editor writes the file a second after the last
// change. Other programs may change the file meanwhile, so after every
// rescan of the linked folders the page reads the file again:
// - the file changed outside since the page last loaded or saved it, and the
//   editor holds no unsaved edits: the new text replaces the editor's
//   without a question;
// - it changed outside and there are unsaved edits: "File changed on disk"
//   asks whether to reload (the edits are lost) or keep this version (it is
//   written over the other), once per outside change;
// - the disk still holds what the page loaded or saved last (the page's own
//   saves, rescans caused by other files, typing since): nothing happens;
// - another program moved, renamed or deleted the file and the editor holds
//   unsaved edits: "File moved or deleted" offers to save them at the old
//   place or to discard them (the file is not created again unasked).
// A read that fails otherwise leaves the page as it is; a reload that
// cannot read the file any more shows "Couldn't open file". A reload keeps
// the caret's line and column and the scroll position where the new text
// has them. A save never writes over an outside change nor creates a file
// that went away (the workspace refuses both); when the editor's delayed
// save meets one before the rescan does, the same alerts ask. While a
// question waits for its answer the editor's delayed save waits.
//
// Every alert of the page comes unasked, while the user may be typing
// (DSAlert::setAppearsUnasked): no key answers it, and the keys go on into
// the editor until the user turns to the alert. Closing a question without
// an answer (Escape, the window manager's close, "Keep Editing") means "not
// now": the question stays with the document and its edits, also when the
// user leaves the file. While it waits, a notice above the editor says that
// the edits are not saved and why, and its "Choose…" brings the question
// back; so does the menu's Save (Ctrl+S), on the page or after the user
// left it (the page comes back and the question takes the keyboard).
//
// A file with bytes that are not UTF-8 is saved only with the user's
// consent: at the first edit the page says what saving would do and offers
// to keep editing (nothing is written, the question waits), to discard the
// edits, or to save anyway.
//
// A long file is read away from the window's thread: until it is in, the
// page shows its header and "Loading…" and holds the keyboard, which then
// goes on to the editor. The keys typed meanwhile (Return, Backspace and
// pastes among them) go to the editor in the order typed once the text is
// in, where its caret opens, as if typed there. A read that fails says why.
//
// While the workspace holds a drawing session the drawing canvas covers the
// page; a drawing saved there is written beside the file. Drawings in a file
// cannot be reopened on the canvas; pasted images are written beside it.
//
// The workspace and the linked folders (may be null: no header location and
// no disk checks) must outlive the page. Main thread only.
class FileEditorScreen final : public QWidget, public EditorScreenHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileEditorScreen)

public:
    FileEditorScreen(const QString &path, WorkspaceState &workspace, LinkedFoldersState *linkedFolders,
        QWidget *parent = nullptr);
    ~FileEditorScreen() override;

    const QString &path() const { return m_path; }
    MarkdownDocument *document() const { return m_document; }
    bool loadFailed() const { return m_failed != nullptr; }
    // The pieces, for tests; null while not shown.
    FileEditorHeader *header() const { return m_header; }
    MarkdownEditorView *editor() const { return m_editor; }
    EmptyStateView *failure() const { return m_failed; }
    // Shown while the document's question waits for an answer; null without
    // an editor.
    UnsavedEditsNotice *unsavedEditsNotice() const { return m_notice; }
    // "Loading…" while a long file is read; null otherwise.
    DSTextLabel *loadingText() const { return m_loadingText; }
    // The alert on screen, or null: "File changed on disk", "File moved or
    // deleted", or the question about bytes that are not UTF-8.
    DSAlert *diskConflictAlert() const { return m_alert; }
    DrawingSheetHost *drawingHost() const { return m_drawingHost; }

    // Compares the file on disk with what the page last loaded or saved and
    // acts as described above. Runs after every rescan of the linked folders
    // (when the document's own save is under way, once it has ended).
    void checkDiskVersion();

    // The alert's two answers.
    void reloadFromDisk();
    void keepMyVersion();

    // EditorScreenHost: the workspace tells drawings from images and takes
    // pasted images; a file's drawings offer no actions.
    bool isDrawingAsset(const QString &path) const override;
    bool canEditDrawing() const override { return false; }
    bool canConvertDrawing() const override { return false; }
    bool pasteImage() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Drops the editor (and the rest of the content); whether it had the
    // keyboard focus.
    bool clearContent();
    void present(MarkdownDocument *document, bool focus = false);
    void addHeader();
    void documentReplaced();
    FileResult<QByteArray> readDisk() const;
    // Whether the file holds `content` (LinkedFileText::holds()).
    FileResult<bool> diskHolds(const CoordinatedFile::Content &content) const;
    void saveFailed(const DocumentError &error);
    // Asks "File changed on disk" about the disk's bytes.
    void showDiskConflict(const CoordinatedFile::Content &disk);
    // At the first edit of a file with bytes that are not UTF-8.
    void askToReplaceUndecodableBytes();
    // Tells that another program moved, renamed or deleted the file while
    // the editor holds edits, and offers to save them at the old place or
    // to discard them.
    void showFileGone();
    // Shows the alert (in place of one on screen) and records its question
    // with the workspace's document; the editor's delayed save waits while
    // the question is open. `answered` runs with the button chosen, after
    // the alert closed; an alert closed without one leaves the question
    // open.
    void openAlert(
        DSAlert *alert, WorkspaceState::FileQuestion question, std::function<void(QPushButton *)> answered);
    // Closes the alert on screen without an answer.
    void dropAlert();
    // Asks the document's open question again (a page made for a file whose
    // question went unanswered), as far as the disk now calls for it.
    void askAgain();
    // The user asked to save while the document's question waits: it is
    // asked (again, when no alert shows it) and takes the keyboard.
    void askOnRequest();
    // The disk holds the editor's text: no question is left.
    void settle(const CoordinatedFile::Content &disk);
    // While the document's question waits: the editor's delayed save waits
    // too, and the notice says that the edits are not saved and why.
    void followQuestion();
    // The document's save ended: a change of the disk seen meanwhile is
    // looked at now.
    void lookAtDiskAfterSave();

    WorkspaceState &m_workspace;
    QPointer<LinkedFoldersState> m_linkedFolders;
    QString m_path;
    QPointer<MarkdownDocument> m_document; // the workspace's
    // What the file held when the workspace last read or saved it, or when
    // the page last found it changed: what the disk holds unless another
    // program changed it since.
    CoordinatedFile::Content m_diskContent;
    // The file is being read (WorkspaceState::openFileSoon); the disk
    // changed meanwhile.
    bool m_loading = true;
    bool m_diskChangedWhileLoading = false;
    // The keys the page took while the file was read, for its editor.
    std::vector<std::unique_ptr<QKeyEvent>> m_keysWhileLoading;
    // The disk changed while the document's own save was under way.
    bool m_diskChangedWhileSaving = false;
    QVBoxLayout *m_content = nullptr;
    FileEditorHeader *m_header = nullptr; // child
    MarkdownEditorView *m_editor = nullptr; // child
    EmptyStateView *m_failed = nullptr; // child
    UnsavedEditsNotice *m_notice = nullptr; // child, with the editor
    DSTextLabel *m_loadingText = nullptr; // child, while the file is read
    DrawingSheetHost *m_drawingHost = nullptr; // child
    QPointer<DSAlert> m_alert;
};

} // namespace kelvo
