// WorkspaceState: the menu commands that lead to tasks (new task, quick
// capture, revealing one); the commands that change tasks are TaskCommands.

#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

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
