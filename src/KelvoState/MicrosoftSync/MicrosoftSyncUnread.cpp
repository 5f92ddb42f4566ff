// The tasks To Do lists but cannot show, of MicrosoftSyncState: left as they
// are here, kept waiting in the account's record, and read again on their own
// without holding back their list.

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncWording.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QPointer>

namespace kelvo {

bool MicrosoftSyncState::holdsAccount(const GraphError &error)
{
    return error.kind() == GraphError::Kind::notSignedIn || error.isNetwork()
        || (error.isTransient() && !error.isRetriedLater());
}

void MicrosoftSyncState::forgetUnread(const QString &accountID, const QSet<QString> &graphTaskIDs)
{
    MicrosoftAccount *record = account(accountID);
    if (!record || graphTaskIDs.isEmpty() || !record->unreadTasksData())
        return;
    QHash<QString, MicrosoftAccount::UnreadTask> unread = record->unreadTasks();
    if (unread.removeIf([&graphTaskIDs](const auto &entry) { return graphTaskIDs.contains(entry.key()); }))
        record->setUnreadTasks(unread);
}

void MicrosoftSyncState::forgetUnreadOfList(const QString &accountID, const QString &graphListID)
{
    MicrosoftAccount *record = account(accountID);
    if (!record || !record->unreadTasksData())
        return;
    QHash<QString, MicrosoftAccount::UnreadTask> unread = record->unreadTasks();
    if (unread.removeIf(
            [&graphListID](const auto &entry) { return entry.value().graphListID == graphListID; }))
        record->setUnreadTasks(unread);
}

bool MicrosoftSyncState::waitsUnchanged(const QString &accountID, const GraphTaskDTO &task) const
{
    const MicrosoftAccount *record = account(accountID);
    if (!record || !record->unreadTasksData())
        return false;
    const QHash<QString, MicrosoftAccount::UnreadTask> unread = record->unreadTasks();
    const auto waiting = unread.constFind(task.id);
    return waiting != unread.cend()
        && waiting->listedVersion == task.lastModifiedDateTime.value_or(QString());
}

void MicrosoftSyncState::noteListing(const QString &accountID, const QString &graphListID,
    const QSet<QString> &shown, const QList<UnreadListing> &unread, const QSet<QString> &removed,
    const std::optional<QSet<QString>> &listed)
{
    MicrosoftAccount *record = account(accountID);
    if (!record)
        return;
    QHash<QString, MicrosoftAccount::UnreadTask> waiting = record->unreadTasks();
    const QHash<QString, MicrosoftAccount::UnreadTask> before = waiting;
    waiting.removeIf([&](const auto &entry) {
        return shown.contains(entry.key()) || removed.contains(entry.key())
            || (listed && entry.value().graphListID == graphListID && !listed->contains(entry.key()));
    });
    const QDateTime now = m_scheduler->now();
    for (const UnreadListing &listing : unread) {
        const QString version = listing.task.lastModifiedDateTime.value_or(QString());
        if (const auto same = waiting.constFind(listing.task.id);
            same != waiting.cend() && same->graphListID == graphListID && same->listedVersion == version)
            continue;
        const QDateTime next = now.addSecs(retryDelay(1).count());
        qCCritical(syncLog,
            "Microsoft To Do listed a task that it could not show (%s); it is left as it is and "
            "read again on its own",
            qUtf8Printable(listing.reason));
        waiting.insert(
            listing.task.id, { graphListID, listing.task.title.value_or(QString()), version, 1, next });
        wakeForUnread(next);
    }
    if (waiting != before)
        record->setUnreadTasks(waiting);
}

std::chrono::seconds MicrosoftSyncState::unreadRetryDelay(qint64 failures)
{
    if (failures <= quickTries)
        return retryDelay(failures);
    const auto first = std::chrono::duration_cast<std::chrono::seconds>(periodicInterval);
    // Doubling from a sync interval: 5, 10, 20, 40 minutes, then an hour.
    const qint64 doublings = std::min<qint64>(failures - quickTries - 1, 8);
    return std::min<std::chrono::seconds>(first * (qint64(1) << doublings), longestUnreadWait);
}

void MicrosoftSyncState::noteUnreadFailure(
    const QString &accountID, const QString &graphTaskID, const QString &listedVersion)
{
    MicrosoftAccount *record = account(accountID);
    if (!record)
        return;
    QHash<QString, MicrosoftAccount::UnreadTask> waiting = record->unreadTasks();
    const auto entry = waiting.find(graphTaskID);
    // Listed anew while the read ran: that listing said what waits.
    if (entry == waiting.end() || entry->listedVersion != listedVersion)
        return;
    entry->tries += 1;
    entry->nextTryAt = m_scheduler->now().addSecs(unreadRetryDelay(entry->tries).count());
    wakeForUnread(*entry->nextTryAt);
    record->setUnreadTasks(waiting);
}

QCoro::Task<GraphResult<void>> MicrosoftSyncState::readUnreadTasks(
    QUuid listID, QString accountID, GraphClient client)
{
    QPointer<MicrosoftSyncState> self(this);
    const quint64 generation = m_accountGenerations.value(accountID);
    const std::optional<QString> syncedID = graphIDOfList(listID);
    const MicrosoftAccount *record = account(accountID);
    if (!syncedID || !record || !record->unreadTasksData())
        co_return GraphResult<void>();
    const QString &graphListID = *syncedID;
    const QDateTime now = m_scheduler->now();
    // Graph id and listed version of each task whose try has come (structured
    // bindings are avoided: the compiler mishandles them in coroutines).
    QList<std::pair<QString, QString>> due;
    const QHash<QString, MicrosoftAccount::UnreadTask> unread = record->unreadTasks();
    for (auto entry = unread.cbegin(); entry != unread.cend(); ++entry) {
        if (entry->graphListID != graphListID)
            continue;
        // Sync Now tries each at once.
        if (m_passSendsWaiting || !entry->nextTryAt || *entry->nextTryAt <= now)
            due.append({ entry.key(), entry->listedVersion });
        else if (entry->nextTryAt)
            wakeForUnread(*entry->nextTryAt);
    }
    const QSet<QString> pendingDeletes = pendingDeletedGraphTaskIDs(accountID);
    // Those whose read answered 404: one read of the list settles them all.
    QSet<QString> notFound;
    for (const std::pair<QString, QString> &waiting : std::as_const(due)) {
        const QString &graphTaskID = waiting.first;
        const QString &version = waiting.second;
        // Deleted here: nothing of it is read any more.
        // (Lists are filled by append: the compiler mishandles braced lists
        // in coroutines.)
        QSet<QString> thisTask;
        thisTask.insert(graphTaskID);
        if (pendingDeletes.contains(graphTaskID)) {
            performSyncWrite([&] { forgetUnread(accountID, thisTask); });
            continue;
        }
        // The task, its steps and its attachments, as a delta's item is read.
        const GraphResult<GraphTaskDTO> read = co_await client.fetchTask(graphListID, graphTaskID);
        if (!isCurrent(self, accountID, generation))
            co_return GraphResult<void>();
        std::optional<GraphError> failure;
        QString unreadParts; // the reason key of attachments that could not be read
        GraphResult<QList<GraphChecklistItemDTO>> items = GraphError::invalidResponse();
        if (!read) {
            failure = read.error();
        } else {
            items = co_await client.fetchChecklistItems(graphListID, graphTaskID);
            if (!isCurrent(self, accountID, generation))
                co_return GraphResult<void>();
            if (!items)
                failure = items.error();
        }
        if (failure && holdsAccount(*failure))
            co_return *failure;
        AttachmentPayloads payloads;
        if (!failure) {
            QList<GraphTaskDTO> listed;
            listed.append(read.value());
            GraphResult<AttachmentPayloads> fetched
                = co_await fetchAttachmentPayloads(listed, graphListID, accountID, client);
            if (!isCurrent(self, accountID, generation))
                co_return GraphResult<void>();
            if (!fetched)
                co_return fetched.error();
            payloads = fetched.take();
            if (const auto payload = payloads.constFind(graphTaskID); payload != payloads.cend())
                unreadParts = payload->unread;
        }
        if ((failure && failure->isNotFound()) || MicrosoftSyncWording::isNotFound(unreadParts))
            notFound.insert(graphTaskID);
        if (failure || !unreadParts.isEmpty()) {
            qCCritical(syncLog, "A task Microsoft To Do lists could still not be read: %s",
                qUtf8Printable(failure ? failure->errorDescription() : unreadParts));
            performSyncWrite([&] { noteUnreadFailure(accountID, graphTaskID, version); });
            continue;
        }
        TaskList *list = listWithID(listID);
        if (!list)
            co_return GraphResult<void>();
        QHash<QString, QList<GraphChecklistItemDTO>> checklists;
        checklists.insert(graphTaskID, items.value());
        QList<GraphTaskDTO> shown;
        shown.append(read.value());
        performSyncWrite([&] {
            applyRemoteTasks(shown, &checklists, &payloads, *list);
            forgetUnread(accountID, thisTask);
        });
    }
    co_return co_await settleNotFound(accountID, graphListID, notFound, client);
}

} // namespace kelvo
