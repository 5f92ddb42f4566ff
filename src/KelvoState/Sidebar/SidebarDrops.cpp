/*
 * Turns a drop on a sidebar row into a move of a record or file. drop() checks the entry and the
 * payload's origin, then chooses by row kind, and the text's prefix tells what was dragged. On
 * list, notebook and linked-folder rows, text without the prefix looked for goes on whole to the
 * task, note or file move. The moving itself is done by the workspace, its task commands or the
 * linked folders, whose result is returned.
 */
#include "KelvoState/Sidebar/SidebarDrops.h"

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/UuidString.h"

namespace kelvo {

SidebarDrops::SidebarDrops(WorkspaceState &workspace, LinkedFoldersState *linkedFolders)
    : m_workspace(workspace)
    , m_linkedFolders(linkedFolders)
{ }

bool SidebarDrops::drop(const SidebarEntry &entry, const DragPayload::Drop &payload)
{
    // Every drop target here moves records: only our own drags may do that.
    if (!entry.acceptsDrops || !payload.fromThisProgram)
        return false;
    switch (entry.kind) {
    case SidebarEntry::Kind::smartRow:
        if (entry.scope == TaskScope::today())
            return m_workspace.taskCommands().dropTaskOnMyDay(payload.text);
        // The Inbox has no list record, so nullopt takes the place of a list id.
        if (entry.scope == TaskScope::inbox())
            return m_workspace.taskCommands().dropTaskOnList(payload.text, std::nullopt);
        return false;
    case SidebarEntry::Kind::groupRow:
        if (ListGroup *group = m_workspace.fetchGroup(entry.recordID))
            return dropOnGroup(*group, payload.text);
        return false;
    case SidebarEntry::Kind::listRow:
        if (const TaskList *list = m_workspace.fetchList(entry.recordID))
            return dropOnList(*list, payload.text);
        return false;
    case SidebarEntry::Kind::notebookRow:
        if (Notebook *notebook = m_workspace.fetchNotebook(entry.recordID)) {
            if (const std::optional<QString> rest
                = DragPayload::afterPrefix(payload.text, DragPayload::notebookPrefix))
                return m_workspace.moveNotebook(*rest, *notebook);
            return m_workspace.moveNote(payload.text, *notebook);
        }
        return false;
    case SidebarEntry::Kind::linkedFolderRow:
        return dropOnLinkedFolder(entry, payload.text);
    case SidebarEntry::Kind::folderItemRow:
        // A dragged root ("linkedfolder:…") is no file: the move refuses it.
        return m_linkedFolders && m_linkedFolders->moveFile(payload.text, entry.path);
    default:
        return false;
    }
}

bool SidebarDrops::dropOnLinkedFolder(const SidebarEntry &entry, const QString &text)
{
    if (!m_linkedFolders)
        return false;
    // Tested before the path, because reordering works by id and so also applies to a missing
    // folder, whose path is empty.
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::linkedFolderPrefix))
        return m_linkedFolders->reorderFolder(*rest, entry.recordID);
    // A missing folder takes no files.
    return !entry.path.isEmpty() && m_linkedFolders->moveFile(text, entry.path);
}

bool SidebarDrops::dropOnGroup(ListGroup &group, const QString &text)
{
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::groupPrefix)) {
        // Groups of different accounts (or local and Microsoft) live in
        // different sections: reordering one among the other's means nothing.
        const std::optional<QUuid> id = uuidFromString(*rest);
        // Text that is no UUID, or names no group, leaves this null; the account check is then
        // skipped and moveGroup() gets the text to decide on.
        const ListGroup *dragged = id ? m_workspace.fetchGroup(*id) : nullptr;
        // Two local groups both have no account id, compare equal and pass; a local group dropped
        // on an account's group differs and is refused.
        if (dragged && dragged->graphAccountID() != group.graphAccountID())
            return false;
        return m_workspace.moveGroup(*rest, group);
    }
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::listPrefix))
        return m_workspace.moveListIntoGroup(*rest, group);
    // A task dropped on a group ends here, since a group does not say which of its lists should
    // take it.
    return false;
}

bool SidebarDrops::dropOnList(const TaskList &list, const QString &text)
{
    // A dragged list is placed relative to this one; other text is treated as a task to put into
    // this list.
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::listPrefix))
        return m_workspace.moveList(*rest, list);
    return m_workspace.taskCommands().dropTaskOnList(text, list.id());
}

} // namespace kelvo
