#include "KelvoViews/EditorScreens/PageEditor.h"

#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/ModelContext.h"

#include <QPointer>
#include <QTimer>

namespace kelvo {

MarkdownEditorView *makePageEditor(
    WorkspaceState &workspace, MarkdownDocument *document, EditorScreenHost &host, QWidget *parent)
{
    const QPointer<WorkspaceState> guarded(&workspace);
    auto taskMeta = [guarded](const QString &markerID) -> std::optional<TaskBlockMetadata> {
        return guarded ? guarded->markerTaskSummary(markerID) : std::nullopt;
    };
    auto *editor = new MarkdownEditorView(document, workspace.editor(), std::move(taskMeta), &host, parent);
    QObject::connect(editor, &MarkdownEditorView::tagLinkActivated, &workspace, [guarded](const QUrl &link) {
        const std::optional<QString> tag = tagFromLink(link);
        if (!tag)
            return;
        // After the click has been handled: the new selection replaces the
        // page whose editor is still handling it.
        QTimer::singleShot(0, guarded, [guarded, tag = *tag] {
            if (guarded)
                guarded->setSelection(WorkspaceSelection::tasks(TaskScope::tag(tag)));
        });
    });
    // A task card shows its task as it is: made by the note's task pass after
    // its line was typed, moved to a list, starred or given a date.
    QObject::connect(&workspace.context(), &ModelContext::objectsDidChange, editor,
        &MarkdownEditorView::refreshTaskCards);
    return editor;
}

} // namespace kelvo
