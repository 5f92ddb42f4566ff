/*
 * Decides from a line's kind whether it can be dragged and builds, only when asked, the string
 * that a drag of it carries.
 */
#include "KelvoState/Sidebar/SidebarEntry.h"

#include "KelvoState/Common/DragPayload.h"

namespace kelvo {

bool SidebarEntry::isDragSource() const
{
    // With no default case, a compiler can warn when a new kind is not sorted into one of these
    // groups.
    switch (kind) {
    case Kind::groupRow:
    case Kind::listRow:
    case Kind::notebookRow:
    case Kind::noteRow:
    case Kind::linkedFolderRow:
        return true;
    case Kind::fileRow:
        // A file's payload is its path, so without one there is nothing to drag.
        return !path.isEmpty();
    case Kind::smartRow:
    case Kind::header:
    case Kind::addRow:
    case Kind::renameField:
    case Kind::tagRow:
    case Kind::folderItemRow:
        return false;
    }
    return false;
}

QString SidebarEntry::dragPayload() const
{
    if (!isDragSource())
        return {};
    switch (kind) {
    case Kind::groupRow:
        return DragPayload::group(recordID);
    case Kind::listRow:
        return DragPayload::list(recordID);
    case Kind::notebookRow:
        return DragPayload::notebook(recordID);
    case Kind::noteRow:
        return DragPayload::record(recordID);
    case Kind::linkedFolderRow:
        return DragPayload::linkedFolder(recordID);
    default: // a file (isDragSource() has turned every other kind away)
        return path;
    }
}

} // namespace kelvo
