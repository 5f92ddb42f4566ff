/*
 * Holds a copy of the IDs of the hidden accounts and answers from it whether a task is hidden.
 * start() and refreshHiddenAccounts() read that copy from the store. isTaskHidden() looks only at
 * the copy, so a changed account flag takes effect at the next refresh.
 */
#include "KelvoFeatures/MicrosoftSync/MicrosoftSyncState.h"

#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

MicrosoftSyncState::MicrosoftSyncState(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{ }

MicrosoftSyncState::~MicrosoftSyncState() = default;

void MicrosoftSyncState::start()
{
    // No accounts to sync yet (see the header).
    refreshHiddenAccounts();
}

void MicrosoftSyncState::refreshHiddenAccounts()
{
    QSet<QString> hidden;
    const FetchDescriptor<MicrosoftAccount> query { [](const MicrosoftAccount &account) {
        return account.isHidden();
    } };
    for (const MicrosoftAccount *account : m_context.fetch(query))
        hidden.insert(account->accountID());
    if (hidden == m_hiddenAccountIDs)
        return;
    // Stored before the signal goes out, so a slot that calls isTaskHidden() already gets answers
    // from the new set.
    m_hiddenAccountIDs = std::move(hidden);
    Q_EMIT hiddenAccountIDsChanged();
}

bool MicrosoftSyncState::isTaskHidden(const TodoTask &task) const
{
    if (m_hiddenAccountIDs.isEmpty() || !task.list())
        return false;
    const std::optional<QString> account = task.list()->graphAccountID();
    return account && m_hiddenAccountIDs.contains(*account);
}

} // namespace kelvo
