/*
 * Builds the entries of the new-item menu, each with a title, an icon name and a callback into the
 * workspace. Nothing is created until a callback runs.
 */
#include "KelvoState/Sidebar/NewItemMenu.h"

#include "KelvoState/Workspace/WorkspaceState.h"

namespace kelvo {

QList<SidebarMenuItem> NewItemMenu::items(WorkspaceState &workspace)
{
    // The callbacks copy this pointer, so they stay usable after the call has returned.
    WorkspaceState *state = &workspace;
    return {
        { tr("New Task"), QStringLiteral("checkmark.square"), false, [state] { state->newTask(); }, {} },
        { tr("New Note"), QStringLiteral("doc.badge.plus"), false, [state] { state->newNote(); }, {} },
        SidebarMenuItem::separator(),
        { tr("New List"), QStringLiteral("list.bullet"), false, [state] { state->createList(); }, {} },
        { tr("New Group"), QStringLiteral("folder"), false, [state] { state->createGroup(); }, {} },
        SidebarMenuItem::separator(),
        { tr("Link Folder…"), QStringLiteral("folder.badge.plus"), false, [state] { state->pickFolderToLink(); },
            {} },
    };
}

} // namespace kelvo
