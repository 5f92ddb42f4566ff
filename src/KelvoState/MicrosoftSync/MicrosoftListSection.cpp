/*
 * Builds the account sections from flat lists of records. sections() first sorts lists and groups
 * into hashes by account id, then settles the order of the ids, and last fills one section for
 * each id that has something to show. The hashes keep no order, so the order comes from the
 * accounts passed in, the sorted unknown ids and byManualOrder(). The sections point at the
 * records passed in, which must outlive them.
 */
#include "KelvoState/MicrosoftSync/MicrosoftListSection.h"

#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/TaskList.h"

#include <QHash>
#include <algorithm>

namespace kelvo {

namespace {

// Sorts its own copy, so the list passed in keeps its order. The records must not be null.
template<typename T>
QList<T *> byManualOrder(QList<T *> records)
{
    std::stable_sort(records.begin(), records.end(),
        [](const T *a, const T *b) { return a->manualOrder() < b->manualOrder(); });
    return records;
}

} // namespace

QList<MicrosoftListSection> MicrosoftListSection::sections(const QList<TaskList *> &lists,
    const QList<ListGroup *> &groups, const QList<MicrosoftAccount *> &accounts)
{
    QHash<QString, QList<TaskList *>> listsByAccount;
    QHash<QString, QList<ListGroup *>> groupsByAccount;
    for (TaskList *list : lists) {
        if (const std::optional<QString> account = list->graphAccountID())
            listsByAccount[*account].append(list);
    }
    for (ListGroup *group : groups) {
        if (const std::optional<QString> account = group->graphAccountID())
            groupsByAccount[*account].append(group);
    }
    if (listsByAccount.isEmpty() && groupsByAccount.isEmpty())
        return {};

    // Takes the first match, so two sections that share an account id both get their label from
    // the first record.
    auto accountWithID = [&accounts](const QString &id) -> const MicrosoftAccount * {
        const auto found = std::find_if(accounts.begin(), accounts.end(),
            [&id](const MicrosoftAccount *account) { return account->accountID() == id; });
        return found == accounts.end() ? nullptr : *found;
    };

    QStringList ids;
    for (const MicrosoftAccount *account : accounts)
        ids.append(account->accountID());
    QStringList unknown;
    for (auto it = listsByAccount.cbegin(); it != listsByAccount.cend(); ++it) {
        if (!accountWithID(it.key()))
            unknown.append(it.key());
    }
    // A QHash iterates in no fixed order; unsorted, these sections could change places between
    // calls. Accounts B, A and unknown ids D, C give B, A, C, D.
    std::sort(unknown.begin(), unknown.end(), [](const QString &a, const QString &b) { return a < b; });
    ids += unknown;

    QList<MicrosoftListSection> result;
    for (const QString &id : std::as_const(ids)) {
        // value() gives an empty list for an id without an entry, so an account with neither lists
        // nor groups is skipped just below.
        const QList<TaskList *> accountLists = byManualOrder(listsByAccount.value(id));
        const QList<ListGroup *> accountGroups = byManualOrder(groupsByAccount.value(id));
        if (accountLists.isEmpty() && accountGroups.isEmpty())
            continue;
        MicrosoftListSection section;
        section.id = id;
        for (ListGroup *group : accountGroups) {
            // Appended even when no list falls into it, so that an empty group still shows in its
            // place.
            GroupSection entry { group, {} };
            for (TaskList *list : accountLists) {
                if (list->group() && list->group()->id() == group->id())
                    entry.lists.append(list);
            }
            section.groups.append(entry);
        }
        for (TaskList *list : accountLists) {
            if (!list->group())
                section.ungroupedLists.append(list);
        }
        const MicrosoftAccount *account = accountWithID(id);
        section.label = tr("Lists — %1").arg(account ? account->username() : tr("Microsoft"));
        if (account)
            section.accountID = id;
        result.append(section);
    }
    return result;
}

} // namespace kelvo
