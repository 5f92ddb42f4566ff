// The remote pull of MicrosoftSyncState: an account's lists and tasks read
// from Graph and mirrored in the store.

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncWording.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QPointer>

namespace kelvo {

TodoTask *MicrosoftSyncState::taskWithGraphID(const QString &graphID) const
{
    const QList<TodoTask *> found = m_context.fetch(FetchDescriptor<TodoTask> {
        [&graphID](const TodoTask &task) { return task.graphID() == graphID; }, {}, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

qint64 MicrosoftSyncState::nextTaskManualOrder() const
{
    const QList<TodoTask *> last = m_context.fetch(FetchDescriptor<TodoTask> {
        {}, { SortDescriptor<TodoTask>::by(&TodoTask::manualOrder, Qt::DescendingOrder) }, 1 });
    return last.isEmpty() ? 1 : last.first()->manualOrder() + 1;
}

void MicrosoftSyncState::sortAttachmentOutcomes(
    const QList<GraphTaskDTO> &tasks, const AttachmentPayloads &payloads, QList<UnreadListing> &unread)
{
    for (const GraphTaskDTO &task : tasks) {
        const auto payload = payloads.constFind(task.id);
        if (payload != payloads.cend() && !payload->unread.isEmpty())
            unread.append({ task, payload->unread });
    }
}

void MicrosoftSyncState::deleteTaskLocally(TodoTask *task)
{
    // What waited to be sent of it goes with it.
    const QUuid taskID = task->id();
    for (GraphOutboxOp *op : m_context.fetch(FetchDescriptor<GraphOutboxOp> {
             [&taskID](const GraphOutboxOp &op) { return op.taskID() == taskID; }, {}, {} }))
        m_context.deleteRecord(op);
    forgetSyncedHash(task->id());
    m_context.deleteRecord(task);
}

void MicrosoftSyncState::dropDeltaLink(const QString &accountID, const QString &graphListID)
{
    MicrosoftAccount *record = account(accountID);
    if (!record || !record->deltaTokens().contains(graphListID))
        return;
    QHash<QString, QString> tokens = record->deltaTokens();
    tokens.remove(graphListID);
    record->setDeltaTokens(tokens);
}

void MicrosoftSyncState::removeListLocally(TaskList *list)
{
    // Its delta link goes with it: should the list come back, it is read
    // whole, not from a link that says nothing changed.
    if (list->graphAccountID() && list->graphID()) {
        dropDeltaLink(*list->graphAccountID(), *list->graphID());
        forgetUnreadOfList(*list->graphAccountID(), *list->graphID());
    }
    // Tasks not yet sent to Graph are the user's only copy: they move to the
    // Inbox instead of going with their list.
    const QList<TodoTask *> tasks = list->tasks();
    for (TodoTask *task : tasks) {
        if (task->graphID()) {
            forgetSyncedHash(task->id());
        } else {
            task->setList(nullptr);
            task->setSource(TaskSourceKind::local);
        }
    }
    m_context.deleteRecord(list);
}

void MicrosoftSyncState::forgetRemovedTasks(const QString &accountID, const QSet<QString> &graphTaskIDs)
{
    if (graphTaskIDs.isEmpty())
        return;
    // Every record about it goes, so nothing is sent for it again: a
    // deletion that waited is done.
    for (GraphOutboxOp *op : outboxOps(accountID)) {
        if (const std::optional<QString> graphID = graphTaskIDOf(*op);
            graphID && graphTaskIDs.contains(*graphID))
            m_context.deleteRecord(op);
    }
    for (const QString &graphID : graphTaskIDs) {
        if (TodoTask *task = taskWithGraphID(graphID))
            deleteTaskLocally(task);
    }
    forgetUnread(accountID, graphTaskIDs);
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::settleNotFound(
    QString accountID, QString graphListID, QSet<QString> graphTaskIDs, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const quint64 generation = m_accountGenerations.value(accountID);
    if (graphTaskIDs.isEmpty())
        co_return GraphResult<void>();
    // One listing, read after every 404 it settles.
    const GraphResult<QList<GraphTaskDTO>> listing = co_await client.fetchTasks(graphListID);
    if (!isCurrent(self, accountID, generation))
        co_return GraphResult<void>();
    if (!listing) {
        // Nothing is judged without it: what answered 404 waits for its
        // next try, which asks again. Only the account's own trouble is
        // passed on.
        if (holdsAccount(listing.error()))
            co_return listing.error();
        co_return GraphResult<void>();
    }
    QSet<QString> gone = graphTaskIDs;
    for (const GraphTaskDTO &task : listing.value())
        gone.remove(task.id);
    if (gone.size() < graphTaskIDs.size())
        qCCritical(syncLog, "Microsoft Graph answered 404 for %lld task(s) its list still shows; they wait",
            static_cast<long long>(graphTaskIDs.size() - gone.size()));
    if (gone.isEmpty())
        co_return GraphResult<void>();
    qCCritical(syncLog, "%lld task(s) answered 404 and their list no longer shows them; they go here too",
        static_cast<long long>(gone.size()));
    performSyncWrite([&] { forgetRemovedTasks(accountID, gone); });
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<bool>> MicrosoftSyncState::isListListed(QString graphListID, GraphClient client)
{
    const GraphResult<QList<GraphTaskListDTO>> remote = co_await client.fetchTaskLists();
    if (!remote)
        co_return retriedIfUnreadable(remote.error());
    co_return remote.value().isEmpty()
        || std::any_of(remote.value().cbegin(), remote.value().cend(),
            [&graphListID](const GraphTaskListDTO &dto) { return dto.id == graphListID; });
}

GraphError MicrosoftSyncState::retriedIfUnreadable(const GraphError &error)
{
    return error.kind() == GraphError::Kind::invalidResponse ? error.retriedLater() : error;
}

QCoro::Task<GraphResult<bool>> MicrosoftSyncState::forgetListIfRemoved(QUuid listID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const std::optional<QString> syncedID = graphIDOfList(listID);
    if (!syncedID)
        co_return false;
    const QString &graphListID = *syncedID;
    // A single 404 is no proof: the list goes only when a read of all the
    // lists no longer has it.
    const GraphResult<bool> listed = co_await isListListed(graphListID, client);
    if (!self)
        co_return false;
    if (!listed)
        co_return listed.error();
    if (listed.value()) {
        qCCritical(syncLog, "Microsoft Graph answered 404 for a list it still lists; nothing of it is removed");
        co_return false;
    }
    forgetRemovedList(listID);
    co_return true;
}

void MicrosoftSyncState::forgetRemovedList(const QUuid &listID)
{
    TaskList *list = listWithID(listID);
    if (!list)
        return;
    qCCritical(syncLog, "A list is no longer in Microsoft To Do (404); its local copy and queued changes are removed");
    const std::optional<QString> graphID = list->graphID();
    performSyncWrite([&] {
        for (GraphOutboxOp *op : m_context.fetch<GraphOutboxOp>()) {
            if (op->listID() == listID || (graphID && op->graphListID() == graphID))
                m_context.deleteRecord(op);
        }
        removeListLocally(list);
    });
}

// --- the pull of an account -----------------------------------------------------

QCoro::Task<GraphResult<void>> MicrosoftSyncState::pullAccount(QString accountID)
{
    QPointer<MicrosoftSyncState> self(this);
    const quint64 generation = m_accountGenerations.value(accountID);
    const GraphClient client = this->client(accountID);
    const GraphResult<QList<GraphTaskListDTO>> remoteLists = co_await client.fetchTaskLists();
    if (std::optional<GraphResult<void>> stop = pullStopsAfter(remoteLists, self, accountID, generation))
        co_return *stop;
    performSyncWrite([&] { applyRemoteLists(remoteLists.value(), accountID); });

    QList<QUuid> listIDs;
    for (const TaskList *list : lists(accountID))
        listIDs.append(list->id());
    for (const QUuid &listID : std::as_const(listIDs)) {
        if (!isCurrent(self, accountID, generation))
            co_return GraphResult<void>();
        const TaskList *list = listWithID(listID);
        if (!list || !list->graphID())
            continue;
        if (const auto waiting = m_listRetries.constFind(listID);
            waiting != m_listRetries.cend() && waiting->retryAt > m_scheduler->now() && !m_passSendsWaiting) {
            wakeAt(waiting->retryAt);
            continue;
        }
        GraphResult<void> pulled = co_await pullList(listID, accountID, client);
        if (!isCurrent(self, accountID, generation))
            co_return GraphResult<void>();
        if (pulled) {
            m_listRetries.remove(listID);
            // Then what of the list waits to be read on its own.
            pulled = co_await readUnreadTasks(listID, accountID, client);
            if (!isCurrent(self, accountID, generation))
                co_return GraphResult<void>();
            if (pulled)
                continue;
        }
        const GraphError &error = pulled.error();
        // Throttling, the server, the network or the sign-in: the account
        // waits as a whole.
        if (holdsAccount(error))
            co_return pulled;
        // This list alone: nothing of it was applied and its link stays. The
        // other lists are read; it is read again after a wait.
        Retry &retry = m_listRetries[listID];
        retry.failures += 1;
        retry.reason = MicrosoftSyncWording::reasonKey(error);
        retry.retryAt = m_scheduler->now().addSecs(retryDelay(retry.failures).count());
        qCCritical(syncLog, "A Microsoft list could not be read (try %d): %s", retry.failures,
            qUtf8Printable(error.errorDescription()));
        wakeAt(retry.retryAt);
    }
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::pullList(QUuid listID, QString accountID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const quint64 generation = m_accountGenerations.value(accountID);
    const std::optional<QString> syncedID = graphIDOfList(listID);
    if (!syncedID)
        co_return GraphResult<void>();
    const QString &graphListID = *syncedID;
    std::optional<QString> deltaLink = account(accountID)->deltaTokens().value(graphListID);
    if (deltaLink && client.isForeignLink(*deltaLink)) {
        // Every read from it would be refused, on every run: read the
        // list whole once and keep the link that read brings.
        qCCritical(syncLog, "A stored delta link points to another server than Microsoft Graph's; "
                            "the list is read in full");
        forgetDeltaLink(accountID, graphListID);
        deltaLink.reset();
    }
    if (!deltaLink.value_or(QString()).isEmpty()) {
        const GraphResult<void> delta = co_await pullListDelta(*deltaLink, listID, accountID, client);
        if (!isCurrent(self, accountID, generation) || delta)
            co_return GraphResult<void>();
        // A 404 for one of its tasks that Graph still has: read again later.
        if (delta.error().isRetriedLater())
            co_return delta;
        if (delta.error().isNotFound()) {
            const GraphResult<bool> removed = co_await forgetListIfRemoved(listID, client);
            if (!isCurrent(self, accountID, generation))
                co_return GraphResult<void>();
            if (!removed)
                co_return removed.error();
            if (removed.value())
                co_return GraphResult<void>();
            // Still listed: the link is not trusted any more.
        } else if (!delta.error().isGone()) {
            co_return delta;
        }
        // The link expired (or is not trusted after a 404): forget it and
        // read the whole list now.
        forgetDeltaLink(accountID, graphListID);
    }
    const GraphResult<void> full = co_await pullFullList(listID, accountID, client);
    std::optional<GraphResult<void>> stop = pullStopsAfter(full, self, accountID, generation);
    if (!stop || stop->ok() || !full.error().isNotFound() || full.error().isRetriedLater())
        co_return stop.value_or(GraphResult<void>());
    const GraphResult<bool> removed = co_await forgetListIfRemoved(listID, client);
    if (!isCurrent(self, accountID, generation))
        co_return GraphResult<void>();
    if (!removed)
        co_return removed.error();
    // Still listed: it is read again later.
    co_return removed.value() ? GraphResult<void>() : GraphResult<void>(full.error().retriedLater());
}

void MicrosoftSyncState::applyRemoteLists(const QList<GraphTaskListDTO> &remote, const QString &accountID)
{
    QHash<QString, TaskList *> byGraphID;
    for (TaskList *list : lists(accountID)) {
        if (list->graphID())
            byGraphID.insert(*list->graphID(), list);
    }
    // Every account has its default list: an answer without any list is not
    // taken as the removal of them all.
    if (remote.isEmpty() && !byGraphID.isEmpty()) {
        qCCritical(syncLog, "Microsoft Graph listed no task lists for an account that has %lld; nothing removed",
            static_cast<long long>(byGraphID.size()));
        return;
    }
    // Deleted here, the deletion not taken yet: not brought back.
    const QSet<QString> deletedHere = pendingDeletedGraphListIDs(accountID);
    for (const GraphTaskListDTO &dto : remote) {
        if (deletedHere.contains(dto.id))
            continue;
        const QString name = dto.displayName.value_or(QStringLiteral("List"));
        if (TaskList *local = byGraphID.take(dto.id)) {
            if (local->name() != name && countListOps(local->id(), GraphOutboxOp::Kind::updateList) == 0)
                local->setName(name);
            local->setGraphWellKnownName(dto.wellknownListName);
        } else {
            // New here (or back): read whole, whatever link an older run left.
            dropDeltaLink(accountID, dto.id);
            auto created = std::make_shared<TaskList>(name, nextSidebarOrder(m_context));
            created->setSource(TaskSourceKind::microsoft);
            created->setGraphAccountID(accountID);
            created->setGraphID(dto.id);
            created->setGraphWellKnownName(dto.wellknownListName);
            m_context.insert(created);
        }
        m_syncedNames.insert(dto.id, name);
    }
    // Lists Graph no longer has (the answer was complete: every page was
    // read).
    for (TaskList *gone : std::as_const(byGraphID))
        removeListLocally(gone);
}

void MicrosoftSyncState::forgetDeltaLink(const QString &accountID, const QString &graphListID)
{
    performSyncWrite([&] { dropDeltaLink(accountID, graphListID); });
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::pullListDelta(
    QString deltaLink, QUuid listID, QString accountID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const quint64 generation = m_accountGenerations.value(accountID);
    const std::optional<QString> syncedID = graphIDOfList(listID);
    if (!syncedID)
        co_return GraphResult<void>();
    const QString &graphListID = *syncedID;
    const GraphResult<GraphClient::TaskDelta> fetched = co_await client.fetchTaskDelta(graphListID, deltaLink);
    if (std::optional<GraphResult<void>> stop = pullStopsAfter(fetched, self, accountID, generation))
        co_return *stop;
    const GraphClient::TaskDelta &delta = fetched.value();

    // A task whose parts answer 404 is listed all the same: that is a
    // sighting, never a removal. It is left as it is and waits, as does one
    // whose reads fail for another reason of its own (To Do lists it but
    // cannot show it); the rest of the delta is taken. One that waits
    // already, listed as it was then, brings nothing new and is not read
    // again here.
    QList<UnreadListing> unread;
    QSet<QString> unchanged;
    const QSet<QString> pendingDeletes = pendingDeletedGraphTaskIDs(accountID);
    QHash<QString, QList<GraphChecklistItemDTO>> checklists;
    for (const GraphTaskDTO &task : delta.upserts) {
        if (pendingDeletes.contains(task.id))
            continue;
        if (waitsUnchanged(accountID, task)) {
            unchanged.insert(task.id);
            continue;
        }
        const GraphResult<QList<GraphChecklistItemDTO>> items = co_await client.fetchChecklistItems(graphListID, task.id);
        if (!isCurrent(self, accountID, generation))
            co_return GraphResult<void>();
        if (items) {
            checklists.insert(task.id, items.value());
            continue;
        }
        if (holdsAccount(items.error()))
            co_return items.error();
        unread.append({ task, MicrosoftSyncWording::reasonKey(items.error()) });
    }
    const auto isHeld = [&](const QString &id) {
        return unchanged.contains(id)
            || std::any_of(
                unread.cbegin(), unread.cend(), [&id](const UnreadListing &u) { return u.task.id == id; });
    };
    QList<GraphTaskDTO> upserts;
    for (const GraphTaskDTO &task : delta.upserts) {
        if (!isHeld(task.id))
            upserts.append(task);
    }
    GraphResult<AttachmentPayloads> payloads = co_await fetchAttachmentPayloads(upserts, graphListID, accountID, client);
    if (std::optional<GraphResult<void>> stop = pullStopsAfter(payloads, self, accountID, generation))
        co_return *stop;
    sortAttachmentOutcomes(upserts, payloads.value(), unread);
    upserts.removeIf([&isHeld](const GraphTaskDTO &task) { return isHeld(task.id); });
    TaskList *current = listWithID(listID);
    if (!current)
        co_return GraphResult<void>();
    performSyncWrite([&] {
        const QSet<QString> shown = applyRemoteTasks(upserts, &checklists, &payloads.value(), *current);
        // To Do's listing says these were removed: they go here, with what
        // waited of them (a deletion that waited is done).
        const QSet<QString> removedIDs(delta.removedIDs.cbegin(), delta.removedIDs.cend());
        forgetRemovedTasks(accountID, removedIDs);
        noteListing(accountID, graphListID, shown, unread, removedIDs);
        if (delta.deltaLink) {
            MicrosoftAccount *record = account(accountID);
            QHash<QString, QString> tokens = record->deltaTokens();
            tokens.insert(graphListID, *delta.deltaLink);
            record->setDeltaTokens(tokens);
        }
    });
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<std::optional<QString>>> MicrosoftSyncState::fetchStartLink(
    QString graphListID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const GraphResult<std::optional<QString>> latest = co_await client.fetchLatestDeltaLink(graphListID);
    if (latest || !self)
        co_return latest;
    const GraphError &refused = latest.error();
    if (refused.kind() != GraphError::Kind::http || refused.isTransient() || refused.isNotFound())
        co_return latest;
    // To Do need not offer "from now" (it may answer 400): a whole delta round
    // ends with a link to the same state, and its items are dropped, since
    // the tasks are read in full next.
    qCCritical(syncLog, "Microsoft Graph refused a delta link from now (HTTP %d); a full delta round gives one",
        refused.status());
    const GraphResult<GraphClient::TaskDelta> round = co_await client.fetchTaskDelta(graphListID, std::nullopt);
    if (!self)
        co_return std::optional<QString>();
    if (round) {
        co_return round.value().deltaLink;
    }
    if (round.error().kind() != GraphError::Kind::http || round.error().isTransient()
        || round.error().isNotFound())
        co_return round.error();
    // The list is still read, and the next pull reads it whole again.
    qCCritical(syncLog, "Microsoft Graph refused the full delta round too (HTTP %d); the list is read without a link",
        round.error().status());
    co_return std::optional<QString>();
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::pullFullList(QUuid listID, QString accountID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const quint64 generation = m_accountGenerations.value(accountID);
    const std::optional<QString> syncedID = graphIDOfList(listID);
    if (!syncedID)
        co_return GraphResult<void>();
    const QString &graphListID = *syncedID;
    // The link first: changes made while the tasks are read come again with
    // the next delta instead of being lost.
    const GraphResult<std::optional<QString>> latest = co_await fetchStartLink(graphListID, client);
    if (std::optional<GraphResult<void>> stop = pullStopsAfter(latest, self, accountID, generation))
        co_return *stop;
    GraphResult<QList<GraphTaskDTO>> tasks = co_await client.fetchTasks(graphListID);
    if (std::optional<GraphResult<void>> stop = pullStopsAfter(tasks, self, accountID, generation))
        co_return *stop;
    GraphResult<AttachmentPayloads> payloads = co_await fetchAttachmentPayloads(tasks.value(), graphListID, accountID, client);
    if (std::optional<GraphResult<void>> stop = pullStopsAfter(payloads, self, accountID, generation))
        co_return *stop;
    // Listed but not shown (their attachments cannot be read): left as they
    // are, and they wait.
    QList<UnreadListing> unread;
    QSet<QString> listed;
    for (const GraphTaskDTO &task : std::as_const(tasks.value()))
        listed.insert(task.id);
    sortAttachmentOutcomes(tasks.value(), payloads.value(), unread);
    QSet<QString> notShown;
    for (const UnreadListing &task : std::as_const(unread))
        notShown.insert(task.task.id);
    tasks.value().removeIf([&notShown](const GraphTaskDTO &task) { return notShown.contains(task.id); });
    TaskList *current = listWithID(listID);
    if (!current)
        co_return GraphResult<void>();
    performSyncWrite([&] {
        const QSet<QString> shown = applyRemoteTasks(tasks.value(), nullptr, &payloads.value(), *current);
        // The whole listing leaves these out: they go here. A task whose
        // change waits is left to that change, whose 404 has the list read
        // again (settleNotFound()): To Do may not list yet what it has just
        // taken.
        const QSet<QUuid> pending = pendingTaskIDs(accountID);
        QSet<QString> leftOut;
        for (const TodoTask *task : current->tasks()) {
            if (task->graphID() && !listed.contains(*task->graphID()) && !pending.contains(task->id()))
                leftOut.insert(*task->graphID());
        }
        forgetRemovedTasks(accountID, leftOut);
        noteListing(accountID, graphListID, shown, unread, leftOut, listed);
        MicrosoftAccount *record = account(accountID);
        QHash<QString, QString> tokens = record->deltaTokens();
        if (latest.value())
            tokens.insert(graphListID, *latest.value());
        else
            tokens.remove(graphListID);
        record->setDeltaTokens(tokens);
    });
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<MicrosoftSyncState::AttachmentPayloads>> MicrosoftSyncState::fetchAttachmentPayloads(
    QList<GraphTaskDTO> tasks, QString graphListID, QString accountID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const QSet<QString> pendingDeletes = pendingDeletedGraphTaskIDs(accountID);
    const QSet<QUuid> pending = pendingTaskIDs(accountID);
    AttachmentPayloads payloads;
    for (const GraphTaskDTO &task : tasks) {
        if (pendingDeletes.contains(task.id))
            continue;
        QSet<QString> known;
        if (const TodoTask *local = taskWithGraphID(task.id)) {
            // A task whose change waits is read only when what Graph last had
            // of it is known: its attachments are then weighed against that.
            if (pending.contains(local->id())) {
                const std::optional<SyncedTask> synced
                    = changeRecord(local->id()) ? lastSynced(*local) : std::nullopt;
                if (!synced)
                    continue;
                known.unite(
                    QSet<QString>(synced->attachmentGraphIDs.cbegin(), synced->attachmentGraphIDs.cend()));
            }
            for (const TaskAttachment *attachment : local->attachments()) {
                if (attachment->graphID())
                    known.insert(*attachment->graphID());
            }
        }
        if (!task.hasAttachments.value_or(false) && known.isEmpty())
            continue;
        const GraphResult<QList<GraphAttachmentDTO>> items = co_await client.fetchAttachments(graphListID, task.id);
        if (!self)
            co_return GraphError::notSignedIn();
        if (!items && holdsAccount(items.error()))
            co_return items.error();
        if (!items) {
            // The task's own failure (a 404 too: it is listed): left as it
            // is, and it waits.
            payloads.insert(
                task.id, AttachmentPayload { {}, {}, MicrosoftSyncWording::reasonKey(items.error()) });
            continue;
        }
        AttachmentPayload payload { items.value(), {}, {} };
        for (const GraphAttachmentDTO &item : items.value()) {
            if (known.contains(item.id))
                continue;
            const GraphResult<QByteArray> bytes = co_await client.fetchAttachmentContent(graphListID, task.id, item.id);
            if (!self)
                co_return GraphError::notSignedIn();
            if (!bytes && bytes.error().isNotFound()) {
                // Removed since it was listed: not one of the task's any more.
                payload.items.removeIf([&item](const GraphAttachmentDTO &listed) { return listed.id == item.id; });
                continue;
            }
            if (!bytes && holdsAccount(bytes.error()))
                co_return bytes.error();
            if (!bytes) {
                payload = AttachmentPayload { {}, {}, MicrosoftSyncWording::reasonKey(bytes.error()) };
                break;
            }
            payload.content.insert(item.id, bytes.value());
        }
        payloads.insert(task.id, payload);
    }
    co_return payloads;
}

QSet<QString> MicrosoftSyncState::applyRemoteTasks(const QList<GraphTaskDTO> &tasks,
    const QHash<QString, QList<GraphChecklistItemDTO>> *checklists, const AttachmentPayloads *payloads, TaskList &list)
{
    QSet<QString> seen;
    if (!list.graphAccountID())
        return seen;
    const QSet<QUuid> pending = pendingTaskIDs(*list.graphAccountID());
    const QSet<QString> pendingDeletes = pendingDeletedGraphTaskIDs(*list.graphAccountID());
    // The store's tasks by Graph id, read once for the whole batch (the first
    // of two with one id, as a lookup by id would find it), and the order of
    // the next new task, counted on from the largest once.
    QHash<QString, TodoTask *> byGraphID;
    for (TodoTask *task : m_context.fetch<TodoTask>()) {
        if (task->graphID() && !byGraphID.contains(*task->graphID()))
            byGraphID.insert(*task->graphID(), task);
    }
    std::optional<qint64> nextOrder;
    for (const GraphTaskDTO &dto : tasks) {
        seen.insert(dto.id);
        if (pendingDeletes.contains(dto.id))
            continue;
        TodoTask *task = byGraphID.value(dto.id);
        if (!task) {
            auto created = std::make_shared<TodoTask>(QString());
            if (!nextOrder)
                nextOrder = nextTaskManualOrder();
            created->setManualOrder((*nextOrder)++);
            task = m_context.insert(created);
            byGraphID.insert(dto.id, task);
        } else if (pending.contains(task->id())) {
            // Its change waits: what the user changed stays, the rest is
            // Graph's. Without what Graph last had of it, it stays whole.
            GraphOutboxOp *record = changeRecord(task->id());
            const std::optional<SyncedTask> synced = record ? lastSynced(*task) : std::nullopt;
            if (!synced)
                continue;
            const QList<GraphChecklistItemDTO> *items = dto.checklistItems ? &*dto.checklistItems : nullptr;
            if (!items && checklists && checklists->contains(dto.id))
                items = &*checklists->constFind(dto.id);
            const AttachmentPayload *payload
                = payloads && payloads->contains(dto.id) ? &*payloads->constFind(dto.id) : nullptr;
            const SyncedTask remote
                = m_mapper.applyKeepingLocalChanges(dto, items, payload ? &payload->items : nullptr,
                    payload ? payload->content : QHash<QString, QByteArray>(), *task, *synced);
            record->setSyncedData(remote.toJson());
            continue;
        }
        m_mapper.apply(dto, *task);
        task->setSource(TaskSourceKind::microsoft);
        task->setList(&list);
        task->setGraphListID(list.graphID());
        if (dto.checklistItems)
            m_mapper.applyChecklistItems(*dto.checklistItems, *task);
        else if (checklists && checklists->contains(dto.id))
            m_mapper.applyChecklistItems(checklists->value(dto.id), *task);
        if (payloads && payloads->contains(dto.id)) {
            const AttachmentPayload &payload = (*payloads)[dto.id];
            m_mapper.applyAttachments(payload.items, payload.content, *task);
        }
        recordSyncedHash(*task);
    }
    return seen;
}

} // namespace kelvo
