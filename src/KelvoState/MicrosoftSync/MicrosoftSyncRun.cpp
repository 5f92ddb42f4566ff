// The sync run of MicrosoftSyncState: every account pushed and pulled in
// turn, failures turned into statuses and back-off, duplicates merged.

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"

#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QPointer>

namespace kelvo {

namespace {

// Groups of two or more records that share one Graph id, each group in
// fetch order.
template<typename T>
QList<QList<T *>> duplicateGroups(const ModelContext &context)
{
    QHash<QString, QList<T *>> byGraphID;
    QStringList order;
    for (T *record : context.fetch(FetchDescriptor<T> { [](const T &r) { return r.graphID().has_value(); }, {}, {} })) {
        QList<T *> &group = byGraphID[*record->graphID()];
        if (group.isEmpty())
            order.append(*record->graphID());
        group.append(record);
    }
    QList<QList<T *>> groups;
    for (const QString &graphID : std::as_const(order)) {
        if (byGraphID.value(graphID).size() > 1)
            groups.append(byGraphID.value(graphID));
    }
    return groups;
}

// The record kept of a group: the one whose id string sorts first.
template<typename T>
T *keptRecord(const QList<T *> &group)
{
    T *kept = group.first();
    for (T *record : group) {
        if (uuidString(record->id()) < uuidString(kept->id()))
            kept = record;
    }
    return kept;
}

} // namespace

bool MicrosoftSyncState::isTransient(const GraphError &error)
{
    return error.isNetwork() || error.isTransient();
}

std::chrono::seconds MicrosoftSyncState::backOffDelay(qint64 attempts)
{
    return std::chrono::seconds(qint64(1) << std::clamp<qint64>(attempts, 0, 6));
}

std::optional<QDateTime> MicrosoftSyncState::retryAfterDeadline(const GraphError &error, const QDateTime &now)
{
    if (!error.retryAfter())
        return std::nullopt;
    const QDateTime asked = error.retryAfter()->until(now);
    return std::clamp(asked, now, now.addSecs(longestRetryAfter.count()));
}

QString MicrosoftSyncState::waitText(qint64 seconds)
{
    if (seconds < 120)
        return tr("Microsoft asked to wait: the next sync is in %1 s.").arg(std::max<qint64>(seconds, 0));
    return tr("Microsoft asked to wait: the next sync is in %1 min.").arg((seconds + 59) / 60);
}

void MicrosoftSyncState::startRun()
{
    QCoro::connect(run(), this, [] { });
}

QCoro::Task<> MicrosoftSyncState::run()
{
    Q_EMIT runStarted();
    if (clientID().isEmpty())
        co_return;
    if (m_isRunning) {
        m_needsAnotherPass = true;
        co_return;
    }
    QPointer<MicrosoftSyncState> self(this);
    m_isRunning = true;
    beginRun();
    do {
        m_needsAnotherPass = false;
        QStringList accountIDs;
        for (const MicrosoftAccount *account : fetchAccounts())
            accountIDs.append(account->accountID());
        for (const QString &accountID : std::as_const(accountIDs)) {
            co_await runAccount(accountID);
            if (!self)
                co_return;
        }
    } while (m_needsAnotherPass);
    const QList<QList<TaskList *>> listGroups = duplicateGroups<TaskList>(m_context);
    const QList<QList<TodoTask *>> taskGroups = duplicateGroups<TodoTask>(m_context);
    if (!listGroups.isEmpty() || !taskGroups.isEmpty())
        performSyncWrite([&] { mergeDuplicates(listGroups, taskGroups); });
    m_isRunning = false;
}

QCoro::Task<> MicrosoftSyncState::runAccount(QString accountID)
{
    QPointer<MicrosoftSyncState> self(this);
    // Disconnected since the run began: nothing to do.
    if (!account(accountID))
        co_return;
    if (const std::optional<QDateTime> until = throttledUntil(accountID); until && *until > m_scheduler->now())
        co_return;
    const quint64 generation = m_accountGenerations.value(accountID);
    m_status.setStatus(accountID, SyncStatus::syncing());
    GraphResult<void> result = co_await pushOutbox(accountID);
    if (!self)
        co_return;
    if (result && isCurrent(self, accountID, generation)) {
        result = co_await pullAccount(accountID);
        if (!self)
            co_return;
    }
    // Signed out meanwhile: its status went with it.
    if (!isCurrent(self, accountID, generation))
        co_return;
    if (!result) {
        const GraphError &error = result.error();
        if (error.kind() == GraphError::Kind::notSignedIn) {
            m_status.setStatus(accountID, SyncStatus::needsSignIn());
            co_return;
        }
        QString message = error.isNetwork() ? tr("Waiting for a network connection.") : error.errorDescription();
        if (isTransient(error)) {
            const QDateTime now = m_scheduler->now();
            if (const std::optional<QDateTime> asked = retryAfterDeadline(error, now)) {
                // Graph said how long to wait: no request of the account
                // goes out before then.
                m_throttledUntil.insert(accountID, *asked);
                message += u' ' + waitText(now.secsTo(*asked));
            } else {
                qint64 attempts = 0;
                for (const GraphOutboxOp *op : outboxOps(accountID))
                    attempts = std::max(attempts, op->attempts());
                m_throttledUntil.insert(accountID, now.addSecs(backOffDelay(attempts).count()));
            }
        }
        m_status.setStatus(accountID, SyncStatus::error(message));
        co_return;
    }
    m_throttledUntil.remove(accountID);
    // Tasks Graph refused stay visible in the account's status.
    if (const int refused = refusedTaskCount(accountID))
        m_status.setStatus(accountID,
            SyncStatus::error(refused == 1
                    ? tr("1 task could not be sent to Microsoft To Do.")
                    : tr("%1 tasks could not be sent to Microsoft To Do.").arg(refused)));
    else
        m_status.setStatus(accountID, SyncStatus::upToDate(m_scheduler->now()));
    Q_EMIT changed();
}

void MicrosoftSyncState::mergeDuplicates(const QList<QList<TaskList *>> &listGroups, const QList<QList<TodoTask *>> &taskGroups)
{
    for (const QList<TaskList *> &group : listGroups) {
        TaskList *kept = keptRecord(group);
        for (TaskList *list : group) {
            if (list == kept || list->isDeleted())
                continue;
            const QList<TodoTask *> tasks = list->tasks();
            for (TodoTask *task : tasks)
                task->setList(kept);
            m_context.deleteRecord(list);
        }
    }
    for (const QList<TodoTask *> &group : taskGroups) {
        TodoTask *kept = keptRecord(group);
        for (TodoTask *task : group) {
            if (task != kept && !task->isDeleted())
                deleteTaskLocally(task);
        }
    }
}

} // namespace kelvo
