#pragma once

#include "KelvoState/TaskViews/TagContentFilter.h"
#include "KelvoState/TaskViews/TaggedFile.h"
#include "KelvoState/TaskViews/TaskBoardRow.h"
#include "KelvoState/Common/TaskScope.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>

namespace kelvo {

class AppSettings;
class Calendar;
class MicrosoftSyncState;
class TaskList;
class WorkspaceState;
struct TaskDaySection;

// What the task board of one scope shows, without widgets: its two live
// queries (the scope's candidate tasks by manual order, every list by manual
// order), the derived lists (visible, open, completed, the Upcoming days, the
// related notes), the per-scope texts and the flat sequence of rows the board
// paints. A new scope gets a new state; nothing here outlives its board.
//
// changed() is emitted once per coalesced change of the store, after the
// queries have been evaluated again, with the tasks that changed;
// rulesChanged() when something outside the store changed what the board
// shows (a setting, showsCompleted, the hidden accounts). The workspace,
// settings and sync state must outlive this object; `microsoftSync` may be
// null (no account is then hidden). Main thread only.
class TaskBoardState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskBoardState)

public:
    struct EmptyState
    {
        QString symbol;
        QString title;
        QString message;
    };

    struct RelatedNote
    {
        QUuid id;
        QString title;
        friend bool operator==(const RelatedNote &, const RelatedNote &) = default;
    };

    TaskBoardState(const TaskScope &scope, WorkspaceState &workspace, AppSettings &settings,
        MicrosoftSyncState *microsoftSync, QObject *parent = nullptr);
    ~TaskBoardState() override;

    const TaskScope &scope() const { return m_scope; }
    WorkspaceState &workspace() const { return m_workspace; }
    AppSettings &settings() const { return m_settings; }

    // The scope's candidate tasks (not in the Trash, narrowed by list, Inbox
    // or importance in the store), by manual order.
    const QList<TodoTask *> &tasks() const { return m_tasks->results(); }
    const QList<TaskList *> &lists() const { return m_lists->results(); }

    QString title() const;
    // The title of a scope's board; `list` is the scope's list when it is a
    // list scope and the list exists ("List" without one).
    static QString title(const TaskScope &scope, const TaskList *list);
    EmptyState emptyState() const;
    // False only on the board of the flagged-e-mail list.
    bool canAddTasks() const;

    // The candidates minus the tasks of hidden Microsoft accounts; a list's
    // own board keeps them.
    QList<TodoTask *> visibleTasks() const;
    // The visible open tasks of the scope at `now`: by manual order, or by
    // (due date, manual order) when the setting says so, except in My Day and
    // Upcoming; an undated task comes after every dated one.
    QList<TodoTask *> openTasks(const QDateTime &now, const Calendar &calendar) const;
    // The visible completed tasks of the scope at `now`, the most recently
    // completed first; one without a completion date last.
    QList<TodoTask *> completedTasks(const QDateTime &now, const Calendar &calendar) const;
    // The notes of the given tasks (noteID), in the order of their first
    // task, each once; missing notes and notes in the Trash are left out.
    QList<RelatedNote> relatedNotes(const QList<TodoTask *> &tasks) const;
    // Whether the completed section is shown (header, and rows while
    // showsCompleted): completed tasks exist and the setting does not hide it.
    bool showsCompletedSection(qsizetype completedCount) const;
    // The task of the detail panel: the selected task when the scope's store
    // filter admits it (membership and completion play no part), else null.
    TodoTask *detailTask() const;

    // ---- The tag scope ----------------------------------------------------
    // The filter of the chips: all on every new board.
    TagContentFilter tagFilter() const { return m_tagFilter; }
    void setTagFilter(TagContentFilter filter);
    // The tag's files in the linked folders, as the last search found them;
    // empty until a search has finished.
    const QList<TaggedFile> &taggedFiles() const { return m_taggedFiles; }
    void setTaggedFiles(const QList<TaggedFile> &files);
    // The notes outside the Trash whose text carries `tag` (any case), the
    // most recently changed first.
    QList<Note *> taggedNotes(const QString &tag) const;
    // Whether the tag has notes or files; false outside the tag scope.
    bool hasTaggedNotesOrFiles() const;
    // Whether the task sections (the tasks, the completed section) show:
    // always, except on a tag's board filtered to notes.
    bool showsTaskSections() const;

    // The board's rows, top to bottom, at `now`.
    QList<TaskBoardRow> rows(const QDateTime &now, const Calendar &calendar) const;

    // Return in the new-task bar: with an AI service configured and a title
    // that is not blank, raises aiTrigger() (the AI capture takes the title,
    // the text stays); otherwise the workspace adds the title as typed.
    void submitNewTask();
    // Ctrl+Return in the new-task bar: only with an AI service configured,
    // adds the title as typed; otherwise nothing.
    void submitNewTaskDirectly();
    // Raised by each submit that goes to the AI capture; starts at 0.
    int aiTrigger() const { return m_aiTrigger; }

Q_SIGNALS:
    void changed(const QSet<TodoTask *> &changedTasks);
    void rulesChanged();
    // The AI capture is asked to draft a task from `title`.
    void aiCaptureRequested(const QString &title);

private:
    void storeChanged(const QSet<PersistentIdentifier> &identifiers);
    TaskList *scopeList() const;
    // The open and the completed tasks of the scope in one pass, each in its
    // display order; either may be null.
    void partition(
        const QDateTime &now, const Calendar &calendar, QList<TodoTask *> *open, QList<TodoTask *> *completed) const;

    TaskScope m_scope;
    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    MicrosoftSyncState *m_microsoftSync = nullptr; // not owned, may be null
    std::unique_ptr<LiveQuery<TodoTask>> m_tasks;
    std::unique_ptr<LiveQuery<TaskList>> m_lists;
    std::unique_ptr<LiveQuery<Note>> m_notes; // the tag scope only
    TagContentFilter m_tagFilter = TagContentFilter::all;
    QList<TaggedFile> m_taggedFiles;
    int m_aiTrigger = 0;
};

} // namespace kelvo
