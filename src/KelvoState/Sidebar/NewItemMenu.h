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

    // Asks the main window for a folder picker whose choice goes to the
    // workspace's link-folder handler; it replaces any pending request.
    static void requestLinkFolder(WorkspaceState &workspace);

    // The MIME type of a folder, the only thing the link-folder picker takes.
    static inline const QString folderType = QStringLiteral("inode/directory");
};

} // namespace kelvo
