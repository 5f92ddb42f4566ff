#pragma once

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

#include <QPointer>

namespace kelvo {

class WorkspaceState;

// How the workspace's open document follows the file operations of the
// linked folders, so that no edit is lost and no save writes a file back at
// a place it left:
// - before a file, or a folder holding it, moves or goes to the Trash (and
//   before link updates rewrite files below it), the open file's edits are
//   stored; false, and the operation is not carried out, when that fails
//   (lastErrorMessage says why);
// - after a move, the open file is opened again at its new place (its
//   edits were stored just before);
// - after the Trash took it, the slot is emptied without saving;
// - before its linked folder is unlinked, it closes as when another
//   document opens (WorkspaceState::closeFileIn).
// The hooks hold the workspace weakly; an open note is never touched.
class OpenDocumentHooks final : public LinkedFoldersState::OpenFileHooks
{
    Q_DISABLE_COPY_MOVE(OpenDocumentHooks)

public:
    explicit OpenDocumentHooks(WorkspaceState &workspace);
    ~OpenDocumentHooks() override;

    bool saveOpenFile(const QString &path) override;
    void itemMoved(const QString &from, const QString &to) override;
    void itemTrashed(const QString &path) override;
    void folderUnlinking(const QString &root) override;

private:
    // The open file's path when it is `path` or lies below it.
    std::optional<QString> openFileAt(const QString &path) const;

    QPointer<WorkspaceState> m_workspace;
};

} // namespace kelvo
