#pragma once

#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QCoreApplication>

namespace kelvo {

class WorkspaceState;

// The menu of the toolbar's new-item button: "New Task", "New Note", a
// separator, "New List", "New Group", a separator, "Link Folder…". Each item
// hands its work to the workspace.
class NewItemMenu
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::NewItemMenu)

public:
    // The items act on `workspace`, which must outlive them.
    static QList<SidebarMenuItem> items(WorkspaceState &workspace);
};

} // namespace kelvo
