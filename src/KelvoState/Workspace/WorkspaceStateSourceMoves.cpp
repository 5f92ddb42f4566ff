// WorkspaceState: what the confirmation of a move of a task between local
// storage and a Microsoft To Do account, or between two accounts, says
// (TaskCommands carries the move out).

#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

QString WorkspaceState::pendingSourceMoveTitle(const PendingSourceMove &move)
{
    const QString target = move.target ? move.target->name() : tr("Tasks");
    const QString title = move.task ? move.task->title() : QString();
    return tr("Move “%1” to “%2”?").arg(title, target);
}

QString WorkspaceState::pendingSourceMoveMessage(const PendingSourceMove &move)
{
    if (move.target && move.target->source() == TaskSourceKind::microsoft)
        return tr("The task moves into the Microsoft To Do list “%1” and leaves its current source.")
            .arg(move.target->name());
    return tr("The task becomes a local task and is removed from Microsoft To Do.");
}

} // namespace kelvo
