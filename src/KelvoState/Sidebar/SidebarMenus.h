#pragma once

#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QCoreApplication>

namespace kelvo {

class LinkedFoldersState;
class SidebarActions;
class SidebarEntries;
class WorkspaceState;

// The context menus of the sidebar's rows: a group's, a list's ("Move to
// Group" offers only groups of the list's own account), a notebook's, a
// note's ("Move to" every other notebook by its path), a linked folder's,
// its folders' and files', and the add rows'. Each item looks its record up
// again when chosen and does nothing when it has gone; its work goes to the
// workspace, the linked folders or SidebarActions.
//
// Everything it is given must outlive it and the items it made. Main thread
// only.
class SidebarMenus final
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::SidebarMenus)
    Q_DISABLE_COPY_MOVE(SidebarMenus)

public:
    SidebarMenus(WorkspaceState &workspace, LinkedFoldersState *linkedFolders, const SidebarEntries &entries,
        SidebarActions &actions);

    // The row's context menu; empty when it has none.
    QList<SidebarMenuItem> menu(const SidebarEntry &entry) const;

private:
    QList<SidebarMenuItem> groupMenu(const QUuid &groupID) const;
    QList<SidebarMenuItem> listMenu(const QUuid &listID) const;
    QList<SidebarMenuItem> notebookMenu(const QUuid &notebookID) const;
    QList<SidebarMenuItem> noteMenu(const QUuid &noteID) const;
    QList<SidebarMenuItem> linkedFolderMenu(const QUuid &folderID) const;
    QList<SidebarMenuItem> folderItemMenu(const QString &path) const;
    QList<SidebarMenuItem> fileMenu(const QString &path) const;

    WorkspaceState &m_workspace;
    LinkedFoldersState *m_linkedFolders = nullptr; // not owned; may be null
    const SidebarEntries &m_entries;
    SidebarActions &m_actions;
};

} // namespace kelvo
