/*
 * Carries out the task commands against the workspace's context. A finished change sets the
 * record's fields first and calls save last, so that related changes are stored together, while
 * the edit methods for typing set one field and leave it at that. Moves that change where a task
 * is stored take two stages: moveTask parks them as pending, and confirmPendingSourceMove carries
 * them out later. Drop handlers first resolve the payload to a task, and two of them then hand
 * over to the ordinary command.
 */
#include "KelvoState/Workspace/TaskCommands.h"

#include "GraphClient/GraphTaskMapper.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "NotesEngine/NoteTaskEngine.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskCompletion.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

namespace kelvo {

TaskCommands::TaskCommands(WorkspaceState &workspace)
    : m_workspace(workspace)
{ }

// A malformed id and an id without a record both give null, so callers need a single check.
TodoTask *TaskCommands::taskFromPayload(const QString &payload) const
{
    const std::optional<QUuid> id = uuidFromString(payload);
    return id ? m_workspace.fetchTask(*id) : nullptr;
}

// ---- New tasks ---------------------------------------------------------------

void TaskCommands::addTaskFromNewTaskTitle()
{
    const QString title = chars::trimmedBlanksAndTabs(m_workspace.newTaskTitle()).toString();
    const WorkspaceSelection &selection = m_workspace.selection();
    if (title.isEmpty() || selection.kind() != WorkspaceSelection::Kind::tasks)
        return;
    // Read only after the kind test above, since a scope belongs to a task selection.
    const TaskScope scope = selection.scope();

    TaskList *list = nullptr;
    if (scope.kind() == TaskScope::Kind::list) {
        // The list is resolved before a task is created, so a refused add leaves no record behind
        // and the typed title stays in the field.
        list = m_workspace.fetchList(scope.listID());
        if (!list || list->isFlaggedEmails())
            return;
    }

    auto task = std::make_shared<TodoTask>(title);
    task->setManualOrder(nextTaskOrder());
    const QDateTime today = Calendar::current().startOfDay(m_workspace.now());
    // The new task takes on what the shown view stands for: a planned day, a due date, the
    // important flag or a tag. List and Inbox views need no extra field; the list is set further
    // down and stays null for the Inbox.
    switch (scope.kind()) {
    case TaskScope::Kind::list:
    case TaskScope::Kind::inbox:
        break;
    case TaskScope::Kind::today:
        task->setPlannedFor(today);
        break;
    case TaskScope::Kind::week:
    case TaskScope::Kind::upcoming:
        task->setDueDate(today);
        break;
    case TaskScope::Kind::important:
        task->setIsImportant(true);
        break;
    case TaskScope::Kind::tag: {
        // The view's tag is added only if the title lacks it. In the view of "shop", "Milk"
        // becomes "Milk #shop", while "Milk #Shop" keeps its text because the letter case is
        // ignored.
        const QString wanted = scope.tag().toLower();
        const QStringList carried = extractTags(title);
        const bool hasTag = std::any_of(
            carried.cbegin(), carried.cend(), [&wanted](const QString &tag) { return sameTag(tag, wanted); });
        if (!hasTag)
            task->setTitle(title + u" #" + scope.tag());
        break;
    }
    }
    m_workspace.context().insert(task);
    // The task stays local in a Microsoft list too: the Microsoft sync takes
    // it over when it sees the save.
    task->setList(list);
    m_workspace.save();
    // Cleared last, so every early return above keeps what the user typed.
    m_workspace.setNewTaskTitle(QString());
}

void TaskCommands::addTaskOnDay(const QString &title, const QDateTime &day)
{
    const QString trimmed = chars::trimmedBlanksAndTabs(title).toString();
    if (trimmed.isEmpty())
        return;
    auto task = std::make_shared<TodoTask>(trimmed);
    task->setManualOrder(nextTaskOrder());
    task->setDueDate(Calendar::current().startOfDay(day));
    m_workspace.context().insert(task);
    m_workspace.save();
}

qint64 TaskCommands::nextTaskOrder() const
{
    // Every task counts, in any list or none, done or in the Trash.
    std::optional<qint64> largest;
    // The maximum starts from the first task's own order and not from 0, so negative orders work
    // too: a single task at -5 gives -4.
    for (const TodoTask *task : m_workspace.context().fetch<TodoTask>())
        largest = std::max(largest.value_or(task->manualOrder()), task->manualOrder());
    return largest ? *largest + 1 : 1;
}

// ---- Done, importance, planning ------------------------------------------------

bool TaskCommands::setTaskCompleted(TodoTask &task, bool completed)
{
    // The free function changes the task and returns a record only when a next occurrence arises.
    // That record is inserted before the save below, so the completed task and its successor are
    // stored together.
    if (const std::shared_ptr<TodoTask> next
        = kelvo::setCompleted(task, completed, m_workspace.now(), Calendar::current()))
        m_workspace.context().insert(next);
    const std::optional<QString> markerID = task.noteMarkerID();
    NoteTaskEngine &lines = m_workspace.noteTasks();
    // The state is read back from the task, so the line receives what the record holds after the
    // change. A task with a marker goes by its note, any other by its linked file.
    const bool lineStored = markerID ? lines.updateNoteTaskLine(*markerID, task.noteID(), task.isCompleted())
                                     : lines.updateLinkedFileTaskLine(task);
    // Saved even when the line could not be stored: the task keeps its new state and the return
    // value reports the line's failure.
    m_workspace.save();
    return lineStored;
}

void TaskCommands::toggleCompletion(TodoTask &task)
{
    setTaskCompleted(task, !task.isCompleted());
}

void TaskCommands::toggleImportant(TodoTask &task)
{
    task.setIsImportant(!task.isImportant());
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

void TaskCommands::setMyDay(TodoTask &task, bool inMyDay)
{
    const QDateTime now = m_workspace.now();
    // The planned day is stored as a day's start, and leaving My Day clears it.
    task.setPlannedFor(inMyDay ? std::optional(Calendar::current().startOfDay(now)) : std::nullopt);
    task.setModifiedAt(now);
    m_workspace.save();
}

void TaskCommands::setDueDate(TodoTask &task, const std::optional<QDateTime> &day)
{
    task.setDueDate(day ? std::optional(Calendar::current().startOfDay(*day)) : std::nullopt);
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

void TaskCommands::editReminderDate(TodoTask &task, const std::optional<QDateTime> &date)
{
    // Neither stamps modifiedAt nor saves, as with the other edit methods.
    task.setReminderDate(date);
}

void TaskCommands::editRepeatRule(TodoTask &task, RepeatRule rule)
{
    task.setRepeatRule(rule);
}

// ---- Title and note ------------------------------------------------------------

void TaskCommands::editTitle(TodoTask &task, const QString &title)
{
    task.setTitle(title);
}

void TaskCommands::editNoteText(TodoTask &task, const QString &text)
{
    task.setNoteText(text);
}

void TaskCommands::addTag(const QString &tag, TodoTask &task)
{
    // Only the wanted tag is lowered here, so the test relies on extractTags giving lower-case
    // tags.
    if (extractTags(task.title()).contains(tag.toLower()))
        return;
    task.setTitle(task.title() + u" #" + tag);
    task.setModifiedAt(m_workspace.now());
    // Must follow setTitle, since it is handed the task alone and takes the new title from it.
    m_workspace.updateNoteTaskTitle(task);
    m_workspace.save();
}

// ---- Lists -----------------------------------------------------------------------

void TaskCommands::moveTask(TodoTask &task, TaskList *target)
{
    if (target && target->isFlaggedEmails())
        return;
    if (needsSourceMove(task, target)) {
        // The task is left untouched until the confirmation; no stamp and no save happen on this
        // path. The new id tells this request apart from an earlier one for the same task.
        m_workspace.setPendingSourceMove(WorkspaceState::PendingSourceMove { QUuid::createUuid(), &task, target });
        return;
    }
    task.setList(target);
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

bool TaskCommands::needsSourceMove(const TodoTask &task, const TaskList *target) const
{
    const bool fromMicrosoft = task.source() == TaskSourceKind::microsoft;
    // A null target is the Inbox and counts as local, so taking a Microsoft task there is a source
    // move as well.
    const bool toMicrosoft = target && target->source() == TaskSourceKind::microsoft;
    if (fromMicrosoft != toMicrosoft)
        return true;
    if (!fromMicrosoft)
        return false;
    // Both Microsoft: only a move between two accounts changes the storage.
    const TaskList *current = task.list();
    // The target cannot be null here, because both sides are known to be Microsoft. If either
    // account is unknown, the move counts as one within the same storage and moveTask changes the
    // list directly.
    if (!current || !current->graphAccountID() || !target->graphAccountID())
        return false;
    return *current->graphAccountID() != *target->graphAccountID();
}

void TaskCommands::confirmPendingSourceMove()
{
    if (!m_workspace.pendingSourceMove())
        return;
    // Copied before the pending move is cleared, as clearing destroys the original. Clearing comes
    // ahead of the checks below, so a move that turns out to be void does not stay pending.
    const WorkspaceState::PendingSourceMove move = *m_workspace.pendingSourceMove();
    m_workspace.setPendingSourceMove(std::nullopt);

    TodoTask *task = move.task;
    // The sync or another command may have deleted the task or the target
    // while the dialog was up: then there is nothing left to move.
    if (!task || task->isDeleted() || (move.target && move.target->isDeleted()))
        return;

    const TaskList *current = task->list();
    // The deletion is queued while the task still has its old list and ids, which are wiped
    // further down. A task without a graphID has no copy to delete, so nothing is queued for it.
    if (task->source() == TaskSourceKind::microsoft && task->graphID() && current
        && current->graphAccountID()) {
        auto deletion
            = std::make_shared<GraphOutboxOp>(*current->graphAccountID(), GraphOutboxOp::Kind::deleteTask);
        // The task's own list id takes precedence; the current list's id fills in when the task
        // has none.
        deletion->setGraphListID(task->graphListID() ? task->graphListID() : current->graphID());
        deletion->setGraphTaskID(task->graphID());
        // The old copy is named by its title while its deletion waits.
        SyncedTask oldCopy;
        oldCopy.title = task->title();
        deletion->setSyncedData(oldCopy.toJson());
        m_workspace.context().insert(deletion);
    }

    // The task keeps its rule, steps and attachments but no trace of its old
    // account, like a task that was never sent to Microsoft.
    task->setGraphID(std::nullopt);
    task->setGraphListID(std::nullopt);
    task->setGraphRecurrenceData(std::nullopt);
    for (TaskStep *step : task->steps())
        step->setGraphID(std::nullopt);
    for (TaskAttachment *attachment : task->attachments())
        attachment->setGraphID(std::nullopt);

    // Without a target the task becomes local. With a Microsoft target it takes that source while
    // its Graph ids are still empty.
    const bool toMicrosoft = move.target && move.target->source() == TaskSourceKind::microsoft;
    task->setSource(toMicrosoft ? TaskSourceKind::microsoft : TaskSourceKind::local);
    task->setList(move.target);
    task->setModifiedAt(m_workspace.now());
    m_workspace.save();
}

// ---- Steps -----------------------------------------------------------------------

void TaskCommands::addStep(const QString &title, TodoTask &task)
{
    // Starts at -1 so that the first step gets order 0. Gaps do no harm: steps at 0 and 3 put the
    // new one at 4.
    qint64 last = -1;
    for (const TaskStep *step : task.steps())
        last = std::max(last, step->manualOrder());
    TaskStep *step = m_workspace.context().insert(std::make_shared<TaskStep>(title, last + 1));
    step->setTask(&task);
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

void TaskCommands::toggleStep(TodoTask &task, TaskStep &step)
{
    // A step has no stamp of its own here; the change is recorded on the task that owns it.
    step.setIsCompleted(!step.isCompleted());
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

void TaskCommands::editStepTitle(TaskStep &step, const QString &title)
{
    step.setTitle(title);
}

void TaskCommands::commitStepTitle(TodoTask &task)
{
    // The counterpart of editStepTitle: the keystrokes have changed the step, and this call adds
    // the stamp and the save once.
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

void TaskCommands::deleteStep(TodoTask &task, TaskStep &step)
{
    m_workspace.context().deleteRecord(&step);
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

// ---- Attachments -------------------------------------------------------------

void TaskCommands::removeAttachment(TodoTask &task, TaskAttachment &attachment)
{
    m_workspace.context().deleteRecord(&attachment);
    task.setModifiedAt(m_workspace.now());
    m_workspace.save();
}

// ---- Deletion ------------------------------------------------------------------

void TaskCommands::requestDeletion(TodoTask &task)
{
    // Only records the request; the task itself does not change here.
    m_workspace.setPendingDeletion(WorkspaceState::PendingDeletion(&task));
}

void TaskCommands::trashTask(TodoTask &task)
{
    // One instant serves both fields, so they cannot differ. SoftDeletePurge later measures its
    // retention time from deletedAt.
    const QDateTime stamp = m_workspace.now();
    task.setDeletedAt(stamp);
    task.setModifiedAt(stamp);
    // Another task's selection is left alone.
    if (m_workspace.selectedTaskID() == task.id())
        m_workspace.setSelectedTaskID(std::nullopt);
    m_workspace.save();
}

// ---- Drops -----------------------------------------------------------------------

bool TaskCommands::dropTaskOnList(const QString &payload, const std::optional<QUuid> &listID)
{
    TodoTask *task = taskFromPayload(payload);
    if (!task)
        return false;
    TaskList *target = listID ? m_workspace.fetchList(*listID) : nullptr;
    // moveTask refuses this list as well but returns nothing, so the test is repeated here to
    // report the refusal to the caller.
    if (target && target->isFlaggedEmails())
        return false;
    moveTask(*task, target);
    // True means the drop was accepted; the move itself may still be waiting for the user's
    // confirmation.
    return true;
}

bool TaskCommands::dropTaskOnMyDay(const QString &payload)
{
    TodoTask *task = taskFromPayload(payload);
    if (!task)
        return false;
    const QDateTime now = m_workspace.now();
    // A drop puts the task into My Day whether or not it is there already, so repeating it on the
    // same day leaves the same plannedFor.
    task->setPlannedFor(Calendar::current().startOfDay(now));
    task->setModifiedAt(now);
    m_workspace.save();
    return true;
}

// shownTasks is taken by value, so the reordering below works on a copy and the caller's list
// keeps its order. Only manualOrder is written to the records.
bool TaskCommands::dropTaskOnTask(const QString &payload, const TodoTask &target, QList<TodoTask *> shownTasks)
{
    TodoTask *dragged = taskFromPayload(payload);
    // Dropping a task on itself changes nothing and is refused before any renumbering.
    if (!dragged || dragged->id() == target.id() || shownTasks.isEmpty())
        return false;
    auto indexOf = [&shownTasks](const QUuid &taskID) -> qsizetype {
        const auto found = std::find_if(shownTasks.cbegin(), shownTasks.cend(),
            [&taskID](const TodoTask *task) { return task->id() == taskID; });
        return found == shownTasks.cend() ? -1 : found - shownTasks.cbegin();
    };
    const qsizetype from = indexOf(dragged->id());
    if (from < 0)
        return false;
    // The dragged task is removed before the target's index is looked up, so that the index fits
    // the shortened list. With A, B, C and A dropped on C, removal leaves B, C with C at 1, and
    // the insertion gives B, A, C.
    shownTasks.removeAt(from);
    const qsizetype to = indexOf(target.id());
    // A target that is not among the shown tasks sends the dragged one to the end.
    shownTasks.insert(to < 0 ? shownTasks.size() : to, dragged);
    // Every shown task gets its position as its order; tasks outside the list keep theirs and may
    // share a number with a shown one.
    for (qsizetype index = 0; index < shownTasks.size(); ++index)
        shownTasks[index]->setManualOrder(index);
    m_workspace.save();
    return true;
}

bool TaskCommands::dropTaskOnDay(const QString &payload, const QDateTime &day)
{
    TodoTask *task = taskFromPayload(payload);
    if (!task)
        return false;
    // Refusing a drop on the same day avoids a new stamp and a save for a change that would have
    // no effect on the day.
    if (task->dueDate() && Calendar::current().isSameDay(*task->dueDate(), day))
        return false;
    // setDueDate reduces the value to the day's start, stamps the task and saves, so nothing is
    // left to do here.
    setDueDate(*task, day);
    return true;
}

} // namespace kelvo
