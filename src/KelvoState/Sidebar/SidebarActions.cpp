/*
 * Carries out what is done to a sidebar row: activating it, using its extra buttons, renaming,
 * moving or removing what it stands for. The kind of the entry picks the branch, and its key,
 * account id, record id or path picks the target. Selection and records go through the workspace,
 * folding through the collapse state, and files through the linked folders. Methods that change a
 * record themselves save the workspace afterwards; the others leave the work to the state they
 * call.
 */
#include "KelvoState/Sidebar/SidebarActions.h"

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Sidebar/SidebarCollapseState.h"
#include "KelvoState/Sidebar/SidebarEntries.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"

namespace kelvo {

namespace {

// The item at `path` in a linked folder's tree; null when it is not there.
const FolderItem *findItem(const QList<FolderItem> &items, const QString &path)
{
    // Only folders that lie on the way to the path are entered. The added slash keeps siblings
    // with a common beginning apart: "/n/ab/x.md" starts with "/n/a" but not with "/n/a/", so
    // folder "/n/a" is skipped.
    for (const FolderItem &item : items) {
        if (item.path == path)
            return &item;
        if (item.kind == FolderItem::Kind::folder && path.startsWith(item.path + u'/')) {
            if (const FolderItem *found = findItem(item.children, path))
                return found;
        }
    }
    return nullptr;
}

} // namespace

// The linked folders may be null, and the methods that need them then return without doing
// anything. The workspace and the collapse state are required.
SidebarActions::SidebarActions(WorkspaceState &workspace, LinkedFoldersState *linkedFolders,
    SidebarCollapseState &collapse, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_linkedFolders(linkedFolders)
    , m_collapse(collapse)
{ }

SidebarActions::~SidebarActions() = default;

void SidebarActions::selectScope(const TaskScope &scope)
{
    m_workspace.setSelection(WorkspaceSelection::tasks(scope));
}

// An entry is a snapshot that can be older than the data, so list and note rows look up their
// record first and leave the selection as it is when it is gone. Rows that hold others are folded
// or unfolded instead of selected.
void SidebarActions::activate(const SidebarEntry &entry)
{
    switch (entry.kind) {
    case SidebarEntry::Kind::smartRow:
        if (entry.scope)
            selectScope(*entry.scope);
        return;
    case SidebarEntry::Kind::listRow:
        if (m_workspace.fetchList(entry.recordID))
            selectScope(TaskScope::list(entry.recordID));
        return;
    case SidebarEntry::Kind::groupRow:
        m_collapse.toggleGroup(entry.recordID);
        return;
    case SidebarEntry::Kind::header:
        // The notes and tags headers are known by their key. Any other header belongs to lists:
        // without an account id it is the section of the local lists, otherwise that of the
        // account.
        if (entry.key == SidebarEntries::notesSectionKey)
            m_collapse.toggleSection(SidebarCollapseState::Section::notes);
        else if (entry.key == SidebarEntries::tagsSectionKey)
            m_collapse.toggleSection(SidebarCollapseState::Section::tags);
        else if (entry.accountID.isEmpty())
            m_collapse.toggleSection(SidebarCollapseState::Section::lists);
        else
            m_collapse.toggleAccount(entry.accountID);
        return;
    case SidebarEntry::Kind::addRow:
        if (entry.key == SidebarEntries::notesAddKey)
            createNote();
        else if (entry.accountID.isEmpty())
            createList();
        else
            createMicrosoftList(entry.accountID);
        return;
    case SidebarEntry::Kind::notebookRow:
        m_collapse.toggleNotebook(entry.recordID);
        return;
    case SidebarEntry::Kind::noteRow:
        if (m_workspace.fetchNote(entry.recordID))
            m_workspace.setSelection(WorkspaceSelection::note(entry.recordID));
        return;
    case SidebarEntry::Kind::tagRow:
        if (entry.scope)
            selectScope(*entry.scope);
        return;
    case SidebarEntry::Kind::linkedFolderRow:
        // A missing folder has no root to fold.
        if (!entry.path.isEmpty())
            m_collapse.toggleFolderPath(entry.path);
        return;
    case SidebarEntry::Kind::folderItemRow:
        m_collapse.toggleFolderPath(entry.path);
        return;
    case SidebarEntry::Kind::fileRow:
        m_workspace.setSelection(WorkspaceSelection::file(entry.path));
        return;
    case SidebarEntry::Kind::renameField:
        // Activating the field does nothing; its text arrives through commitRename.
        return;
    }
}

// The index counts the extra buttons of an add row from 0. The notes row has two, for a notebook
// and for linking a folder; the other add rows have one, which creates a group locally or in the
// row's account. Other indexes and other kinds of row are ignored.
void SidebarActions::activateExtra(const SidebarEntry &entry, qsizetype index)
{
    if (entry.kind != SidebarEntry::Kind::addRow)
        return;
    if (entry.key == SidebarEntries::notesAddKey) {
        if (index == 0)
            createNotebook();
        else if (index == 1)
            linkFolder();
        return;
    }
    if (index != 0)
        return;
    if (entry.accountID.isEmpty())
        createGroup();
    else
        createMicrosoftGroup(entry.accountID);
}

// A path marks the field of a file or folder, and an empty path that of a record known by its id.
void SidebarActions::commitRename(const SidebarEntry &entry, const QString &text)
{
    if (entry.kind != SidebarEntry::Kind::renameField)
        return;
    if (!entry.path.isEmpty()) {
        if (!m_linkedFolders)
            return;
        // The item as the folder's tree holds it now; the rename ends the
        // field in every case.
        const LinkedFolder *folder = m_linkedFolders->containingFolder(entry.path);
        const FolderItem *item = folder ? findItem(folder->items, entry.path) : nullptr;
        if (folder && item) {
            // Both pointers lead into the linked folders' own data. Copies keep the arguments of
            // the rename valid even if that data is replaced while it runs.
            const FolderItem current = *item;
            const LinkedFolder holder = *folder;
            m_linkedFolders->rename(current, text, holder);
        } else if (m_linkedFolders->renamingPath() == entry.path) {
            m_linkedFolders->setRenamingPath(std::nullopt);
        }
        return;
    }
    // The id does not tell the kind of record, so each kind is tried in turn. A list or group
    // already marked as deleted counts as not found and falls through, in the end to the last
    // branch, which closes the field without renaming anything.
    if (TaskList *list = m_workspace.fetchList(entry.recordID); list && !list->isDeleted())
        m_workspace.renameList(*list, text);
    else if (ListGroup *group = m_workspace.fetchGroup(entry.recordID); group && !group->isDeleted())
        m_workspace.renameGroup(*group, text);
    else if (Notebook *notebook = m_workspace.fetchNotebook(entry.recordID))
        m_workspace.renameNotebook(*notebook, text);
    else if (Note *note = m_workspace.fetchNote(entry.recordID))
        m_workspace.renameNote(*note, text);
    else if (m_workspace.renamingItemID() == entry.recordID)
        m_workspace.setRenamingItemID(std::nullopt);
}

void SidebarActions::setIcon(const QUuid &recordID, const QString &icon)
{
    // Only groups and notebooks get an icon here; for any other id nothing is changed or saved.
    if (ListGroup *group = m_workspace.fetchGroup(recordID)) {
        group->setIconName(icon);
        m_workspace.save();
    } else if (Notebook *notebook = m_workspace.fetchNotebook(recordID)) {
        notebook->setIconName(icon);
        m_workspace.save();
    }
}

void SidebarActions::createList()
{
    m_workspace.createList();
}

void SidebarActions::createGroup()
{
    m_workspace.createGroup();
}

void SidebarActions::createMicrosoftList(const QString &accountID)
{
    m_workspace.createMicrosoftList(accountID);
}

void SidebarActions::createMicrosoftGroup(const QString &accountID)
{
    auto group = std::make_shared<ListGroup>(tr("Untitled group"), m_workspace.nextSidebarOrder());
    // Set before the insert, so that the first save already stores the group with its account.
    group->setGraphAccountID(accountID);
    m_workspace.context().insert(group);
    m_workspace.save();
    // Comes last, so the rename field opens for a group that is already in the context. The insert
    // was given a copy of the shared pointer, which leaves this one usable.
    m_workspace.setRenamingItemID(group->id());
}

void SidebarActions::createNote()
{
    m_workspace.createNote(nullptr);
}

void SidebarActions::createNotebook()
{
    m_workspace.createNotebook(nullptr);
}

void SidebarActions::linkFolder()
{
    m_workspace.pickFolderToLink();
}

void SidebarActions::moveNote(Note &note, const QUuid &notebookID)
{
    Notebook *notebook = m_workspace.fetchNotebook(notebookID);
    // For an unknown notebook the note keeps its place and its modification time, and nothing is
    // saved.
    if (!notebook)
        return;
    note.setNotebook(notebook);
    // A move counts as a modification, timed by the workspace's clock.
    note.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

void SidebarActions::ungroup(ListGroup &group)
{
    // Only the group's own record is deleted by this method; it does not go through the lists in
    // the group.
    m_workspace.context().deleteRecord(&group);
    m_workspace.save();
}

void SidebarActions::moveListToGroup(TaskList &list, const QUuid &groupID)
{
    ListGroup *target = m_workspace.fetchGroup(groupID);
    // A fetched group can already be marked as deleted, and a list must not be put into one; it
    // then stays where it was.
    if (!target || target->isDeleted())
        return;
    list.setGroup(target);
    m_workspace.save();
}

void SidebarActions::removeListFromGroup(TaskList &list)
{
    list.setGroup(nullptr);
    m_workspace.save();
}

void SidebarActions::trashFile(const QString &path)
{
    // This check precedes the change of selection, so the open page is not left when there is
    // nothing that could move the file.
    if (!m_linkedFolders)
        return;
    // The open file's page goes first, so that nothing shows a file that is
    // in the Trash.
    if (m_workspace.selection() == WorkspaceSelection::file(path))
        m_workspace.setSelection(WorkspaceSelection::tasks(TaskScope::today()));
    m_linkedFolders->moveToTrash(path);
}

} // namespace kelvo
