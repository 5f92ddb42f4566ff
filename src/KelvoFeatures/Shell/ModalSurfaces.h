#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>

namespace kelvo {

class AIController;
class ShellViewFactory;
class WorkspaceState;

// The window-level modal surfaces of the main window, each bound to a field
// of the workspace or its AI controller: the surface is shown (window-modal,
// never in a nested event loop) while its field holds, closes when the field
// is cleared elsewhere, and writes the field back when the user closes it.
//
// - isFilePickerPresented: a file dialog for one file of the request's MIME
//   types (a folder when they name "inode/directory"; any file without a
//   request). The chosen file goes to the request's onPick as it is at that
//   moment; closing sets the flag false and leaves the request alone.
// - pendingDeletion: "Delete “name”?" with the workspace's message, one
//   destructive button ("Delete Task", "Delete List", "Delete Note" or
//   "Delete Notebook and Notes") that runs confirmPendingDeletion(), and
//   Cancel. Closing clears pendingDeletion.
// - pendingSourceMove: the move's title and message, "Move Task" (runs
//   confirmPendingSourceMove()) and Cancel. Closing clears pendingSourceMove.
// - the AI controller's result, isVoiceCapturePresented and
//   isAssistantPresented: a sheet with the factory's view; closing clears the
//   field (the assistant's through closeAssistant(), which also ends the
//   conversation). Without a view from the factory nothing is shown.
// - the AI controller's error: the alert "AI action failed" with the error
//   as its message and "OK"; closing clears the error.
//
// The command palette is no window: the root view lays it over its content.
// Lives as long as `window`; main thread only.
class ModalSurfaces final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModalSurfaces)

public:
    ModalSurfaces(WorkspaceState &workspace, ShellViewFactory &views, QWidget *window);
    ~ModalSurfaces() override;

    // The surfaces while shown, else null; for the window and for tests.
    QFileDialog *filePicker() const { return m_filePicker; }
    QMessageBox *deletionDialog() const { return m_deletionDialog; }
    QMessageBox *sourceMoveDialog() const { return m_sourceMoveDialog; }
    QMessageBox *aiErrorAlert() const { return m_aiErrorAlert; }
    QDialog *resultSheet() const { return m_resultSheet; }
    QDialog *voiceCaptureSheet() const { return m_voiceCaptureSheet; }
    QDialog *assistantSheet() const { return m_assistantSheet; }

private:
    void updateFilePicker();
    void updateDeletionDialog();
    void updateSourceMoveDialog();
    void updateResultSheet();
    void updateVoiceCaptureSheet();
    void updateAssistantSheet();
    void updateAIErrorAlert();
    // Shows a window-modal sheet with the content `makeContent` gives while
    // `wanted` holds; closing it runs `clearField`.
    void updateSheet(QPointer<QDialog> &slot, bool wanted, const std::function<QWidget *()> &makeContent,
        const std::function<void()> &clearField);

    WorkspaceState &m_workspace;
    AIController &m_ai;
    ShellViewFactory &m_views;
    QWidget *m_window = nullptr; // not owned; our parent

    QPointer<QFileDialog> m_filePicker;
    QPointer<QMessageBox> m_deletionDialog;
    QPointer<QMessageBox> m_sourceMoveDialog;
    QPointer<QMessageBox> m_aiErrorAlert;
    QPointer<QDialog> m_resultSheet;
    QPointer<QDialog> m_voiceCaptureSheet;
    QPointer<QDialog> m_assistantSheet;
};

} // namespace kelvo
