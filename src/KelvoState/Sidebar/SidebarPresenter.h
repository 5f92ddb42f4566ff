#pragma once

#include "KelvoState/Common/DragPayload.h"
#include "KelvoState/Sidebar/SidebarCounts.h"
#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

namespace kelvo {

class AppSettings;
class LinkedFoldersState;
struct FolderItem;
struct LinkedFolder;
class ListGroup;
class MicrosoftAccount;
class Note;
class Notebook;
class SidebarNameOrder;
class SidebarCollapseState;
class TaskList;
class TodoTask;
class WorkspaceState;
template<typename T>
class LiveQuery;
struct PersistentIdentifier;

// What the sidebar shows and what its rows do, without widgets: the smart
// views with their counts, the Lists section (local groups with their lists,
// then the ungrouped local lists, then "New list"), one section per Microsoft
// account (MicrosoftListSection), the Notes section (the notebook tree with
// its notes, then "New note"), the Tags section, and for every row its
// selection, menu, drag payload and drop handling. SidebarView draws the
// entries and hands user actions back here.
//
// The linked folders follow the notebooks in the Notes section: a row for
// each linked folder, then (unless it is folded) its folders and Markdown
// files, indented 18 px per level. A missing folder shows inert: no fold, no
// file drops, only "Unlink Folder".
//
// The entries follow the store through live queries, the workspace's
// selection and rename target, the sidebar settings and the collapse state;
// each change rebuilds them once and emits entriesChanged(). A store change
// that touched only notes and notebooks rebuilds only the Notes section, and
// in it only the lines of the notebooks whose notes changed: every other
// notebook's lines are reused from the previous build.
//
// Actions take the entry the user acted on and look its record up again by
// id, so an entry whose record has gone meanwhile does nothing. Drops are
// refused (false, nothing changed) when the payload does not parse, names no
// record, did not come from this program, or would move a group or list
// across accounts.
//
// Made with each showing of the sidebar; the workspace and the settings must
// outlive it. Main thread only.
class SidebarPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarPresenter)

public:
    // `linkedFolders` may be null (no linked-folder rows); it must outlive
    // the presenter.
    SidebarPresenter(WorkspaceState &workspace, AppSettings &settings, LinkedFoldersState *linkedFolders = nullptr,
        QObject *parent = nullptr);
    ~SidebarPresenter() override;

    WorkspaceState &workspace() const { return m_workspace; }
    AppSettings &settings() const { return m_settings; }
    SidebarCollapseState &collapseState() const { return *m_collapse; }

    const QList<SidebarEntry> &entries() const { return m_entries; }
    const SidebarCounts &counts() const { return m_counts; }
    // The entry with this key, or null.
    const SidebarEntry *entry(const QString &key) const;

    // Builds the entries from the current state now (the presenter does this
    // itself on every change).
    void rebuild();

    // A click: selects a smart view or list, folds a group or section, or
    // runs an add row's main action.
    void activate(const SidebarEntry &entry);
    // The add row's extra button at `index` ("New group").
    void activateExtra(const SidebarEntry &entry, qsizetype index);
    bool drop(const SidebarEntry &entry, const DragPayload::Drop &payload);
    // The row's context menu; empty when it has none.
    QList<SidebarMenuItem> menu(const SidebarEntry &entry);
    // The rename field's text when its edit ends (Return, Escape, focus loss).
    void commitRename(const SidebarEntry &entry, const QString &text);
    // The icon picker's choice for a group or notebook: stored and saved.
    void setIcon(const QUuid &recordID, const QString &icon);

    // The create actions of the Lists section and of an account section.
    void createList();
    void createGroup();
    void createMicrosoftList(const QString &accountID);
    void createMicrosoftGroup(const QString &accountID);
    void createNote();
    void createNotebook();
    void linkFolder();

    // A notebook's names from the top down, joined by " › ". A parent chain
    // that runs in a circle (damaged data) ends where it would repeat.
    static QString pathLabel(const Notebook &notebook);

    // The fifteen icons a group or notebook can take, in the picker's order.
    static const QStringList &iconChoices();

Q_SIGNALS:
    void entriesChanged();
    // "Change Icon…" of a group or notebook row: the view opens the icon
    // picker there.
    void iconPickerRequested(const QUuid &recordID);
    // "Show in File Manager" of a file row: the view shows the file in the
    // desktop's file manager.
    void revealRequested(const QString &path);

private:
    // A notebook's own line and the lines of its notes, as the last build
    // made them; reused while nothing they show has changed.
    struct NotebookLines
    {
        QUuid notebookID; // tells a reused address apart
        int depth = 0;
        QList<SidebarEntry> entries;
    };

    void storeChanged(const QSet<PersistentIdentifier> &changed);
    // Whether the change can only have touched the Notes section; forgets
    // the kept lines of the notebooks it touched.
    bool forgetChangedNotebooks(const QSet<PersistentIdentifier> &changed);
    void rebuildNotesSection();
    void appendSmartRows(QList<SidebarEntry> &entries) const;
    void appendListsSection(QList<SidebarEntry> &entries) const;
    void appendAccountSections(QList<SidebarEntry> &entries) const;
    void appendGroupBlock(QList<SidebarEntry> &entries, const ListGroup &group, const QList<TaskList *> &lists) const;
    void appendListRow(QList<SidebarEntry> &entries, const TaskList &list, qreal indent, int guides) const;
    void appendNotesSection(QList<SidebarEntry> &entries);
    void appendNotebook(QList<SidebarEntry> &entries, const Notebook &notebook, int depth,
        QSet<const Notebook *> &shown, QHash<const Notebook *, NotebookLines> &kept);
    void appendNotebookLines(QList<SidebarEntry> &entries, const Notebook &notebook, int depth) const;
    void appendTagsSection(QList<SidebarEntry> &entries) const;
    void appendLinkedFolder(QList<SidebarEntry> &entries, const LinkedFolder &folder) const;
    void appendFolderItem(QList<SidebarEntry> &entries, const FolderItem &item, int depth) const;
    QList<SidebarMenuItem> linkedFolderMenu(const QUuid &folderID);
    QList<SidebarMenuItem> folderItemMenu(const QString &path);
    QList<SidebarMenuItem> fileMenu(const QString &path);
    bool dropOnLinkedFolder(const SidebarEntry &entry, const QString &text);
    std::optional<QColor> notesTint(bool nested) const;
    QList<SidebarMenuItem> notebookMenu(const QUuid &notebookID);
    QList<SidebarMenuItem> noteMenu(const QUuid &noteID);
    QList<SidebarMenuItem> groupMenu(const QUuid &groupID);
    QList<SidebarMenuItem> listMenu(const QUuid &listID);
    bool dropOnGroup(ListGroup &group, const QString &text);
    bool dropOnList(const TaskList &list, const QString &text);
    void selectScope(const TaskScope &scope);
    std::optional<QColor> listsTint(bool nested) const;

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    LinkedFoldersState *m_linkedFolders = nullptr; // not owned; may be null
    std::unique_ptr<SidebarCollapseState> m_collapse;
    std::unique_ptr<LiveQuery<TaskList>> m_lists;
    std::unique_ptr<LiveQuery<ListGroup>> m_groups;
    std::unique_ptr<LiveQuery<MicrosoftAccount>> m_accounts;
    std::unique_ptr<LiveQuery<TodoTask>> m_openTasks;
    std::unique_ptr<SidebarNameOrder> m_names;
    QList<SidebarEntry> m_entries;
    // Where the Notes section stands in m_entries: [begin, end).
    qsizetype m_notesBegin = 0;
    qsizetype m_notesEnd = 0;
    QHash<const Notebook *, NotebookLines> m_notebookLines;
    SidebarCounts m_counts;
};

} // namespace kelvo
