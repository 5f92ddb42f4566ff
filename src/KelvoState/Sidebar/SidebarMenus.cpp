/*
 * Builds the context menu of a sidebar line as a list of SidebarMenuItem values. menu() picks a
 * builder by the line's kind, and the builder looks up the current record or linked folder to
 * decide which items to offer. The items hold closures that run only when chosen: those for
 * records and linked folders keep an id and look it up again, those for folders and files inside a
 * linked folder keep the path. The closures refer to the workspace or to this object, so both must
 * outlive the items.
 */
#include "KelvoState/Sidebar/SidebarMenus.h"

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Sidebar/SidebarActions.h"
#include "KelvoState/Sidebar/SidebarEntries.h"
#include "KelvoState/Sidebar/SidebarNameOrder.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"

namespace kelvo {

namespace {

// A menu action on the record with `id`, looked up again when the user
// chooses: it may be gone by then, and the action then does nothing.
template<typename T>
T *fetchRecord(const WorkspaceState &workspace, const QUuid &id);
// T stands only in the return type, so callers have to name it. The general template has no body:
// a record type needs its own specialization here before onRecordOf() can be used with it.
template<>
ListGroup *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchGroup(id);
}
template<>
TaskList *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchList(id);
}
template<>
Notebook *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchNotebook(id);
}
template<>
Note *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchNote(id);
}

// Two unset ids count as equal, which is how a local list matches local groups. An unset id
// differs from every set one, even from an empty string.
bool sameAccount(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a == b;
}

// The closure copies the id and the action but holds the workspace by reference. No record pointer
// is kept between building the menu and choosing an item; the action gets a freshly fetched
// record.
template<typename T, typename Action>
std::function<void()> onRecordOf(WorkspaceState &workspace, const QUuid &id, Action action)
{
    return [&workspace, id, action] {
        if (T *record = fetchRecord<T>(workspace, id))
            action(*record);
    };
}

} // namespace

// Takes ownership of nothing: the arguments must outlive this object. `linkedFolders` may be null,
// and the menus of linked folders and of their contents are then empty.
SidebarMenus::SidebarMenus(WorkspaceState &workspace, LinkedFoldersState *linkedFolders,
    const SidebarEntries &entries, SidebarActions &actions)
    : m_workspace(workspace)
    , m_linkedFolders(linkedFolders)
    , m_entries(entries)
    , m_actions(actions)
{ }

// An empty list means that the line has no menu. That is the answer for kinds without a case here,
// such as headers and tags, and also for a record that is gone by the time the menu is asked for.
QList<SidebarMenuItem> SidebarMenus::menu(const SidebarEntry &entry) const
{
    switch (entry.kind) {
    case SidebarEntry::Kind::groupRow:
        return groupMenu(entry.recordID);
    case SidebarEntry::Kind::listRow:
        return listMenu(entry.recordID);
    case SidebarEntry::Kind::notebookRow:
        return notebookMenu(entry.recordID);
    case SidebarEntry::Kind::noteRow:
        return noteMenu(entry.recordID);
    case SidebarEntry::Kind::linkedFolderRow:
        return linkedFolderMenu(entry.recordID);
    case SidebarEntry::Kind::folderItemRow:
        return folderItemMenu(entry.path);
    case SidebarEntry::Kind::fileRow:
        return fileMenu(entry.path);
    case SidebarEntry::Kind::addRow:
        // The add rows share one kind, so the Notes section's row is known by its key. It has to
        // be tested first: the code below looks only at the account id and would offer "New Group"
        // for an empty one.
        if (entry.key == SidebarEntries::notesAddKey) {
            return { { tr("New Notebook"), {}, false, [this] { m_actions.createNotebook(); }, {} },
                { tr("Link Folder…"), {}, false, [this] { m_actions.linkFolder(); }, {} } };
        }
        // "New Group" is offered only in the local Lists section; the add row of an account
        // section has no menu.
        if (!entry.accountID.isEmpty())
            return {};
        return { { tr("New Group"), {}, false, [this] { m_actions.createGroup(); }, {} } };
    default:
        return {};
    }
}

// The lookup only decides whether there is a menu at all. Its result is not kept, because each
// item fetches the group again when chosen.
QList<SidebarMenuItem> SidebarMenus::groupMenu(const QUuid &groupID) const
{
    if (!m_workspace.fetchGroup(groupID))
        return {};
    return {
        { tr("Rename Group"), QStringLiteral("pencil"), false,
            onRecordOf<ListGroup>(m_workspace, groupID,
                [this](ListGroup &group) { m_workspace.setRenamingItemID(group.id()); }),
            {} },
        { tr("Change Icon…"), QStringLiteral("square.grid.3x2"), false,
            onRecordOf<ListGroup>(
                m_workspace, groupID, [this](ListGroup &group) { m_actions.requestIconPicker(group.id()); }),
            {} },
        { tr("New List in Group"), QStringLiteral("plus"), false,
            onRecordOf<ListGroup>(
                m_workspace, groupID, [this](ListGroup &group) { m_workspace.createListInGroup(&group); }),
            {} },
        SidebarMenuItem::separator(),
        { tr("Ungroup Lists"), QStringLiteral("folder.badge.minus"), false,
            onRecordOf<ListGroup>(
                m_workspace, groupID, [this](ListGroup &group) { m_actions.ungroup(group); }),
            {} },
    };
}

// The menu depends on the list's state. An ordinary list gets Rename, then "Move to Group" if
// there is anywhere to go, then a separator and Delete. A built-in list gets at most the submenu,
// and so no menu when it is in no group and its account has none.
QList<SidebarMenuItem> SidebarMenus::listMenu(const QUuid &listID) const
{
    const TaskList *list = m_workspace.fetchList(listID);
    if (!list)
        return {};
    // The default list and the flagged emails list get no Rename and no Delete, but they can still
    // be moved between groups.
    const bool builtIn = list->isDefaultList() || list->isFlaggedEmails();
    QList<SidebarMenuItem> items;
    if (!builtIn) {
        items.append({ tr("Rename List"), QStringLiteral("pencil"), false,
            onRecordOf<TaskList>(
                m_workspace, listID, [this](TaskList &found) { m_workspace.setRenamingItemID(found.id()); }),
            {} });
    }

    // Only groups of the list's own account (or local groups for a local
    // list): in any other group the list would show in no section.
    QList<SidebarMenuItem> groups;
    // The submenu keeps the order in which the sidebar shows the groups. For example, a local list
    // in group A, with local groups A, B and C and an account's group D, gets B, C, a separator
    // and "Remove from Group".
    for (const ListGroup *group : m_entries.groups()) {
        if (!sameAccount(group->graphAccountID(), list->graphAccountID()))
            continue;
        // The list is already in this group, so moving it there would do nothing useful.
        if (list->group() && list->group()->id() == group->id())
            continue;
        // The closure carries the target's id and not `group`, a pointer that may no longer be
        // valid when the item is chosen.
        const QUuid groupID = group->id();
        groups.append({ group->name(), {}, false,
            onRecordOf<TaskList>(m_workspace, listID,
                [this, groupID](TaskList &found) { m_actions.moveListToGroup(found, groupID); }),
            {} });
    }
    if (list->group()) {
        // The separator only stands between targets and "Remove from Group". When the list's own
        // group is the only candidate, the removal item stands alone.
        if (!groups.isEmpty())
            groups.append(SidebarMenuItem::separator());
        groups.append({ tr("Remove from Group"), {}, false,
            onRecordOf<TaskList>(
                m_workspace, listID, [this](TaskList &found) { m_actions.removeListFromGroup(found); }),
            {} });
    }
    // Left out when empty, unlike the "Move to" submenu of a note.
    if (!groups.isEmpty())
        items.append({ tr("Move to Group"), {}, false, {}, groups });

    if (!builtIn) {
        // Rename was added under the same condition, so this separator never comes first in the
        // menu.
        items.append(SidebarMenuItem::separator());
        items.append({ tr("Delete List"), QStringLiteral("trash"), true,
            onRecordOf<TaskList>(m_workspace, listID,
                [this](TaskList &found) {
                    // Choosing the item only registers the list as pending deletion; nothing is
                    // deleted at this point.
                    m_workspace.setPendingDeletion(WorkspaceState::PendingDeletion(&found));
                }),
            {} });
    }
    return items;
}

// "New Folder" here creates a notebook through createNotebook(). The item of the same name in the
// linked folder menus goes to LinkedFoldersState with a path instead.
QList<SidebarMenuItem> SidebarMenus::notebookMenu(const QUuid &notebookID) const
{
    if (!m_workspace.fetchNotebook(notebookID))
        return {};
    return {
        { tr("New Note"), QStringLiteral("doc.badge.plus"), false,
            onRecordOf<Notebook>(
                m_workspace, notebookID, [this](Notebook &notebook) { m_workspace.createNote(&notebook); }),
            {} },
        { tr("New Folder"), QStringLiteral("folder.badge.plus"), false,
            onRecordOf<Notebook>(m_workspace, notebookID,
                [this](Notebook &notebook) { m_workspace.createNotebook(&notebook); }),
            {} },
        { tr("Rename"), QStringLiteral("pencil"), false,
            onRecordOf<Notebook>(m_workspace, notebookID,
                [this](Notebook &notebook) { m_workspace.setRenamingItemID(notebook.id()); }),
            {} },
        { tr("Change Icon…"), QStringLiteral("square.grid.3x2"), false,
            onRecordOf<Notebook>(m_workspace, notebookID,
                [this](Notebook &notebook) { m_actions.requestIconPicker(notebook.id()); }),
            {} },
        SidebarMenuItem::separator(),
        { tr("Delete Notebook"), QStringLiteral("trash"), true,
            onRecordOf<Notebook>(m_workspace, notebookID,
                [this](Notebook &notebook) {
                    m_workspace.setPendingDeletion(WorkspaceState::PendingDeletion(&notebook));
                }),
            {} },
    };
}

// Works in two steps: it first collects and sorts the notebooks the note could move to, then turns
// them into the "Move to" submenu between Rename and Delete.
QList<SidebarMenuItem> SidebarMenus::noteMenu(const QUuid &noteID) const
{
    const Note *note = m_workspace.fetchNote(noteID);
    if (!note)
        return {};
    // A move target as plain values: the path is both label and sort key, the id is what the
    // action needs. No notebook pointer outlives the loop that fills the list.
    struct Target
    {
        QString path;
        QUuid id;
    };
    QList<Target> targets;
    // Reads the notebooks from the store and not from the sidebar's lines, so folding a notebook
    // does not remove the ones inside it from the targets.
    for (const Notebook *notebook : m_workspace.context().fetch<Notebook>()) {
        // The note's present notebook is no target. A note without a notebook skips none.
        if (note->notebook() && note->notebook()->id() == notebook->id())
            continue;
        targets.append({ SidebarPresenter::pathLabel(*notebook), notebook->id() });
    }
    // Sorts by the whole path label with the sidebar's own name order, so the submenu follows the
    // same naming rules as the lines. Being stable, it leaves notebooks with equal labels in the
    // order they were fetched.
    std::stable_sort(targets.begin(), targets.end(),
        [this](const Target &a, const Target &b) { return m_entries.names().lessThan(a.path, b.path); });
    QList<SidebarMenuItem> moves;
    for (const Target &target : std::as_const(targets)) {
        // Copied into the closure by value, because `targets` is gone once this method returns.
        const QUuid targetID = target.id;
        moves.append({ target.path, {}, false,
            onRecordOf<Note>(
                m_workspace, noteID, [this, targetID](Note &found) { m_actions.moveNote(found, targetID); }),
            {} });
    }
    QList<SidebarMenuItem> items;
    items.append({ tr("Rename"), QStringLiteral("pencil"), false,
        onRecordOf<Note>(
            m_workspace, noteID, [this](Note &found) { m_workspace.setRenamingItemID(found.id()); }),
        {} });
    // An empty submenu still shows, disabled, so the menu keeps its shape.
    items.append({ tr("Move to"), {}, false, {}, moves });
    items.append(SidebarMenuItem::separator());
    items.append({ tr("Delete Note"), QStringLiteral("trash"), true,
        onRecordOf<Note>(m_workspace, noteID,
            [this](Note &found) { m_workspace.setPendingDeletion(WorkspaceState::PendingDeletion(&found)); }),
        {} });
    return items;
}

// Needs both the linked folders state and a folder with this id; otherwise there is no menu.
QList<SidebarMenuItem> SidebarMenus::linkedFolderMenu(const QUuid &folderID) const
{
    if (!m_linkedFolders || !m_linkedFolders->folder(folderID))
        return {};
    // Each action looks the folder up again: it may be gone by then.
    const auto onFolder = [this, folderID](auto action) {
        // The outer lambda wraps an action that takes a folder into one without arguments, as a
        // menu item needs. Only the id is captured, so a folder unlinked while the menu is open
        // makes the choice do nothing.
        return [this, folderID, action] {
            if (const LinkedFolder *folder = m_linkedFolders->folder(folderID)) {
                // The action works on a copy, as it may change the linked folders and with them
                // the object that `folder` points to.
                const LinkedFolder current = *folder;
                action(current);
            }
        };
    };
    QList<SidebarMenuItem> items;
    // The two creating items need the folder's root path, so a missing folder offers only "Unlink
    // Folder". The separator belongs to this block: outside it, it would open the menu of a
    // missing folder.
    if (!m_linkedFolders->folder(folderID)->isMissing()) {
        items.append({ tr("New Note"), QStringLiteral("doc.badge.plus"), false,
            onFolder([this](const LinkedFolder &folder) { m_linkedFolders->newNote(*folder.rootPath); }),
            {} });
        items.append({ tr("New Folder"), QStringLiteral("folder.badge.plus"), false,
            onFolder([this](const LinkedFolder &folder) { m_linkedFolders->newFolder(*folder.rootPath); }),
            {} });
        items.append(SidebarMenuItem::separator());
    }
    // Asked first, as everywhere: the tasks bound to its files go to the
    // Trash.
    items.append({ tr("Unlink Folder"), QStringLiteral("minus.circle"), false,
        onFolder([this](const LinkedFolder &folder) { m_linkedFolders->setPendingUnlink(folder.refID); }), {} });
    return items;
}

// Folders inside a linked folder are known by path and have no record id, so renaming goes through
// setRenamingPath() and not through the workspace's rename target. The closures copy the path and
// pass it on as it was when the menu was built.
QList<SidebarMenuItem> SidebarMenus::folderItemMenu(const QString &path) const
{
    if (!m_linkedFolders)
        return {};
    return {
        { tr("New Note"), QStringLiteral("doc.badge.plus"), false,
            [this, path] { m_linkedFolders->newNote(path); }, {} },
        { tr("New Folder"), QStringLiteral("folder.badge.plus"), false,
            [this, path] { m_linkedFolders->newFolder(path); }, {} },
        { tr("Rename"), QStringLiteral("pencil"), false,
            [this, path] { m_linkedFolders->setRenamingPath(path); }, {} },
        SidebarMenuItem::separator(),
        { tr("Move to Trash"), QStringLiteral("trash"), true,
            [this, path] { m_linkedFolders->moveToTrash(path); }, {} },
    };
}

// Rename goes straight to the linked folders state, while revealing and trashing go through
// SidebarActions. A folder's "Move to Trash" differs: it calls LinkedFoldersState::moveToTrash()
// directly.
QList<SidebarMenuItem> SidebarMenus::fileMenu(const QString &path) const
{
    if (!m_linkedFolders)
        return {};
    return {
        { tr("Rename"), QStringLiteral("pencil"), false,
            [this, path] { m_linkedFolders->setRenamingPath(path); }, {} },
        { tr("Show in File Manager"), QStringLiteral("folder"), false,
            [this, path] { m_actions.requestReveal(path); }, {} },
        SidebarMenuItem::separator(),
        { tr("Move to Trash"), QStringLiteral("trash"), true, [this, path] { m_actions.trashFile(path); },
            {} },
    };
}

} // namespace kelvo
