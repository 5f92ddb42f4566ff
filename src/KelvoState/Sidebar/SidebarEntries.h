#pragma once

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
class SidebarCollapseState;
class SidebarNameOrder;
class TaskList;
class TodoTask;
class WorkspaceState;
template<typename T>
class LiveQuery;
struct PersistentIdentifier;

// The sidebar's lines, without widgets: the smart views with their counts,
// the Lists section (local groups with their lists, then the ungrouped local
// lists, then "New list"), one section per Microsoft account
// (MicrosoftListSection), the Notes section (the notebook tree with its
// notes, the linked folders, then "New note") and the Tags section.
//
// The linked folders follow the notebooks in the Notes section: a row for
// each linked folder, then (unless it is folded) its folders and Markdown
// files, indented 18 px per level. A missing folder shows inert: no fold, no
// file drops.
//
// The lines follow the store through live queries, the workspace's selection
// and rename target, the sidebar settings and the collapse state; each change
// rebuilds them once and emits entriesChanged(). A store change that touched
// only notes and notebooks rebuilds only the Notes section, and in it only the
// lines of the notebooks whose notes changed: every other notebook's lines
// are reused from the previous build. A notebook whose notes, stored order and
// titles are as the last sort found them keeps that order without sorting
// them again. A new tag index rebuilds only the Tags section.
//
// The workspace, the settings, the collapse state and `linkedFolders` (which
// may be null: no linked-folder rows) must outlive it. Main thread only.
class SidebarEntries final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarEntries)

public:
    // The keys of the lines that the actions and menus tell apart.
    static inline const QString notesSectionKey = QStringLiteral("header:notes");
    static inline const QString notesAddKey = QStringLiteral("add:notes");
    static inline const QString tagsSectionKey = QStringLiteral("header:tags");

    SidebarEntries(WorkspaceState &workspace, AppSettings &settings, LinkedFoldersState *linkedFolders,
        SidebarCollapseState &collapse, QObject *parent = nullptr);
    ~SidebarEntries() override;

    const QList<SidebarEntry> &entries() const { return m_entries; }
    const SidebarCounts &counts() const { return m_counts; }
    // The entry with this key, or null.
    const SidebarEntry *entry(const QString &key) const;
    // Every list group, in the sidebar's order.
    const QList<ListGroup *> &groups() const;
    // The order in which the sidebar sorts names.
    SidebarNameOrder &names() const { return *m_names; }

    // Builds the entries from the current state now (this happens by itself
    // on every change).
    void rebuild();

Q_SIGNALS:
    void entriesChanged();

private:
    // Where a notebook's own line and the lines of its notes stand in
    // m_entries, as the last build made them; reused while nothing they show
    // has changed. Positions rather than a copy: with ten thousand notes a
    // copy of the lines is megabytes of memory made at every build.
    struct NotebookLines
    {
        QUuid notebookID; // tells a reused address apart
        int depth = 0;
        qsizetype begin = 0;
        qsizetype count = 0;
    };

    // A notebook's notes outside the Trash as the notebook holds them, their
    // titles, and the order a build sorted them in: the same notes in the
    // same stored order with the same titles sort the same way again.
    struct NoteOrder
    {
        QList<Note *> stored;
        QStringList titles;
        QList<Note *> sorted;
    };

    void storeChanged(const QSet<PersistentIdentifier> &changed);
    // Whether the change can only have touched the Notes section; forgets
    // the kept lines of the notebooks it touched.
    bool forgetChangedNotebooks(const QSet<PersistentIdentifier> &changed);
    void rebuildNotesSection();
    void rebuildTagsSection();
    void appendSmartRows(QList<SidebarEntry> &entries) const;
    void appendListsSection(QList<SidebarEntry> &entries) const;
    void appendAccountSections(QList<SidebarEntry> &entries) const;
    void appendGroupBlock(
        QList<SidebarEntry> &entries, const ListGroup &group, const QList<TaskList *> &lists) const;
    void appendListRow(QList<SidebarEntry> &entries, const TaskList &list, qreal indent, int guides) const;
    void appendNotesSection(QList<SidebarEntry> &entries);
    // Keeps the lines of the Notes section for reuse only where every key is
    // the one they were built with.
    void forgetRenamedLines(const QList<qsizetype> &renamed);
    void appendNotebook(QList<SidebarEntry> &entries, const Notebook &notebook, int depth,
        QSet<const Notebook *> &shown, QHash<const Notebook *, NotebookLines> &kept);
    void appendNotebookLines(QList<SidebarEntry> &entries, const Notebook &notebook, int depth);
    // The notebook's notes outside the Trash, sorted by title.
    QList<Note *> sortedNotes(const Notebook &notebook);
    void appendTagsSection(QList<SidebarEntry> &entries) const;
    void appendLinkedFolder(QList<SidebarEntry> &entries, const LinkedFolder &folder) const;
    // `gone` holds the files with unsaved edits
    // (WorkspaceState::filesWithUnsavedEdits) of the linked folder that are
    // not on disk and not yet placed; a file the tree still lists, or one
    // inside a collapsed folder, leaves it.
    void appendFolderItem(
        QList<SidebarEntry> &entries, const FolderItem &item, int depth, QStringList &gone) const;
    // Rows for the files of `gone` that lie in `folder` (all of them when it
    // is empty), taken out of it.
    void appendKeptFiles(
        QList<SidebarEntry> &entries, const QString &folder, int depth, QStringList &gone) const;
    std::optional<QColor> notesTint(bool nested) const;
    std::optional<QColor> listsTint(bool nested) const;

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    LinkedFoldersState *m_linkedFolders = nullptr; // not owned; may be null
    SidebarCollapseState &m_collapse;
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
    // Of the notebooks the last build of the Notes section walked.
    QHash<const Notebook *, NoteOrder> m_noteOrders;
    SidebarCounts m_counts;
};

} // namespace kelvo
