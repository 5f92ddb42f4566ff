#include "KelvoViews/EditorScreens/PageEditor.h"

#include "KelvoViews/EditorScreens/ClipboardImagePaste.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/ModelContext.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace kelvo {

MarkdownEditorView *makePageEditor(
    WorkspaceState &workspace, MarkdownDocument *document, EditorCallbacks callbacks, QWidget *parent)
{
    const QPointer<WorkspaceState> guarded(&workspace);
    if (!callbacks.onSaveFailed) {
        callbacks.onSaveFailed = [guarded](const DocumentError &error) {
            if (guarded) {
                guarded->setLastErrorMessage(
                    QCoreApplication::translate("kelvo::PageEditor", "Your changes couldn't be saved. %1")
                        .arg(error.message));
            }
        };
    }
    if (!callbacks.onOpenTagLink) {
        callbacks.onOpenTagLink = [guarded](const QUrl &link) {
            const std::optional<QString> tag = tagFromLink(link);
            if (!guarded || !tag)
                return;
            // After the click has been handled: the new selection replaces
            // the page whose editor is still handling it.
            QTimer::singleShot(0, guarded, [guarded, tag = *tag] {
                if (guarded)
                    guarded->setSelection(WorkspaceSelection::tasks(TaskScope::tag(tag)));
            });
        };
    }
    if (!callbacks.isDrawingAsset) {
        callbacks.isDrawingAsset
            = [guarded](const QString &path) { return guarded && guarded->isDrawingImage(path); };
    }
    if (!callbacks.onPasteImage)
        callbacks.onPasteImage = [guarded] { return guarded && pasteClipboardImages(*guarded); };
    auto taskMeta = [guarded](const QString &markerID) -> std::optional<TaskBlockMetadata> {
        return guarded ? guarded->markerTaskSummary(markerID) : std::nullopt;
    };
    auto *editor
        = new MarkdownEditorView(document, workspace.editor(), std::move(taskMeta), std::move(callbacks), parent);
    // A task card shows its task as it is: made by the note's task pass after
    // its line was typed, moved to a list, starred or given a date.
    QObject::connect(&workspace.context(), &ModelContext::objectsDidChange, editor,
        &MarkdownEditorView::refreshTaskCards);
    return editor;
}

} // namespace kelvo
