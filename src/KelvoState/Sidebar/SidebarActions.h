#pragma once

#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QObject>

namespace kelvo {

class LinkedFoldersState;
class ListGroup;
class Note;
class SidebarCollapseState;
class TaskList;
class WorkspaceState;

// What the sidebar's rows do, without widgets: a click selects, folds or
// creates, an add row's extra buttons create, the rename field commits, the
// icon picker stores its choice, and the commands that the rows' menus
// (SidebarMenus) offer beyond the workspace's own.
//
// Actions take the entry the user acted on and look its record up again by
// id, so an entry whose record has gone meanwhile does nothing.
//
// The workspace, the collapse state and `linkedFolders` (which may be null)
// must outlive it. Main thread only.
class SidebarActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarActions)

public:
    SidebarActions(WorkspaceState &workspace, LinkedFoldersState *linkedFolders,
        SidebarCollapseState &collapse, QObject *parent = nullptr);
    ~SidebarActions() override;

    // A click: selects a smart view or list, folds a group or section, or
    // runs an add row's main action.
    void activate(const SidebarEntry &entry);
    // The add row's extra button at `index` ("New group").
    void activateExtra(const SidebarEntry &entry, qsizetype index);
    // The rename field's text when its edit ends (Return, Escape, focus loss).
    void commitRename(const SidebarEntry &entry, const QString &text);
    // The icon picker's choice for a group or notebook: stored and saved.
    void setIcon(const QUuid &recordID, const QString &icon);

    // The create actions of the Lists section, of an account section and of
    // the Notes section.
    void createList();
    void createGroup();
    void createMicrosoftList(const QString &accountID);
    void createMicrosoftGroup(const QString &accountID);
    void createNote();
    void createNotebook();
    void linkFolder();

    // The menus' commands that write records: each saves.
    // Moves the note into the notebook with `notebookID`, if it still exists.
    void moveNote(Note &note, const QUuid &notebookID);
    // Deletes the group; its lists stay, ungrouped.
    void ungroup(ListGroup &group);
    // Moves the list into the group with `groupID`, if it still exists.
    void moveListToGroup(TaskList &list, const QUuid &groupID);
    void removeListFromGroup(TaskList &list);
    // Moves a linked folder's file to the Trash, first leaving its page if
    // it is open.
    void trashFile(const QString &path);

    // The menus' requests that the view carries out.
    void requestIconPicker(const QUuid &recordID) { Q_EMIT iconPickerRequested(recordID); }
    void requestReveal(const QString &path) { Q_EMIT revealRequested(path); }

Q_SIGNALS:
    // "Change Icon…" of a group or notebook row: the view opens the icon
    // picker there.
    void iconPickerRequested(const QUuid &recordID);
    // "Show in File Manager" of a file row: the view shows the file in the
    // desktop's file manager.
    void revealRequested(const QString &path);

private:
    void selectScope(const TaskScope &scope);

    WorkspaceState &m_workspace;
    LinkedFoldersState *m_linkedFolders = nullptr; // not owned; may be null
    SidebarCollapseState &m_collapse;
};

} // namespace kelvo
