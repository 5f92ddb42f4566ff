// The outbox push of MicrosoftSyncState: queued local changes sent to Graph,
// with the checklist steps and attachments of each task.

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncWording.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

namespace kelvo {

namespace {

using Kind = GraphOutboxOp::Kind;

// What becomes of a record whose push failed. Nothing of it is dropped: the
// change is the user's, and waits until Graph takes it or the user takes it
// back.
enum class Failure {
    account, // kept with one attempt more; the push stops (transport, 429, 5xx)
    signIn, // kept as it is; the push stops (the account must sign in again)
    record, // kept with one attempt more, tried again after a wait; the others go on
};

Failure classify(const GraphError &error)
{
    // A failure of the record's own task or list (a 404 for an item Graph
    // still has, an unreadable reply to a read made on the way) comes marked
    // retriedLater(); it says nothing about the other records.
    if (error.isRetriedLater())
        return Failure::record;
    if (error.isNetwork() || error.isTransient())
        return Failure::account;
    if (error.kind() == GraphError::Kind::notSignedIn)
        return Failure::signIn;
    return Failure::record;
}

// An answer to a deletion that a later try will not change: To Do does not
// let the user delete the item (403, as for a list shared with them), or
// refuses the request as such (400). The deletion then ends after its quick
// tries, and the item comes back.
bool isRefusedForGood(const GraphOutboxOp &op, const GraphError &error)
{
    const bool deletion = op.kind() == Kind::deleteTask || op.kind() == Kind::deleteList;
    return deletion && error.kind() == GraphError::Kind::http && !error.isRetriedLater()
        && (error.status() == 400 || error.status() == 403);
}

// The longest a large attachment whose upload could not be confirmed waits
// before it is sent again, and the first wait.
constexpr qint64 firstUploadRetrySeconds = qint64(5) * 60;
constexpr qint64 longestUploadRetrySeconds = qint64(24) * 60 * 60;

// The ids of a task's steps by their order, and of its attachments oldest
// first: records are looked up again by id after every request.
QList<QUuid> stepIDsInOrder(const TodoTask &task)
{
    QList<const TaskStep *> steps(task.steps().cbegin(), task.steps().cend());
    std::stable_sort(steps.begin(), steps.end(),
        [](const TaskStep *a, const TaskStep *b) { return a->manualOrder() < b->manualOrder(); });
    QList<QUuid> ids;
    for (const TaskStep *step : steps)
        ids.append(step->id());
    return ids;
}

QList<const TaskAttachment *> attachmentsOldestFirst(const TodoTask &task)
{
    QList<const TaskAttachment *> attachments(task.attachments().cbegin(), task.attachments().cend());
    std::stable_sort(attachments.begin(), attachments.end(),
        [](const TaskAttachment *a, const TaskAttachment *b) { return a->createdAt() < b->createdAt(); });
    return attachments;
}

// The tasks and lists whose records wait for a later try: the later records
// of the same task or list wait behind them, so that each keeps its order
// (a task's create before its update, a list's create before the tasks made
// in it). Records of anything else go on.
class HeldRecords
{
public:
    void hold(const GraphOutboxOp &op, const TodoTask *task)
    {
        if (op.taskID())
            m_tasks.insert(*op.taskID());
        if (op.listID())
            m_lists.insert(*op.listID());
        if (op.listID() && op.kind() == Kind::createList)
            m_newLists.insert(*op.listID());
        if (op.graphTaskID())
            m_graphTasks.insert(*op.graphTaskID());
        if (task && task->graphID())
            m_graphTasks.insert(*task->graphID());
    }

    bool holds(const GraphOutboxOp &op, const TodoTask *task) const
    {
        return (op.taskID() && m_tasks.contains(*op.taskID())) || (op.listID() && m_lists.contains(*op.listID()))
            || (op.graphTaskID() && m_graphTasks.contains(*op.graphTaskID()))
            || (task && task->list() && m_newLists.contains(task->list()->id()));
    }

private:
    QSet<QUuid> m_tasks;
    QSet<QUuid> m_lists;
    QSet<QUuid> m_newLists;
    QSet<QString> m_graphTasks;
};

} // namespace

// --- lookups ---------------------------------------------------------------------

template<typename T>
static T *findByID(const ModelContext &context, const QUuid &id)
{
    const QList<T *> found = context.fetch(FetchDescriptor<T> { [&id](const T &record) { return record.id() == id; }, {}, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

TodoTask *MicrosoftSyncState::taskWithID(const QUuid &id) const
{
    return findByID<TodoTask>(m_context, id);
}

TaskList *MicrosoftSyncState::listWithID(const QUuid &id) const
{
    return findByID<TaskList>(m_context, id);
}

std::optional<QString> MicrosoftSyncState::graphIDOfList(const QUuid &id) const
{
    const TaskList *list = listWithID(id);
    return list ? list->graphID() : std::nullopt;
}

GraphOutboxOp *MicrosoftSyncState::outboxOp(const QUuid &id) const
{
    return findByID<GraphOutboxOp>(m_context, id);
}

QSet<QUuid> MicrosoftSyncState::pendingTaskIDs(const QString &accountID) const
{
    QSet<QUuid> ids;
    for (const GraphOutboxOp *op : outboxOps(accountID)) {
        if (op->taskID())
            ids.insert(*op->taskID());
    }
    return ids;
}

QSet<QString> MicrosoftSyncState::pendingDeletedGraphTaskIDs(const QString &accountID) const
{
    QSet<QString> ids;
    for (const GraphOutboxOp *op : outboxOps(accountID)) {
        if (op->kind() == Kind::deleteTask && op->graphTaskID())
            ids.insert(*op->graphTaskID());
    }
    return ids;
}

bool MicrosoftSyncState::isCurrent(const QPointer<MicrosoftSyncState> &self, const QString &accountID, quint64 generation)
{
    return self && self->m_accountGenerations.value(accountID) == generation && self->account(accountID);
}

QSet<QString> MicrosoftSyncState::pendingDeletedGraphListIDs(const QString &accountID) const
{
    QSet<QString> ids;
    for (const GraphOutboxOp *op : outboxOps(accountID)) {
        if (op->kind() == Kind::deleteList && op->graphListID())
            ids.insert(*op->graphListID());
    }
    return ids;
}

std::chrono::seconds MicrosoftSyncState::retryDelay(qint64 failures)
{
    if (failures > quickTries)
        return std::chrono::duration_cast<std::chrono::seconds>(periodicInterval);
    return backOffDelay(failures);
}

bool MicrosoftSyncState::isTakenBack(const GraphOutboxOp &op) const
{
    switch (op.kind()) {
    case Kind::createTask:
    case Kind::updateTask: {
        const TodoTask *task = op.taskID() ? taskWithID(*op.taskID()) : nullptr;
        return !task || task->deletedAt();
    }
    case Kind::createList:
    case Kind::updateList:
        return !op.listID() || !listWithID(*op.listID());
    case Kind::deleteTask:
    case Kind::deleteList:
        break;
    }
    return false;
}

std::optional<QString> MicrosoftSyncState::graphTaskIDOf(const GraphOutboxOp &op) const
{
    if (op.graphTaskID())
        return op.graphTaskID();
    const TodoTask *task = op.taskID() ? taskWithID(*op.taskID()) : nullptr;
    return task ? task->graphID() : std::nullopt;
}

QList<GraphOutboxOp *> MicrosoftSyncState::recordsOfTask(const QString &graphTaskID) const
{
    QList<GraphOutboxOp *> records;
    for (GraphOutboxOp *op : m_context.fetch<GraphOutboxOp>()) {
        if (graphTaskIDOf(*op) == graphTaskID)
            records.append(op);
    }
    return records;
}

void MicrosoftSyncState::beginRun()
{
    m_requeuedThisRun.clear();
}

// --- the push of an account -------------------------------------------------

QCoro::Task<GraphResult<void>> MicrosoftSyncState::pushOutbox(QString accountID)
{
    QPointer<MicrosoftSyncState> self(this);
    const quint64 generation = m_accountGenerations.value(accountID);
    const GraphClient client = this->client(accountID);
    QList<QUuid> opIDs;
    for (const GraphOutboxOp *op : outboxOps(accountID))
        opIDs.append(op->id());

    HeldRecords held;
    m_notFoundInPush.clear();
    // Records that answered 404: their wake-up waits for the read of their
    // list, which may end them.
    QList<QUuid> settling;
    const auto notFound = [this](const std::optional<QString> &graphTaskID) {
        return graphTaskID
            && std::any_of(m_notFoundInPush.cbegin(), m_notFoundInPush.cend(),
                [&graphTaskID](const QSet<QString> &ids) { return ids.contains(*graphTaskID); });
    };
    for (const QUuid &opID : std::as_const(opIDs)) {
        GraphOutboxOp *queued = outboxOp(opID);
        if (!queued)
            continue; // removed meanwhile (a move's deletion already sent)
        if (isTakenBack(*queued)) {
            performSyncWrite([this, queued] { m_context.deleteRecord(queued); });
            continue;
        }
        const TodoTask *queuedTask = queued->taskID() ? taskWithID(*queued->taskID()) : nullptr;
        if (held.holds(*queued, queuedTask)) {
            held.hold(*queued, queuedTask);
            continue;
        }
        const QDateTime now = m_scheduler->now();
        // Its next try has not come (a time further off than a wait can be
        // means the clock was set back: it is tried now).
        if (const std::optional<QDateTime> next = queued->nextTryAt(); next && !m_passSendsWaiting
            && *next > now && now.secsTo(*next) <= retryDelay(quickTries + 1).count()) {
            held.hold(*queued, queuedTask);
            wakeAt(*next);
            continue;
        }
        const GraphResult<void> pushed = co_await push(opID, client);
        // A disconnect while the request ran: nothing of the account is left
        // to write to.
        if (!isCurrent(self, accountID, generation))
            co_return GraphResult<void>();
        GraphOutboxOp *op = outboxOp(opID);
        if (!op)
            continue;
        if (pushed) {
            performSyncWrite([&] { m_context.deleteRecord(op); });
            continue;
        }
        switch (classify(pushed.error())) {
        case Failure::account:
            performSyncWrite([op] { op->setAttempts(op->attempts() + 1); });
            co_return pushed;
        case Failure::signIn:
            co_return pushed;
        case Failure::record: {
            // This record, and what follows it of its task or list, waits;
            // the others go on.
            const qint64 failures = op->attempts() + 1;
            // Graph's own text goes to the log only; the status says why in
            // the user's terms.
            const QString reason = pushed.error().errorDescription();
            if (failures > quickTries && isRefusedForGood(*op, pushed.error())) {
                endRefusedDeletion(*op, pushed.error());
                continue;
            }
            const QDateTime next = m_scheduler->now().addSecs(retryDelay(failures).count());
            qCCritical(syncLog, "Microsoft Graph did not take a queued %s (try %lld); it waits: %s",
                qUtf8Printable(op->kindRaw()), static_cast<long long>(failures), qUtf8Printable(reason));
            performSyncWrite([&] {
                op->setAttempts(failures);
                op->setNextTryAt(next);
                op->setWaitReason(MicrosoftSyncWording::reasonKey(pushed.error()));
            });
            held.hold(*op, op->taskID() ? taskWithID(*op->taskID()) : nullptr);
            if (notFound(graphTaskIDOf(*op)))
                settling.append(opID);
            else
                wakeAt(next);
            break;
        }
        }
    }
    // What answered 404 is settled by one read of its list's tasks, after
    // all of them: gone where the listing leaves it out, waiting where it
    // still shows it.
    const QHash<QString, QSet<QString>> notFoundByList = std::exchange(m_notFoundInPush, {});
    GraphResult<void> settled;
    for (auto list = notFoundByList.cbegin(); settled && list != notFoundByList.cend(); ++list) {
        settled = co_await settleNotFound(accountID, list.key(), list.value(), client);
        if (!isCurrent(self, accountID, generation))
            co_return GraphResult<void>();
    }
    for (const QUuid &opID : std::as_const(settling)) {
        if (const GraphOutboxOp *op = outboxOp(opID); op && op->nextTryAt())
            wakeAt(*op->nextTryAt());
    }
    if (!settled)
        co_return settled;
    reconcileSyncedHashes(accountID);
    co_return GraphResult<void>();
}

void MicrosoftSyncState::endRefusedDeletion(GraphOutboxOp &op, const GraphError &refusal)
{
    const QString accountID = op.accountID();
    const QString reason = refusal.errorDescription();
    qCCritical(syncLog,
        "Microsoft Graph refused a queued %s for good; it ends, and the item is read back: %s",
        qUtf8Printable(op.kindRaw()), qUtf8Printable(reason));
    // A 403 says only that the user may not delete the item there; Graph's
    // own text for it ("Check credentials") would point the user at the
    // wrong thing. A 400's text is what To Do objected to.
    KeptNotice notice { m_scheduler->now(), KeptNotice::Kind::forbiddenDeletion, deletedName(op), {} };
    if (refusal.status() != 403) {
        QString why = reason.trimmed();
        if (!why.isEmpty() && !why.endsWith(u'.') && !why.endsWith(u'!') && !why.endsWith(u'?'))
            why += u'.';
        notice.kind = KeptNotice::Kind::refusedDeletion;
        notice.reason = why;
    }
    m_keptNotices[accountID].append(notice);
    performSyncWrite([&] {
        // The list is read whole next: its delta would not bring the task
        // back when it did not change in To Do, nor when its change was read
        // while the deletion waited. A list comes back whole by itself.
        if (op.kind() == Kind::deleteTask && op.graphListID())
            dropDeltaLink(accountID, *op.graphListID());
        m_context.deleteRecord(&op);
    });
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::push(QUuid opID, GraphClient client)
{
    const GraphOutboxOp *op = outboxOp(opID);
    if (!op)
        co_return GraphResult<void>();
    const QString accountID = op->accountID();
    const Kind kind = op->kind();
    const std::optional<QUuid> taskID = op->taskID();
    const std::optional<QUuid> listID = op->listID();
    const std::optional<QString> graphListID = op->graphListID();
    const std::optional<QString> graphTaskID = op->graphTaskID();

    switch (kind) {
    case Kind::createTask:
    case Kind::updateTask: {
        TodoTask *task = taskID ? taskWithID(*taskID) : nullptr;
        if (!task || task->deletedAt() || !task->list() || !task->list()->graphID())
            co_return GraphResult<void>();
        if (task->list()->graphAccountID() != accountID) {
            // Moved to another account's list while the record waited:
            // nothing of it goes to this account.
            bool queued = false;
            performSyncWrite([&] { queued = queueCreationElsewhere(*task); });
            m_needsAnotherPass = m_needsAnotherPass || queued;
            co_return GraphResult<void>();
        }
        const QString listGraphID = *task->list()->graphID();
        if (!task->graphID()) {
            if (kind == Kind::updateTask)
                co_return GraphResult<void>();
            co_return co_await createRemoteTask(task->id(), listGraphID, accountID, client);
        }
        const QString previous = task->graphListID().value_or(listGraphID);
        if (kind == Kind::createTask || previous == listGraphID)
            co_return co_await updateInPlace(task->id(), previous, client);
        // Moved to another Microsoft list since its last push: the old copy
        // goes (on the next pass), a new one is made in the new list.
        const QString oldGraphID = *task->graphID();
        if (!pendingDeletedGraphTaskIDs(accountID).contains(oldGraphID)) {
            performSyncWrite([&] {
                GraphOutboxOp *deletion = insertOp(accountID, Kind::deleteTask);
                deletion->setGraphListID(previous);
                deletion->setGraphTaskID(oldGraphID);
                // The old copy is named by its title while its deletion waits.
                deletion->setSyncedData(lastSynced(*task).value_or(m_mapper.snapshot(*task)).toJson());
            });
        }
        m_needsAnotherPass = true;
        co_return co_await createRemoteTask(task->id(), listGraphID, accountID, client);
    }
    case Kind::deleteTask: {
        if (!graphListID || !graphTaskID)
            co_return GraphResult<void>();
        QPointer<MicrosoftSyncState> self(this);
        const GraphResult<void> deleted = co_await client.deleteTask(*graphListID, *graphTaskID);
        if (!self)
            co_return GraphResult<void>();
        // Done only once its list no longer shows the task; while it does,
        // it is sent again.
        co_return notedNotFound(deleted, *graphListID, *graphTaskID);
    }
    case Kind::createList: {
        TaskList *list = listID ? listWithID(*listID) : nullptr;
        if (!list || list->graphID() || !list->graphAccountID())
            co_return GraphResult<void>();
        QPointer<MicrosoftSyncState> self(this);
        const GraphResult<GraphTaskListDTO> created = co_await client.createTaskList(list->name());
        if (!self)
            co_return GraphResult<void>();
        if (!created)
            co_return created.error();
        if (TaskList *current = listWithID(*listID)) {
            performSyncWrite([&] {
                current->setGraphID(created.value().id);
                current->setGraphWellKnownName(created.value().wellknownListName);
            });
            m_syncedNames.insert(created.value().id, current->name());
        }
        co_return GraphResult<void>();
    }
    case Kind::updateList: {
        TaskList *list = listID ? listWithID(*listID) : nullptr;
        if (!list || !list->graphID() || list->graphWellKnownName() == QStringLiteral("defaultList"))
            co_return GraphResult<void>();
        const QString listGraphID = *list->graphID();
        QPointer<MicrosoftSyncState> self(this);
        const GraphResult<void> renamed = co_await client.updateTaskList(listGraphID, list->name());
        if (self && !renamed && renamed.error().isNotFound()) {
            const GraphResult<bool> removed = co_await forgetListIfRemoved(*listID, client);
            if (!self)
                co_return GraphResult<void>();
            if (!removed)
                co_return removed.error();
            co_return removed.value() ? GraphResult<void>() : GraphResult<void>(renamed.error().retriedLater());
        }
        if (!self || !renamed)
            co_return renamed;
        if (const TaskList *current = listWithID(*listID))
            m_syncedNames.insert(listGraphID, current->name());
        co_return GraphResult<void>();
    }
    case Kind::deleteList: {
        if (!graphListID)
            co_return GraphResult<void>();
        // Deleted here: nothing of it waits to be read any more.
        performSyncWrite([&] { forgetUnreadOfList(accountID, *graphListID); });
        QPointer<MicrosoftSyncState> self(this);
        const GraphResult<void> deleted = co_await client.deleteTaskList(*graphListID);
        if (!self || deleted || !deleted.error().isNotFound())
            co_return deleted;
        // Done only when Graph no longer lists it; while it does, it is sent
        // again.
        const GraphResult<bool> listed = co_await isListListed(*graphListID, client);
        if (!self)
            co_return GraphResult<void>();
        if (!listed)
            co_return listed.error();
        co_return listed.value() ? GraphResult<void>(deleted.error().retriedLater()) : GraphResult<void>();
    }
    }
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::createRemoteTask(
    QUuid taskID, QString graphListID, QString accountID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const TodoTask *task = taskWithID(taskID);
    if (!task)
        co_return GraphResult<void>();
    const qint64 hash = m_mapper.contentHash(*task);
    // What Graph holds once it made the task: the fields, none of the steps
    // and files yet.
    SyncedTask sent = m_mapper.snapshot(*task);
    sent.steps.clear();
    sent.attachmentGraphIDs.clear();
    const QString title = task->title();
    const std::optional<QUuid> listID = task->list() ? std::optional(task->list()->id()) : std::nullopt;
    const GraphResult<GraphTaskDTO> created = co_await client.createTask(graphListID, m_mapper.makePayload(*task));
    if (!self)
        co_return GraphResult<void>();
    // Graph has no such list (any more): once a read of the lists confirms
    // it, the list goes as the pull would take it, and the task, not sent
    // yet, moves to the Inbox. A list still listed keeps the task queued.
    if (!created && created.error().isNotFound() && listID) {
        const GraphResult<bool> removed = co_await forgetListIfRemoved(*listID, client);
        if (!self)
            co_return GraphResult<void>();
        if (!removed)
            co_return removed.error();
        co_return removed.value() ? GraphResult<void>() : GraphResult<void>(created.error().retriedLater());
    }
    std::optional<QString> graphTaskID;
    if (created) {
        graphTaskID = created.value().id;
    } else if (created.error().kind() == GraphError::Kind::invalidResponse) {
        // Graph answered 2xx but the reply cannot be read: the task may well
        // exist now. Find it, so that the next pull does not bring it back as
        // a second copy.
        graphTaskID = co_await findUnknownRemoteTask(graphListID, title, client);
        if (!self)
            co_return GraphResult<void>();
    }
    if (!graphTaskID)
        co_return created.error();

    TodoTask *current = taskWithID(taskID);
    const bool gone = !current || current->deletedAt();
    if (gone || !current->list() || current->list()->graphAccountID() != accountID) {
        // Trashed, deleted for good, or moved out of the account's lists
        // while Graph made it: nothing queued its deletion then (it had no
        // Graph id), so it is queued now, for this run's next pass. A trashed
        // task leaves the Trash at once, as every Microsoft task that reached
        // To Do does when it is trashed; a moved one stays where it went, as
        // a task never sent here, and is made in its new account's To Do.
        qCInfo(syncLog, "A task went while Microsoft Graph made it; its deletion there is queued");
        performSyncWrite([&] {
            GraphOutboxOp *deletion = insertOp(accountID, Kind::deleteTask);
            deletion->setGraphListID(graphListID);
            deletion->setGraphTaskID(*graphTaskID);
            deletion->setSyncedData(sent.toJson());
            if (current && gone)
                deleteTaskLocally(current);
            else if (current)
                queueCreationElsewhere(*current);
        });
        m_needsAnotherPass = true;
        co_return GraphResult<void>();
    }
    performSyncWrite([&] {
        current->setGraphID(graphTaskID);
        current->setGraphListID(graphListID);
        for (TaskStep *step : current->steps())
            step->setGraphID(std::nullopt);
        for (TaskAttachment *attachment : current->attachments())
            attachment->setGraphID(std::nullopt);
        // Should the rest not go now, the change waits on what Graph has.
        if (GraphOutboxOp *record = changeRecord(taskID))
            record->setSyncedData(sent.toJson());
    });

    const QList<QUuid> stepIDs = stepIDsInOrder(*current);
    QList<QUuid> attachmentIDs;
    for (const TaskAttachment *attachment : attachmentsOldestFirst(*current))
        attachmentIDs.append(attachment->id());

    for (const QUuid &stepID : std::as_const(stepIDs)) {
        const TaskStep *step = findByID<TaskStep>(m_context, stepID);
        if (!step)
            continue;
        const GraphResult<GraphChecklistItemDTO> item
            = co_await client.createChecklistItem(graphListID, *graphTaskID, step->title(), step->isCompleted());
        if (!self)
            co_return GraphResult<void>();
        if (!item)
            co_return notedNotFound(item.error(), graphListID, *graphTaskID);
        if (TaskStep *current = findByID<TaskStep>(m_context, stepID))
            performSyncWrite([&] { current->setGraphID(item.value().id); });
    }
    const GraphResult<void> uploaded = co_await uploadAttachments(attachmentIDs, *graphTaskID, graphListID, client);
    if (!self)
        co_return GraphResult<void>();
    if (!uploaded)
        co_return notedNotFound(uploaded, graphListID, *graphTaskID);
    recordPushedHash(taskID, hash, sent);
    co_return GraphResult<void>();
}

bool MicrosoftSyncState::queueCreationElsewhere(const TodoTask &task)
{
    const TaskList *list = task.list();
    if (task.graphID() || !list || !list->graphAccountID() || pendingTaskIDs(*list->graphAccountID()).contains(task.id()))
        return false;
    insertOp(*list->graphAccountID(), Kind::createTask)->setTaskID(task.id());
    return true;
}

QCoro::Task<std::optional<QString>> MicrosoftSyncState::findUnknownRemoteTask(
    QString graphListID, QString title, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const GraphResult<QList<GraphTaskDTO>> remote = co_await client.fetchTasks(graphListID);
    if (!self || !remote)
        co_return std::nullopt;
    QSet<QString> known;
    for (const TodoTask *task : m_context.fetch<TodoTask>()) {
        if (task->graphID())
            known.insert(*task->graphID());
    }
    for (const GraphTaskDTO &dto : remote.value()) {
        if (!known.contains(dto.id) && dto.title.value_or(QString()) == title)
            co_return dto.id;
    }
    co_return std::nullopt;
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::updateInPlace(QUuid taskID, QString graphListID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const TodoTask *task = taskWithID(taskID);
    if (!task || !task->graphID())
        co_return GraphResult<void>();
    const qint64 hash = m_mapper.contentHash(*task);
    const SyncedTask sent = m_mapper.snapshot(*task);
    GraphTaskPayload payload = m_mapper.makePayload(*task);
    // The body only when the note changed here: Graph's may be formatted
    // text that this side holds as plain text only.
    if (isNoteSynced(*task))
        payload.bodyContent.reset();
    const QString graphTaskID = *task->graphID();
    const GraphResult<void> updated = co_await client.updateTask(graphListID, graphTaskID, payload);
    if (!self)
        co_return GraphResult<void>();
    if (!updated)
        co_return notedNotFound(updated, graphListID, graphTaskID);
    const GraphResult<void> steps = co_await pushSteps(taskID, graphListID, client);
    if (!self)
        co_return GraphResult<void>();
    if (!steps)
        co_return notedNotFound(steps, graphListID, graphTaskID);
    const GraphResult<void> attachments = co_await pushAttachments(taskID, graphListID, client);
    if (!self)
        co_return GraphResult<void>();
    if (!attachments)
        co_return notedNotFound(attachments, graphListID, graphTaskID);
    recordPushedHash(taskID, hash, sent);
    co_return GraphResult<void>();
}

GraphResult<void> MicrosoftSyncState::notedNotFound(
    const GraphResult<void> &result, const QString &graphListID, const QString &graphTaskID)
{
    if (result || !result.error().isNotFound() || result.error().isRetriedLater())
        return result;
    m_notFoundInPush[graphListID].insert(graphTaskID);
    return result.error().retriedLater();
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::unlessPartRemoved(GraphResult<void> result, TaskPart part,
    QString graphListID, QString graphTaskID, QString itemID, GraphClient client)
{
    if (result || !result.error().isNotFound())
        co_return result;
    // As for a task, a 404 for an item Graph still has is no proof: Graph may
    // answer so right after the item was made or while it replicates.
    QStringList listed;
    if (part == TaskPart::step) {
        const GraphResult<QList<GraphChecklistItemDTO>> read = co_await client.fetchChecklistItems(graphListID, graphTaskID);
        if (!read)
            co_return retriedIfUnreadable(read.error());
        for (const GraphChecklistItemDTO &item : read.value())
            listed.append(item.id);
    } else {
        const GraphResult<QList<GraphAttachmentDTO>> read = co_await client.fetchAttachments(graphListID, graphTaskID);
        if (!read)
            co_return retriedIfUnreadable(read.error());
        for (const GraphAttachmentDTO &attachment : read.value())
            listed.append(attachment.id);
    }
    if (!listed.contains(itemID))
        co_return GraphResult<void>();
    qCCritical(syncLog, "Microsoft Graph answered 404 for a step or attachment it still has; it is sent again later");
    co_return result.error().retriedLater();
}

void MicrosoftSyncState::recordPushedHash(const QUuid &taskID, qint64 hash, const SyncedTask &sent)
{
    performSyncWrite([&] {
        m_syncedHashes.insert(taskID, hash);
        m_syncedTasks.insert(taskID, sent);
    });
}

// --- steps and attachments ------------------------------------------------------

QCoro::Task<GraphResult<void>> MicrosoftSyncState::pushSteps(QUuid taskID, QString graphListID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const TodoTask *task = taskWithID(taskID);
    if (!task || !task->graphID())
        co_return GraphResult<void>();
    const QString graphTaskID = *task->graphID();
    const GraphResult<QList<GraphChecklistItemDTO>> fetched = co_await client.fetchChecklistItems(graphListID, graphTaskID);
    if (!self || !fetched)
        co_return fetched ? GraphResult<void>() : GraphResult<void>(retriedIfUnreadable(fetched.error()));
    // By id, the later of two with one id winning, in Graph's order.
    QList<GraphChecklistItemDTO> remote;
    for (const GraphChecklistItemDTO &item : fetched.value()) {
        const auto same = std::find_if(remote.begin(), remote.end(),
            [&item](const GraphChecklistItemDTO &other) { return other.id == item.id; });
        if (same != remote.end())
            *same = item;
        else
            remote.append(item);
    }

    task = taskWithID(taskID);
    if (!task)
        co_return GraphResult<void>();
    const QList<QUuid> stepIDs = stepIDsInOrder(*task);

    for (const QUuid &stepID : std::as_const(stepIDs)) {
        const TaskStep *step = findByID<TaskStep>(m_context, stepID);
        if (!step)
            continue;
        const auto match = step->graphID() ? std::find_if(remote.begin(), remote.end(),
                                                 [&step](const GraphChecklistItemDTO &item) {
                                                     return item.id == *step->graphID();
                                                 })
                                           : remote.end();
        if (match == remote.end()) {
            const GraphResult<GraphChecklistItemDTO> created
                = co_await client.createChecklistItem(graphListID, graphTaskID, step->title(), step->isCompleted());
            if (!self)
                co_return GraphResult<void>();
            if (!created)
                co_return created.error();
            if (TaskStep *current = findByID<TaskStep>(m_context, stepID))
                performSyncWrite([&] { current->setGraphID(created.value().id); });
            continue;
        }
        const GraphChecklistItemDTO item = *match;
        remote.erase(match);
        if (item.displayName == step->title() && item.isChecked.value_or(false) == step->isCompleted())
            continue;
        const GraphResult<void> updated = co_await client.updateChecklistItem(
            graphListID, graphTaskID, item.id, step->title(), step->isCompleted());
        if (!self)
            co_return GraphResult<void>();
        if (updated)
            continue;
        const GraphResult<void> settled
            = co_await unlessPartRemoved(updated, TaskPart::step, graphListID, graphTaskID, item.id, client);
        if (!self || !settled)
            co_return settled;
        // Removed in To Do since the list was read: the step goes, as the
        // pull would take it.
        if (TaskStep *gone = findByID<TaskStep>(m_context, stepID))
            performSyncWrite([&] { m_context.deleteRecord(gone); });
    }
    for (const GraphChecklistItemDTO &item : std::as_const(remote)) {
        const GraphResult<void> deleted = co_await client.deleteChecklistItem(graphListID, graphTaskID, item.id);
        if (!self)
            co_return GraphResult<void>();
        if (const GraphResult<void> settled
            = co_await unlessPartRemoved(deleted, TaskPart::step, graphListID, graphTaskID, item.id, client);
            !self || !settled)
            co_return settled;
    }
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::pushAttachments(
    QUuid taskID, QString graphListID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const TodoTask *task = taskWithID(taskID);
    if (!task || !task->graphID())
        co_return GraphResult<void>();
    const QString graphTaskID = *task->graphID();
    const GraphResult<QList<GraphAttachmentDTO>> fetched = co_await client.fetchAttachments(graphListID, graphTaskID);
    if (!self || !fetched)
        co_return fetched ? GraphResult<void>() : GraphResult<void>(retriedIfUnreadable(fetched.error()));
    QStringList remoteIDs;
    for (const GraphAttachmentDTO &attachment : fetched.value()) {
        if (!remoteIDs.contains(attachment.id))
            remoteIDs.append(attachment.id);
    }

    task = taskWithID(taskID);
    if (!task)
        co_return GraphResult<void>();
    QList<QUuid> attachmentIDs;
    for (const TaskAttachment *attachment : attachmentsOldestFirst(*task)) {
        if (attachment->graphID())
            remoteIDs.removeAll(*attachment->graphID());
        else
            attachmentIDs.append(attachment->id());
    }
    if (const GraphResult<void> uploaded = co_await uploadAttachments(attachmentIDs, graphTaskID, graphListID, client);
        !self || !uploaded)
        co_return uploaded;
    for (const QString &remoteID : std::as_const(remoteIDs)) {
        const GraphResult<void> deleted = co_await client.deleteAttachment(graphListID, graphTaskID, remoteID);
        if (!self)
            co_return GraphResult<void>();
        if (const GraphResult<void> settled
            = co_await unlessPartRemoved(deleted, TaskPart::attachment, graphListID, graphTaskID, remoteID, client);
            !self || !settled)
            co_return settled;
    }
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::uploadAttachments(
    QList<QUuid> attachmentIDs, QString graphTaskID, QString graphListID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    for (const QUuid &attachmentID : std::as_const(attachmentIDs)) {
        const GraphResult<std::optional<QString>> uploaded
            = co_await uploadLocalAttachment(attachmentID, graphTaskID, graphListID, client);
        if (!self)
            co_return GraphResult<void>();
        if (!uploaded)
            co_return uploaded.error();
        if (TaskAttachment *attachment = findByID<TaskAttachment>(m_context, attachmentID); attachment && uploaded.value())
            performSyncWrite([&] { attachment->setGraphID(uploaded.value()); });
    }
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<std::optional<QString>>> MicrosoftSyncState::uploadLocalAttachment(
    QUuid attachmentID, QString graphTaskID, QString graphListID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const TaskAttachment *attachment = findByID<TaskAttachment>(m_context, attachmentID);
    if (!attachment)
        co_return std::optional<QString>();
    const std::optional<QByteArray> data = attachment->data();
    if (!data || data->isEmpty() || data->size() > GraphClient::maxAttachmentSize)
        co_return std::optional<QString>();
    const QString name = attachment->filename().isEmpty() ? QStringLiteral("Attachment") : attachment->filename();
    const QString contentType = mimeType(name);
    if (data->size() <= GraphClient::inlineAttachmentLimit) {
        const GraphResult<GraphAttachmentDTO> uploaded
            = co_await client.uploadAttachment(graphListID, graphTaskID, name, contentType, *data);
        if (!uploaded)
            co_return uploaded.error();
        co_return std::optional<QString>(uploaded.value().id);
    }

    // A large upload tells no id; an earlier one whose id was not found
    // waits its turn instead of being sent again at every push.
    if (const auto missed = m_missedUploads.constFind(attachmentID);
        missed != m_missedUploads.cend() && m_scheduler->now() < missed->retryAt)
        co_return std::optional<QString>();
    const GraphResult<QList<GraphAttachmentDTO>> before = co_await client.fetchAttachments(graphListID, graphTaskID);
    if (!self)
        co_return std::optional<QString>();
    if (!before)
        co_return retriedIfUnreadable(before.error());
    QSet<QString> known;
    for (const GraphAttachmentDTO &item : before.value())
        known.insert(item.id);
    const GraphResult<void> uploaded
        = co_await client.uploadLargeAttachment(graphListID, graphTaskID, name, contentType, *data);
    if (!self)
        co_return std::optional<QString>();
    if (!uploaded)
        co_return uploaded.error();
    const GraphResult<QList<GraphAttachmentDTO>> after = co_await client.fetchAttachments(graphListID, graphTaskID);
    if (!self)
        co_return std::optional<QString>();
    if (!after)
        co_return retriedIfUnreadable(after.error());
    for (const GraphAttachmentDTO &item : after.value()) {
        if (!known.contains(item.id) && item.name == name) {
            m_missedUploads.remove(attachmentID);
            co_return std::optional<QString>(item.id);
        }
    }
    MissedUpload &missed = m_missedUploads[attachmentID];
    missed.count += 1;
    const qint64 wait = std::min(longestUploadRetrySeconds, firstUploadRetrySeconds << std::min(missed.count - 1, 16));
    missed.retryAt = m_scheduler->now().addSecs(wait);
    qCCritical(syncLog, "The id of an uploaded Microsoft attachment was not found; the upload waits %lld s",
        static_cast<long long>(wait));
    co_return std::optional<QString>();
}

QString MicrosoftSyncState::mimeType(const QString &fileName)
{
    if (QFileInfo(fileName).suffix().isEmpty())
        return QStringLiteral("application/octet-stream");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

// --- the hash reconcile -------------------------------------------------------------

void MicrosoftSyncState::reconcileSyncedHashes(const QString &accountID)
{
    const QSet<QUuid> pending = pendingTaskIDs(accountID);
    bool queued = false;
    for (TaskList *list : lists(accountID)) {
        for (const TodoTask *task : list->tasks()) {
            if (task->deletedAt() || !task->graphID() || pending.contains(task->id()))
                continue;
            const auto synced = m_syncedHashes.constFind(task->id());
            if (synced != m_syncedHashes.cend() && *synced == m_mapper.contentHash(*task))
                continue;
            // A task whose record went without a request (it could not be
            // sent then) is queued again once per run, not at every pass.
            if (m_requeuedThisRun.contains(task->id()))
                continue;
            m_requeuedThisRun.insert(task->id());
            queueTaskOp(accountID, Kind::updateTask, *task);
            queued = true;
        }
    }
    if (queued) {
        saveSyncWrites();
        m_needsAnotherPass = true;
    }
}

} // namespace kelvo
