// WorkspaceState: confirmed moves of a task between local storage and a
// Microsoft To Do account, or between two accounts.

#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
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

void WorkspaceState::confirmPendingSourceMove()
{
    if (!m_pendingSourceMove)
        return;
    const PendingSourceMove move = *m_pendingSourceMove;
    setPendingSourceMove(std::nullopt);

    TodoTask *task = move.task;
    // The sync or another command may have deleted the task or the target
    // while the dialog was up: then there is nothing left to move.
    if (!task || task->isDeleted() || (move.target && move.target->isDeleted()))
        return;

    const TaskList *current = task->list();
    if (task->source() == TaskSourceKind::microsoft && task->graphID() && current
        && current->graphAccountID()) {
        auto deletion
            = std::make_shared<GraphOutboxOp>(*current->graphAccountID(), GraphOutboxOp::Kind::deleteTask);
        deletion->setGraphListID(task->graphListID() ? task->graphListID() : current->graphID());
        deletion->setGraphTaskID(task->graphID());
        m_context.insert(deletion);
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

    const bool toMicrosoft = move.target && move.target->source() == TaskSourceKind::microsoft;
    task->setSource(toMicrosoft ? TaskSourceKind::microsoft : TaskSourceKind::local);
    task->setList(move.target);
    task->setModifiedAt(now());
    save();
}

} // namespace kelvo
