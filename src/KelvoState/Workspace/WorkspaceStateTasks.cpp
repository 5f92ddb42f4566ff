// WorkspaceState: the commands on tasks (creating, scheduling, moving,
// steps, drops and revealing).

#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

namespace kelvo {

void WorkspaceState::newTask()
{
    if (m_selection.kind() != Selection::Kind::tasks)
        setSelection(Selection::tasks(TaskScope::inbox()));
    requestNewTaskFocus();
}

void WorkspaceState::quickCaptureToInbox()
{
    setSelection(Selection::tasks(TaskScope::inbox()));
    requestNewTaskFocus();
}

qint64 WorkspaceState::nextTaskOrder() const
{
    // Every task counts, in any list or none, done or in the Trash.
    std::optional<qint64> largest;
    for (const TodoTask *task : m_context.fetch<TodoTask>())
        largest = std::max(largest.value_or(task->manualOrder()), task->manualOrder());
    return largest ? *largest + 1 : 1;
}

void WorkspaceState::addTaskFromNewTaskTitle()
{
    const QString title = chars::trimmedBlanksAndTabs(m_newTaskTitle).toString();
    if (title.isEmpty() || m_selection.kind() != Selection::Kind::tasks)
        return;
    const TaskScope scope = m_selection.scope();

    TaskList *list = nullptr;
    if (scope.kind() == TaskScope::Kind::list) {
        list = fetchList(scope.listID());
        if (!list || list->isFlaggedEmails())
            return;
    }

    auto task = std::make_shared<TodoTask>(title);
    task->setManualOrder(nextTaskOrder());
    const QDateTime today = Calendar::current().startOfDay(now());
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
        const QString wanted = scope.tag().toLower();
        const QStringList carried = extractTags(title);
        const bool hasTag = std::any_of(
            carried.cbegin(), carried.cend(), [&wanted](const QString &tag) { return sameTag(tag, wanted); });
        if (!hasTag)
            task->setTitle(title + u" #" + scope.tag());
        break;
    }
    }
    m_context.insert(task);
    // The task stays local in a Microsoft list too: the Microsoft sync takes
    // it over when it sees the save.
    task->setList(list);
    save();
    setNewTaskTitle(QString());
}

void WorkspaceState::setMyDay(TodoTask &task, bool inMyDay)
{
    task.setPlannedFor(inMyDay ? std::optional(Calendar::current().startOfDay(now())) : std::nullopt);
    task.setModifiedAt(now());
    save();
}

void WorkspaceState::setDueDate(TodoTask &task, const std::optional<QDateTime> &day)
{
    task.setDueDate(day ? std::optional(Calendar::current().startOfDay(*day)) : std::nullopt);
    task.setModifiedAt(now());
    save();
}

bool WorkspaceState::needsSourceMove(const TodoTask &task, const TaskList *target) const
{
    const bool fromMicrosoft = task.source() == TaskSourceKind::microsoft;
    const bool toMicrosoft = target && target->source() == TaskSourceKind::microsoft;
    if (fromMicrosoft != toMicrosoft)
        return true;
    if (!fromMicrosoft)
        return false;
    // Both Microsoft: only a move between two accounts changes the storage.
    const TaskList *current = task.list();
    if (!current || !current->graphAccountID() || !target->graphAccountID())
        return false;
    return *current->graphAccountID() != *target->graphAccountID();
}

void WorkspaceState::moveTask(TodoTask &task, TaskList *target)
{
    if (target && target->isFlaggedEmails())
        return;
    if (needsSourceMove(task, target)) {
        setPendingSourceMove(PendingSourceMove { QUuid::createUuid(), &task, target });
        return;
    }
    task.setList(target);
    task.setModifiedAt(now());
    save();
}

void WorkspaceState::addStep(const QString &title, TodoTask &task)
{
    qint64 last = -1;
    for (const TaskStep *step : task.steps())
        last = std::max(last, step->manualOrder());
    TaskStep *step = m_context.insert(std::make_shared<TaskStep>(title, last + 1));
    step->setTask(&task);
    task.setModifiedAt(now());
    save();
}

bool WorkspaceState::dropTaskOnList(const QString &payload, const std::optional<QUuid> &listID)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    TodoTask *task = id ? fetchTask(*id) : nullptr;
    if (!task)
        return false;
    TaskList *target = listID ? fetchList(*listID) : nullptr;
    if (target && target->isFlaggedEmails())
        return false;
    moveTask(*task, target);
    return true;
}

bool WorkspaceState::dropTaskOnMyDay(const QString &payload)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    TodoTask *task = id ? fetchTask(*id) : nullptr;
    if (!task)
        return false;
    task->setPlannedFor(Calendar::current().startOfDay(now()));
    task->setModifiedAt(now());
    save();
    return true;
}

bool WorkspaceState::dropTaskOnTask(
    const QString &payload, const TodoTask &target, QList<TodoTask *> shownTasks)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    TodoTask *dragged = id ? fetchTask(*id) : nullptr;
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
    shownTasks.removeAt(from);
    const qsizetype to = indexOf(target.id());
    shownTasks.insert(to < 0 ? shownTasks.size() : to, dragged);
    for (qsizetype index = 0; index < shownTasks.size(); ++index)
        shownTasks[index]->setManualOrder(index);
    save();
    return true;
}

bool WorkspaceState::dropTaskOnDay(const QString &payload, const QDateTime &day)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    TodoTask *task = id ? fetchTask(*id) : nullptr;
    if (!task)
        return false;
    if (task->dueDate() && Calendar::current().isSameDay(*task->dueDate(), day))
        return false;
    setDueDate(*task, day);
    return true;
}

void WorkspaceState::addTaskOnDay(const QString &title, const QDateTime &day)
{
    const QString trimmed = chars::trimmedBlanksAndTabs(title).toString();
    if (trimmed.isEmpty())
        return;
    auto task = std::make_shared<TodoTask>(trimmed);
    task->setManualOrder(nextTaskOrder());
    task->setDueDate(Calendar::current().startOfDay(day));
    m_context.insert(task);
    save();
}

void WorkspaceState::revealTask(const QUuid &taskID)
{
    const TodoTask *task = fetchTask(taskID);
    if (task && task->list())
        setSelection(Selection::tasks(TaskScope::list(task->list()->id())));
    else
        setSelection(Selection::tasks(TaskScope::inbox()));
    setSelectedTaskID(taskID);
}

} // namespace kelvo
