#pragma once

#include "KelvoState/Common/DragPayload.h"
#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QtGlobal>

namespace kelvo {

class LinkedFoldersState;
class ListGroup;
class TaskList;
class WorkspaceState;

// What a drop on a sidebar row does: tasks go to My Day, the Inbox or a
// list; lists and groups reorder or go into a group; notes and notebooks
// move into a notebook; linked folders reorder, and files move between a
// linked folder's folders.
//
// Drops are refused (false, nothing changed) when the payload does not
// parse, names no record, did not come from this program, or would move a
// group or list across accounts. The target's record is looked up again by
// id.
//
// The workspace and `linkedFolders` (which may be null: linked-folder rows
// take nothing) must outlive it. Main thread only.
class SidebarDrops final
{
    Q_DISABLE_COPY_MOVE(SidebarDrops)

public:
    SidebarDrops(WorkspaceState &workspace, LinkedFoldersState *linkedFolders);

    bool drop(const SidebarEntry &entry, const DragPayload::Drop &payload);

private:
    bool dropOnLinkedFolder(const SidebarEntry &entry, const QString &text);
    bool dropOnGroup(ListGroup &group, const QString &text);
    bool dropOnList(const TaskList &list, const QString &text);

    WorkspaceState &m_workspace;
    LinkedFoldersState *m_linkedFolders = nullptr; // not owned; may be null
};

} // namespace kelvo
