#include "KelvoState/MicrosoftSync/MicrosoftSyncStatus.h"

#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

MicrosoftSyncStatus::MicrosoftSyncStatus(QObject *parent)
    : QObject(parent)
{ }

MicrosoftSyncStatus::~MicrosoftSyncStatus() = default;

void MicrosoftSyncStatus::setStatus(const QString &accountID, const SyncStatus &status)
{
    const auto found = m_statuses.constFind(accountID);
    if (found != m_statuses.cend() && *found == status)
        return;
    m_statuses.insert(accountID, status);
    Q_EMIT statusesChanged();
}

void MicrosoftSyncStatus::removeStatus(const QString &accountID)
{
    if (m_statuses.remove(accountID))
        Q_EMIT statusesChanged();
}

void MicrosoftSyncStatus::setHiddenAccountIDs(QSet<QString> accountIDs)
{
    if (accountIDs == m_hiddenAccountIDs)
        return;
    m_hiddenAccountIDs = std::move(accountIDs);
    Q_EMIT hiddenAccountIDsChanged();
}

bool MicrosoftSyncStatus::isTaskHidden(const TodoTask &task) const
{
    if (m_hiddenAccountIDs.isEmpty() || !task.list())
        return false;
    const std::optional<QString> accountID = task.list()->graphAccountID();
    return accountID && m_hiddenAccountIDs.contains(*accountID);
}

QList<TodoTask *> MicrosoftSyncStatus::withoutHiddenTasks(const QList<TodoTask *> &tasks) const
{
    if (m_hiddenAccountIDs.isEmpty())
        return tasks;
    QList<TodoTask *> visible;
    visible.reserve(tasks.size());
    for (TodoTask *task : tasks) {
        if (!isTaskHidden(*task))
            visible.append(task);
    }
    return visible;
}

void MicrosoftSyncStatus::setIsConnecting(bool connecting)
{
    if (m_isConnecting == connecting)
        return;
    m_isConnecting = connecting;
    Q_EMIT isConnectingChanged();
}

void MicrosoftSyncStatus::setConnectError(std::optional<QString> error)
{
    if (m_connectError == error)
        return;
    m_connectError = std::move(error);
    Q_EMIT connectErrorChanged();
}

} // namespace kelvo
