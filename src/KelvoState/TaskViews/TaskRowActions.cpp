/*
 * Turns a task into the display data of a row or card and carries out what the user does on it:
 * selecting, following links, dragging and dropping. rowData() and cardData() both start from
 * baseData() and differ in when they add the date label and the list name. The functions keep no
 * state of their own; the selection lives in the workspace, and a drop is passed to its task
 * commands.
 */
#include "KelvoState/TaskViews/TaskRowActions.h"

#include "KelvoState/Workspace/TaggedTitle.h"
#include "KelvoState/Workspace/TaskDateLabels.h"
#include "KelvoState/Common/TaskScope.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace kelvo {

namespace {

// The name shown for a task without a list. A free function has no tr(), so the translation
// context is spelled out.
QString tasksListName()
{
    return QCoreApplication::translate("kelvo::TaskRowActions", "Tasks");
}

// Fills what rows and cards share; `detail` and `listName` are left for the callers, whose rules
// differ.
TaskCardData baseData(const TodoTask &task, const WorkspaceState &workspace, const QColor &linkColor)
{
    TaskCardData data;
    // The text and its formats come from one result and must be set together, not mixed with the
    // raw task title.
    const TaggedTitle title = taggedTitle(task.title(), linkColor);
    data.title = title.text;
    data.titleRuns = title.formats;
    data.hasReminder = task.reminderDate().has_value();
    data.isDone = task.isCompleted();
    data.isImportant = task.isImportant();
    // With nothing selected the optional is empty and compares unequal to every id, so no separate
    // check is needed.
    data.isSelected = workspace.selectedTaskID() == task.id();
    data.stepsText = TaskRowActions::stepsText(task);
    data.hasNote = task.noteMarkerID().has_value();
    data.hasAttachment = !task.attachments().isEmpty();
    data.hasRepeat = task.repeatRule() != RepeatRule::never;
    data.showsMicrosoftBadge = task.source() == TaskSourceKind::microsoft;
    return data;
}

} // namespace

std::optional<QString> TaskRowActions::stepsText(const TodoTask &task)
{
    const QList<TaskStep *> &steps = task.steps();
    // No steps gives no text at all instead of "0 of 0"; three steps with one completed give "1 of
    // 3".
    if (steps.isEmpty())
        return std::nullopt;
    const auto done = std::count_if(steps.begin(), steps.end(), [](const TaskStep *step) { return step->isCompleted(); });
    return QString::number(done) + QStringLiteral(" of ") + QString::number(steps.size());
}

// Null means either that nothing is selected or that the selected task is not among `tasks`, so a
// null result does not prove an empty selection.
TodoTask *TaskRowActions::selectedTask(const WorkspaceState &workspace, const QList<TodoTask *> &tasks)
{
    const std::optional<QUuid> &selected = workspace.selectedTaskID();
    if (!selected)
        return nullptr;
    const auto found
        = std::find_if(tasks.begin(), tasks.end(), [&selected](const TodoTask *task) { return task->id() == *selected; });
    return found == tasks.end() ? nullptr : *found;
}

void TaskRowActions::toggleSelection(WorkspaceState &workspace, const TodoTask &task)
{
    // Selecting the selected task again clears the selection; any other task replaces it.
    if (workspace.selectedTaskID() == task.id())
        workspace.setSelectedTaskID(std::nullopt);
    else
        workspace.setSelectedTaskID(task.id());
}

bool TaskRowActions::openTagLink(WorkspaceState &workspace, const QUrl &url)
{
    const std::optional<QString> tag = tagFromLink(url);
    // False means the link is not a tag link, and the workspace's selection is then unchanged.
    if (!tag)
        return false;
    workspace.setSelection(WorkspaceSelection::tasks(TaskScope::tag(*tag)));
    return true;
}

bool TaskRowActions::openExternalLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Only these three schemes reach the desktop: a file: link returns false without being opened.
    // For the others the result is what the desktop service reports.
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    return QDesktopServices::openUrl(url);
}

bool TaskRowActions::acceptsDrops(const TaskScope &scope)
{
    return scope.kind() != TaskScope::Kind::week && scope.kind() != TaskScope::Kind::upcoming;
}

bool TaskRowActions::acceptDrop(WorkspaceState &workspace, const TaskScope &scope, const QStringList &strings,
    const TodoTask &target, const QList<TodoTask *> &scopedTasks)
{
    // The scope is tested here as well, so a drop on a Week or Upcoming board changes nothing even
    // if the caller did not ask acceptsDrops() first. Of several dropped strings only the first is
    // used.
    if (!acceptsDrops(scope) || strings.isEmpty())
        return false;
    return workspace.taskCommands().dropTaskOnTask(strings.first(), target, scopedTasks);
}

QString TaskRowActions::dragText(const TodoTask &task)
{
    return uuidString(task.id());
}

TaskCardData TaskRowActions::rowData(const TodoTask &task, const TaskScope &scope, const WorkspaceState &workspace,
    const QColor &linkColor, const QDateTime &now, const Calendar &calendar)
{
    // This labeler lives for one row; a caller with many rows can keep its own and use the
    // overload below.
    TaskDateLabeler labels(calendar);
    return rowData(task, scope, workspace, linkColor, now, labels);
}

TaskCardData TaskRowActions::rowData(const TodoTask &task, const TaskScope &scope, const WorkspaceState &workspace,
    const QColor &linkColor, const QDateTime &now, TaskDateLabeler &labels)
{
    TaskCardData data = baseData(task, workspace, linkColor);
    data.detail = labels.label(task, now);
    // On the board of one list or of the Inbox the name would be the same on every row, so it
    // stays unset.
    if (scope.kind() != TaskScope::Kind::list && scope.kind() != TaskScope::Kind::inbox)
        data.listName = task.list() ? task.list()->name() : tasksListName();
    return data;
}

TaskCardData TaskRowActions::cardData(const TodoTask &task, bool showsDateDetail, const WorkspaceState &workspace,
    const QColor &linkColor, const QDateTime &now, const Calendar &calendar)
{
    TaskCardData data = baseData(task, workspace, linkColor);
    // Without the date detail `detail` stays unset, while the list name is filled in for every
    // card, whatever the scope.
    if (showsDateDetail)
        data.detail = taskDateLabel(task, now, calendar);
    data.listName = task.list() ? task.list()->name() : tasksListName();
    return data;
}

} // namespace kelvo
