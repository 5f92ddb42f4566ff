/*
 * Turns saves of the engine's context into outbox operations and a sync run. contextDidSave()
 * hands the saved ids to collectChanges(), which gathers them until a queued
 * processPendingChanges() takes the whole batch. processChanges() then reduces the ids to tasks
 * and lists, and the queue methods decide what each one needs. They compare with the names and
 * hashes last synced and with the operations already waiting, so an update that changes nothing,
 * or that waits already, is not queued again. No save is seen before start() is called.
 */
#include "KelvoState/MicrosoftSync/MicrosoftChangeCapture.h"

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

namespace {

bool isMicrosoft(const TodoTask &task)
{
    return task.source() == TaskSourceKind::microsoft;
}

bool isMicrosoft(const TaskList &list)
{
    return list.source() == TaskSourceKind::microsoft;
}

// Compared with PersistentIdentifier::entityName. A name that differs from the stored one would
// drop those changes without an error.
const QString todoTaskEntity = QStringLiteral("TodoTask");
const QString taskStepEntity = QStringLiteral("TaskStep");
const QString taskAttachmentEntity = QStringLiteral("TaskAttachment");
const QString taskListEntity = QStringLiteral("TaskList");
const QString outboxEntity = QStringLiteral("GraphOutboxOp");

} // namespace

MicrosoftChangeCapture::MicrosoftChangeCapture(MicrosoftSyncState &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{ }

MicrosoftChangeCapture::~MicrosoftChangeCapture() = default;

// To be called once: a second call would add a second connection, and each save would be collected
// twice.
void MicrosoftChangeCapture::start()
{
    connect(&m_engine.context(), &ModelContext::didSave, this, &MicrosoftChangeCapture::contextDidSave);
}

void MicrosoftChangeCapture::contextDidSave(const SaveNotification &notification)
{
    // Among deleted rows only steps and attachments count, because they change the content of a
    // task that stays. A save that does nothing but delete tasks, lists or outbox records starts
    // no batch.
    const bool partsRemoved = std::any_of(notification.deletedIdentifiers.cbegin(),
        notification.deletedIdentifiers.cend(), [](const PersistentIdentifier &id) {
            return id.entityName == taskStepEntity || id.entityName == taskAttachmentEntity;
        });
    if (notification.insertedIdentifiers.isEmpty() && notification.updatedIdentifiers.isEmpty()
        && !partsRemoved)
        return;
    collectChanges(notification.insertedIdentifiers, notification.updatedIdentifiers, partsRemoved);
}

void MicrosoftChangeCapture::collectChanges(const QList<PersistentIdentifier> &inserted,
    const QList<PersistentIdentifier> &updated, bool partsRemoved)
{
    // Checked while the save is being reported. A turn later the flag would no longer tell which
    // saves were the engine's own, and pulled rows would be taken for local changes.
    if (m_engine.isApplyingRemote())
        return;
    m_pendingChanges += inserted;
    m_pendingChanges += updated;
    m_pendingPartsRemoved = m_pendingPartsRemoved || partsRemoved;
    scheduleChangeProcessing();
}

void MicrosoftChangeCapture::scheduleChangeProcessing()
{
    if (m_changeScheduled)
        return;
    m_changeScheduled = true;
    // One turn of the event loop, so that every save of this turn joins the
    // batch.
    QMetaObject::invokeMethod(this, &MicrosoftChangeCapture::processPendingChanges, Qt::QueuedConnection);
}

void MicrosoftChangeCapture::processPendingChanges()
{
    // Already taken by a sync write's pre-flush.
    if (!m_changeScheduled)
        return;
    // The flag and both collections are reset before the work starts, so that a save made during
    // processing opens a new batch and is not lost.
    m_changeScheduled = false;
    const QList<PersistentIdentifier> ids = std::exchange(m_pendingChanges, {});
    processChanges(ids, std::exchange(m_pendingPartsRemoved, false));
}

// Works in two passes: the ids are first reduced to tasks, with list changes queued on the way,
// then each task is queued once. A save of one task and two of its steps brings three ids but
// leaves one entry in taskIDs.
void MicrosoftChangeCapture::processChanges(const QList<PersistentIdentifier> &ids, bool partsRemoved)
{
    QList<QUuid> taskIDs; // in order, each once
    const auto addTask = [&taskIDs](const TodoTask *task) {
        if (task && !task->isDeleted() && !taskIDs.contains(task->id()))
            taskIDs.append(task->id());
    };
    bool runNeeded = false;
    for (const PersistentIdentifier &id : ids) {
        if (id.entityName == todoTaskEntity) {
            addTask(m_engine.context().model<TodoTask>(id));
        } else if (id.entityName == taskStepEntity) {
            if (const TaskStep *step = m_engine.context().model<TaskStep>(id))
                addTask(step->task());
        } else if (id.entityName == taskAttachmentEntity) {
            if (const TaskAttachment *attachment = m_engine.context().model<TaskAttachment>(id))
                addTask(attachment->task());
        } else if (id.entityName == taskListEntity) {
            if (TaskList *list = m_engine.context().model<TaskList>(id); list && queueListChange(*list))
                runNeeded = true;
        } else if (id.entityName == outboxEntity) {
            // An outbox record saved outside a sync write is an operation already; it needs a run
            // to send it and nothing more.
            runNeeded = true;
        }
    }
    // A deleted step or attachment is named by no saved row: its task is
    // found by its content no longer matching what was last synced.
    if (partsRemoved) {
        const QList<TodoTask *> synced = m_engine.context().fetch(FetchDescriptor<TodoTask> {
            [](const TodoTask &task) { return isMicrosoft(task) && task.graphID() && !task.deletedAt(); }, {},
            {} });
        for (const TodoTask *task : synced) {
            // Without a recorded hash nothing shows that this task lost a part, so it is passed
            // over here. queueTaskChange() does the opposite and takes a missing hash as a change.
            const auto hash = m_engine.syncedHashes().constFind(task->id());
            if (hash != m_engine.syncedHashes().cend() && *hash != m_engine.mapper().contentHash(*task))
                addTask(task);
        }
    }

    bool queuedTask = false;
    for (const QUuid &taskID : std::as_const(taskIDs)) {
        // Fetched by id again: a list operation above may have saved, and a
        // deletion of an earlier task may have taken this one with it.
        const QList<TodoTask *> found = m_engine.context().fetch(FetchDescriptor<TodoTask> {
            [&taskID](const TodoTask &task) { return task.id() == taskID; }, {}, 1 });
        if (!found.isEmpty() && queueTaskChange(*found.first())) {
            queuedTask = true;
            runNeeded = true;
        }
    }
    // One save covers the operations of all tasks; those of lists were saved as they were queued.
    if (queuedTask)
        m_engine.saveSyncWrites();
    if (runNeeded)
        m_engine.requestRun(MicrosoftSyncState::changeDelay);
    // A task or list whose change waits may have been renamed, or taken
    // back: the statuses name what waits as it is now, not after the next run.
    m_engine.refreshStatuses();
}

// Queues a deletion for a task with deletedAt set, a create for one without a Graph id, and an
// update for one whose content differs from what was last synced. Returns whether it queued
// something. It does not save: the caller has to call saveSyncWrites() after a true result.
bool MicrosoftChangeCapture::queueTaskChange(TodoTask &task)
{
    TaskList *list = task.list();
    if (task.deletedAt()) {
        if (!isMicrosoft(task) || !task.graphID() || !list || !list->graphAccountID())
            return false;
        // The operation is made from the task, so it must come before deleteRecord(). Afterwards
        // the local row is gone and the queued operation alone carries the deletion.
        m_engine.queueTaskOp(*list->graphAccountID(), GraphOutboxOp::Kind::deleteTask, task);
        m_engine.forgetSyncedHash(task.id());
        m_engine.context().deleteRecord(&task);
        return true;
    }
    // A local task counts as soon as it lies in a Microsoft list; it is turned into a Microsoft
    // task below.
    if (!isMicrosoft(task) && !(list && isMicrosoft(*list)))
        return false;
    // Comes before setSource(), so that a task with no account to send it to keeps its source.
    if (!list || !list->graphAccountID())
        return false;
    if (!isMicrosoft(task))
        task.setSource(TaskSourceKind::microsoft);
    using Kind = GraphOutboxOp::Kind;
    if (!task.graphID()) {
        // The Graph id stays unset while the create waits, so each further edit comes through
        // here; a second create would stand for the same task twice.
        if (hasPendingTaskOp(task.id(), { Kind::createTask }))
            return false;
        m_engine.queueTaskOp(*list->graphAccountID(), Kind::createTask, task);
        return true;
    }
    // A missing hash counts as changed. An edit taken back before the batch runs gives the synced
    // hash again and queues nothing, but an update that already waits is not withdrawn here.
    const auto synced = m_engine.syncedHashes().constFind(task.id());
    if (synced != m_engine.syncedHashes().cend() && *synced == m_engine.mapper().contentHash(task))
        return false;
    if (hasPendingTaskOp(task.id(), { Kind::createTask, Kind::updateTask }))
        return false;
    m_engine.queueTaskOp(*list->graphAccountID(), Kind::updateTask, task);
    return true;
}

// A list with a Graph id can only have a rename to send; one without needs a create. Unlike
// queueTaskChange(), this saves its operation itself.
bool MicrosoftChangeCapture::queueListChange(TaskList &list)
{
    if (!isMicrosoft(list) || !list.graphAccountID())
        return false;
    if (list.graphID())
        return queueListRename(list);
    if (m_engine.countListOps(list.id(), GraphOutboxOp::Kind::createList) > 0)
        return false;
    m_engine.insertOp(*list.graphAccountID(), GraphOutboxOp::Kind::createList)->setListID(list.id());
    m_engine.saveSyncWrites();
    return true;
}

bool MicrosoftChangeCapture::queueListRename(TaskList &list)
{
    // Checked here as well, because this method can be called directly and dereferences the
    // account id below.
    if (!isMicrosoft(list) || !list.graphAccountID())
        return false;
    // The list marked as defaultList gets no rename operation, whatever its local name is.
    if (list.graphWellKnownName() == QStringLiteral("defaultList") || !list.graphID())
        return false;
    // Keyed by the list's Graph id, while syncedHashes() is keyed by the task's local id. A list
    // with no recorded name is taken as renamed.
    const auto synced = m_engine.syncedNames().constFind(*list.graphID());
    if (synced != m_engine.syncedNames().cend() && *synced == list.name())
        return false;
    if (m_engine.countListOps(list.id(), GraphOutboxOp::Kind::updateList) > 0)
        return false;
    m_engine.insertOp(*list.graphAccountID(), GraphOutboxOp::Kind::updateList)->setListID(list.id());
    m_engine.saveSyncWrites();
    return true;
}

bool MicrosoftChangeCapture::hasPendingTaskOp(
    const QUuid &taskID, std::initializer_list<GraphOutboxOp::Kind> kinds) const
{
    // The predicate compares with kindRaw(), so the kinds are converted once, ahead of the query.
    // With no kinds given, nothing matches.
    QStringList raws;
    for (GraphOutboxOp::Kind kind : kinds)
        raws.append(rawValue(kind));
    return m_engine.context().fetchCount(FetchDescriptor<GraphOutboxOp> {
               [&](const GraphOutboxOp &op) { return op.taskID() == taskID && raws.contains(op.kindRaw()); },
               {}, {} })
        > 0;
}

} // namespace kelvo
