#include "KelvoFeatures/Workspace/OpenDocumentHooks.h"

#include "KelvoFeatures/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"

#include <QPointer>

namespace kelvo {

namespace {

// The open file's path when it is `path` or lies below it.
std::optional<QString> openFileAt(const WorkspaceState *workspace, const QString &path)
{
    if (!workspace || !workspace->document())
        return std::nullopt;
    const std::optional<QString> &open = workspace->openFilePath();
    if (open && (*open == path || open->startsWith(path + u'/')))
        return open;
    return std::nullopt;
}

} // namespace

LinkedFoldersState::OpenFileHooks openDocumentHooks(WorkspaceState &workspace)
{
    const QPointer<WorkspaceState> self(&workspace);
    LinkedFoldersState::OpenFileHooks hooks;
    hooks.saveOpenFile = [self](const QString &path) {
        return !openFileAt(self, path) || self->storeOpenDocument();
    };
    hooks.itemMoved = [self](const QString &from, const QString &to) {
        const std::optional<QString> open = openFileAt(self, from);
        if (!open)
            return;
        // Its edits were stored before the move: a save now would bring the
        // file back at its old place.
        const QString moved = to + open->mid(from.size());
        self->setDocument(nullptr);
        self->setOpenFilePath(std::nullopt);
        self->openFile(moved);
        // The page that shows the file follows it to its new place.
        if (self->selection() == WorkspaceSelection::file(*open))
            self->setSelection(WorkspaceSelection::file(moved));
    };
    hooks.itemTrashed = [self](const QString &path) {
        if (!openFileAt(self, path))
            return;
        self->setDocument(nullptr);
        self->setOpenFilePath(std::nullopt);
    };
    return hooks;
}

} // namespace kelvo
