#pragma once

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSFocusReturn.h"
#include "DesignSystem/DSSheet.h"

#include <QFileDialog>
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
// The alerts are the design system's (DSAlert), the sheets its DSSheet,
// centred over the window; each gives the keyboard back to where it was
// when it closes.
//
// - isFilePickerPresented: a file dialog for one file of the request's MIME
//   types (a folder when they name "inode/directory"; any file without a
//   request). The chosen file goes to the request's onPick as it is at that
//   moment; closing sets the flag false and leaves the request alone.
// - pendingDeletion: "Delete “name”?" with the workspace's message, one
//   destructive button ("Delete Task", "Delete List", "Delete Note" or
//   "Delete Notebook and Notes", the default) that runs
//   confirmPendingDeletion(), and Cancel (Escape). Closing clears
//   pendingDeletion.
// - pendingSourceMove: the move's title and message, "Move Task" (the
//   default; runs confirmPendingSourceMove()) and Cancel (Escape). Closing
//   clears pendingSourceMove.
// - the AI controller's result, isVoiceCapturePresented and
//   isAssistantPresented: a sheet with the factory's view; closing clears the
//   field (the assistant's through closeAssistant(), which also ends the
//   conversation). Without a view from the factory nothing is shown.
// - the AI controller's error: the alert "AI action failed" with the error
//   as its message and "OK" (Return and Escape), over the AI sheet that is
//   open (the request came from there), else over the window; closing clears
//   the error.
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
    DSAlert *deletionDialog() const { return m_deletionDialog; }
    DSAlert *sourceMoveDialog() const { return m_sourceMoveDialog; }
    DSAlert *aiErrorAlert() const { return m_aiErrorAlert; }
    DSSheet *resultSheet() const { return m_resultSheet; }
    DSSheet *voiceCaptureSheet() const { return m_voiceCaptureSheet; }
    DSSheet *assistantSheet() const { return m_assistantSheet; }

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
    void updateSheet(QPointer<DSSheet> &slot, bool wanted, const std::function<QWidget *()> &makeContent,
        const std::function<void()> &clearField);

    WorkspaceState &m_workspace;
    AIController &m_ai;
    ShellViewFactory &m_views;
    QWidget *m_window = nullptr; // not owned; our parent

    QPointer<QFileDialog> m_filePicker;
    // Where the keyboard goes back to when the file dialog (not one of
    // ours) closes.
    std::optional<DSFocusReturn> m_filePickerFocus;
    QPointer<DSAlert> m_deletionDialog;
    QPointer<DSAlert> m_sourceMoveDialog;
    QPointer<DSAlert> m_aiErrorAlert;
    QPointer<DSSheet> m_resultSheet;
    QPointer<DSSheet> m_voiceCaptureSheet;
    QPointer<DSSheet> m_assistantSheet;
};

} // namespace kelvo
