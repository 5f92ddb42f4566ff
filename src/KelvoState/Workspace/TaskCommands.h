#pragma once

#include "PersistenceKit/RepeatRule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {

class TaskAttachment;
class TaskList;
class TaskStep;
class TodoTask;
class WorkspaceState;

// Every command that changes a task: the board's rows and cards, the week
// board, the detail panel, the context menu, the AI bridge and the menus
// all go through these, so that each change of a task is written in one
// place. They work on the workspace's context and, unless a command says
// otherwise, stamp the task's modifiedAt and end with one
// WorkspaceState::save(). Edits that only set a field as the user types (the
// title, the note text, a step's title, the reminder, the repeat rule) are
// left to the store's automatic saving.
//
// Drops take the dragged record's id as a bare UUID string and return
// whether they handled it; a payload that is not a UUID or names no record
// is refused without a change.
//
// Made with the workspace and kept for its whole life
// (WorkspaceState::taskCommands()); main thread only.
class TaskCommands final
{
    Q_DISABLE_COPY_MOVE(TaskCommands)

public:
    explicit TaskCommands(WorkspaceState &workspace);

    // ---- New tasks ---------------------------------------------------------
    // Adds the workspace's newTaskTitle (trimmed of blanks) as a task of the
    // shown task view and clears the field; does nothing for a blank title,
    // outside a task view, and in a list view whose list is gone or is the
    // flagged-e-mail list.
    void addTaskFromNewTaskTitle();
    // "New task on this day" of a week-board column; blank titles add nothing.
    void addTaskOnDay(const QString &title, const QDateTime &day);
    // The order of a new task: above every task in the store, 1 for the
    // first.
    qint64 nextTaskOrder() const;

    // ---- Done, importance, planning ----------------------------------------
    // Completes or reopens the task: the completion with its next occurrence
    // (inserted) for a repeating task with a due date, the done state written
    // into its task line (the note's line by its marker, else the linked
    // file's, through the workspace's NoteTaskEngine), one save. False when
    // the task line could not be stored; lastErrorMessage then says why.
    bool setTaskCompleted(TodoTask &task, bool completed);
    // setTaskCompleted with the opposite of the task's done state.
    void toggleCompletion(TodoTask &task);
    void toggleImportant(TodoTask &task);
    void setMyDay(TodoTask &task, bool inMyDay);
    // Sets the due date to the start of `day`'s day (none clears it).
    void setDueDate(TodoTask &task, const std::optional<QDateTime> &day);
    // The reminder and repeat rows' edits, none clearing the reminder: the
    // field only.
    void editReminderDate(TodoTask &task, const std::optional<QDateTime> &date);
    void editRepeatRule(TodoTask &task, RepeatRule rule);

    // ---- Title and note ----------------------------------------------------
    // The title and note fields' edits: the field only.
    void editTitle(TodoTask &task, const QString &title);
    void editNoteText(TodoTask &task, const QString &text);
    // Appends " #tag" to the task's title, and to its task line, unless the
    // title carries the tag already (in any letter case). Saves.
    void addTag(const QString &tag, TodoTask &task);

    // ---- Lists -------------------------------------------------------------
    // Puts the task into `target` (none: the Inbox). A move between local
    // and Microsoft storage, or between two Microsoft accounts, only sets
    // the workspace's pendingSourceMove for the user to confirm. The
    // flagged-e-mail list takes no tasks.
    void moveTask(TodoTask &task, TaskList *target);
    // Whether moving the task into `target` changes where it is stored.
    bool needsSourceMove(const TodoTask &task, const TaskList *target) const;
    // Carries out the workspace's pendingSourceMove and clears it: a
    // Microsoft task that exists at Microsoft is queued for deletion there,
    // every Graph id of the task, its steps and attachments is cleared, and
    // the task takes the target's source and list.
    void confirmPendingSourceMove();

    // ---- Steps -------------------------------------------------------------
    // Appends a step after the task's last one. The title is used as given.
    void addStep(const QString &title, TodoTask &task);
    void toggleStep(TodoTask &task, TaskStep &step);
    // A keystroke in a step's title field: the title only.
    void editStepTitle(TaskStep &step, const QString &title);
    // Return in a step's title field: the title is in the record already;
    // the task is stamped and saved.
    void commitStepTitle(TodoTask &task);
    // Deletes without asking; the other steps keep their orders.
    void deleteStep(TodoTask &task, TaskStep &step);

    // ---- Attachments -------------------------------------------------------
    // Deletes the attachment without asking, stamps the task, saves.
    void removeAttachment(TodoTask &task, TaskAttachment &attachment);

    // ---- Deletion ----------------------------------------------------------
    // Asks for the deletion (the window's confirmation carries it out).
    void requestDeletion(TodoTask &task);
    // Moves the task to the Trash and closes the detail panel when it shows
    // the task.
    void trashTask(TodoTask &task);

    // ---- Drops -------------------------------------------------------------
    bool dropTaskOnList(const QString &payload, const std::optional<QUuid> &listID);
    bool dropTaskOnMyDay(const QString &payload);
    // Reorders `shownTasks` (display order) so that the dragged task stands
    // just before `target`, numbering them from 0. The dragged task must be
    // one of them.
    bool dropTaskOnTask(const QString &payload, const TodoTask &target, QList<TodoTask *> shownTasks);
    // Sets the due date to the start of `day`; refused when it is due that
    // day already.
    bool dropTaskOnDay(const QString &payload, const QDateTime &day);

private:
    TodoTask *taskFromPayload(const QString &payload) const;

    WorkspaceState &m_workspace;
};

} // namespace kelvo
