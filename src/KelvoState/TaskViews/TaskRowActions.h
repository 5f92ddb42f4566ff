#pragma once

#include "DesignSystem/TaskCardData.h"

#include <QList>
#include <QStringList>
#include <optional>

class QColor;
class QDateTime;
class QUrl;

namespace kelvo {

class Calendar;
class TaskDateLabeler;
class TaskScope;
class TodoTask;
class WorkspaceState;

// What a task row of the board and a task card of the week board do with a
// click, a drop or a link, and what their card shows. They change no task
// themselves: the done and star buttons call TaskCommands
// (WorkspaceState::taskCommands()) directly, and a drop is handed to its drop
// command. Main thread only.
namespace TaskRowActions {

// "done of total" over the task's steps; none without steps.
std::optional<QString> stepsText(const TodoTask &task);

// The workspace's selected task among `tasks`; null when none is selected
// or the selected one is not among them.
TodoTask *selectedTask(const WorkspaceState &workspace, const QList<TodoTask *> &tasks);
// Selects the task for the detail panel, or clears the selection when it is
// the selected task already.
void toggleSelection(WorkspaceState &workspace, const TodoTask &task);

// A link clicked in a title. A tag link shows the tag's board and returns
// true; any other link returns false and the caller leaves it to the system
// (openExternalLink).
bool openTagLink(WorkspaceState &workspace, const QUrl &url);
// Opens a web or mail link with the desktop; other schemes are refused
// (false), so that a link in a title never runs a program.
bool openExternalLink(const QUrl &url);

// Whether rows of this scope take drops (not in My Week and Upcoming).
bool acceptsDrops(const TaskScope &scope);
// A drop of `strings` on the row of `target`: the first string, a task id,
// places that task just before `target` in `scopedTasks` (the board's open
// tasks, in display order) and renumbers them. Refused in My Week and
// Upcoming, without a string, and where the workspace refuses it.
bool acceptDrop(WorkspaceState &workspace, const TaskScope &scope, const QStringList &strings,
    const TodoTask &target, const QList<TodoTask *> &scopedTasks);
// The drag payload of a task: its id in upper case with hyphens, no braces.
QString dragText(const TodoTask &task);

// The row's card: the title with its tag and web links in `linkColor`, the
// date label at `now`, the flags, and the list name outside list and Inbox
// boards ("Tasks" for a task without a list).
TaskCardData rowData(const TodoTask &task, const TaskScope &scope, const WorkspaceState &workspace,
    const QColor &linkColor, const QDateTime &now, const Calendar &calendar);
// The same with the date labels of a board's rows taken from `labels`.
TaskCardData rowData(const TodoTask &task, const TaskScope &scope, const WorkspaceState &workspace,
    const QColor &linkColor, const QDateTime &now, TaskDateLabeler &labels);
// The week card's: the list name always; the date label only when asked.
TaskCardData cardData(const TodoTask &task, bool showsDateDetail, const WorkspaceState &workspace,
    const QColor &linkColor, const QDateTime &now, const Calendar &calendar);

} // namespace TaskRowActions

} // namespace kelvo
