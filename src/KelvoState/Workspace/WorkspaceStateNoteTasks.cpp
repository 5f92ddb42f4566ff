// WorkspaceState: its side of the binding between task lines and tasks. The
// binding itself is the NoteTaskEngine, which works on the open document
// through the host below; the workspace decides when the note-to-task pass
// runs and answers the editor screens' marker lookups.

#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/TaskDateLabels.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/EditorController.h"
#include "NotesEngine/NoteTaskEngine.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskCompletion.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QFileInfo>

namespace kelvo {

// What the binding reads of the workspace and reports to it.
class WorkspaceState::NoteTaskHost final : public NoteTaskEngine::Host
{
public:
    // Keeps a reference to the workspace and no state of its own, so each call below answers with
    // the workspace's values at that moment.
    explicit NoteTaskHost(WorkspaceState &workspace)
        : m_workspace(workspace)
    { }

    MarkdownDocument *openDocument() const override { return m_workspace.document(); }
    std::optional<QUuid> openNoteID() const override { return m_workspace.openNoteID(); }
    std::optional<QString> openFilePath() const override { return m_workspace.openFilePath(); }
    // The pointer is dereferenced unchecked, so the workspace must have its editor before the
    // engine asks for it.
    EditorController &editor() const override { return *m_workspace.editor(); }
    QDateTime now() const override { return m_workspace.now(); }
    qint64 nextTaskOrder() const override { return m_workspace.taskCommands().nextTaskOrder(); }
    void saveRecords() override { m_workspace.save(); }
    void reportDocumentSaveFailure(const QString &message) override
    {
        m_workspace.reportDocumentSaveFailure(message);
    }
    void reportTaskLineWriteFailure(const QString &path, const QString &message) override
    {
        // Only the file name is shown, not the whole path. Both values go into one arg() call, so
        // a "%2" inside a file name is not taken for a placeholder.
        m_workspace.setLastErrorMessage(WorkspaceState::tr("The task line in “%1” couldn't be updated. %2")
                                            .arg(QFileInfo(path).fileName(), message));
    }
    std::optional<QString> linkedFolderRootOf(const QString &path) const override
    {
        return m_workspace.linkedFolderRootOf(path);
    }

private:
    WorkspaceState &m_workspace;
};

// Has to run before any other method here that uses m_noteTasks, as none of them checks it for
// null.
void WorkspaceState::makeNoteTaskEngine()
{
    // The host comes first because the engine is constructed with a reference to it.
    m_noteTaskHost = std::make_shared<NoteTaskHost>(*this);
    m_noteTasks = std::make_unique<NoteTaskEngine>(m_context, *m_noteTaskHost);
}

// ---- Note to tasks --------------------------------------------------------

void WorkspaceState::scheduleNoteTaskSync()
{
    // Each call restarts the wait, so a run of quick edits ends in one pass after the last of
    // them.
    restartDebounce(m_noteTaskSyncTask, m_noteTaskSyncDelay, [this] { syncTasksFromOpenNote(); });
}

void WorkspaceState::syncTasksFromOpenNote()
{
    // A direct call also drops a pass that is still waiting, which would otherwise repeat this
    // work shortly after.
    m_noteTaskSyncTask.cancel();
    m_noteTasks->syncOpenNote();
}

// ---- Tasks to lines -------------------------------------------------------

bool WorkspaceState::updateNoteTaskTitle(const TodoTask &task)
{
    return m_noteTasks->updateNoteTaskTitle(task);
}

// ---- Marker lookups -------------------------------------------------------

std::optional<TaskBlockMetadata> WorkspaceState::markerTaskSummary(const QString &markerID) const
{
    const TodoTask *task = m_noteTasks->taskWithMarker(markerID, false);
    // A marker without a task gives nullopt rather than an empty summary, so callers can tell the
    // two apart.
    if (!task)
        return std::nullopt;
    TaskBlockMetadata summary;
    // The label is worked out against the workspace's own clock, the same one the host gives the
    // engine.
    summary.detail = taskDateLabel(*task, now());
    // A task that belongs to no list is shown under the translated name "Tasks".
    summary.listName = task->list() ? task->list()->name() : tr("Tasks");
    summary.hasAttachment = !task->attachments().isEmpty();
    summary.hasRepeat = task->repeatRule() != RepeatRule::never;
    summary.isImportant = task->isImportant();
    return summary;
}

void WorkspaceState::selectTaskByMarker(const QString &markerID)
{
    // If the marker has no task, the current task selection stays as it is.
    if (const TodoTask *task = m_noteTasks->taskWithMarker(markerID, true))
        setSelectedTaskID(task->id());
}

} // namespace kelvo
