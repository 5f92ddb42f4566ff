#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <optional>

namespace kelvo {

class ListGroup;
class MicrosoftAccount;
class TaskList;

// The Microsoft To Do lists of the store, one section per account, as the
// sidebar shows them under a heading of their own. A plain value that points
// at live store records; it owns nothing and is rebuilt at every call.
struct MicrosoftListSection
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::MicrosoftListSection)

public:
    struct GroupSection
    {
        ListGroup *group = nullptr;
        QList<TaskList *> lists; // the account's lists in this group, by manualOrder
    };

    QString id; // the account id (also the key of the section's collapse state)
    QString label; // "Lists — <username>", or "Lists — Microsoft" for an unknown account
    std::optional<QString> accountID; // the id when an account record has it
    QList<GroupSection> groups; // by manualOrder
    QList<TaskList *> ungroupedLists; // by manualOrder

    // One section per account id that has Microsoft lists or groups: first the
    // ids of `accounts` in the order given (a shared id twice), then the ids
    // found only on lists, by plain string comparison. Groups of an id with no
    // list and no account are dropped; a list filed in a group that is not
    // one of its account's groups is in no section. Sorts are stable, so
    // records of equal order keep the order they were passed in. Local lists
    // and groups never reach a section; without Microsoft lists or groups
    // the result is empty whatever the accounts.
    static QList<MicrosoftListSection> sections(const QList<TaskList *> &lists,
        const QList<ListGroup *> &groups, const QList<MicrosoftAccount *> &accounts);
};

} // namespace kelvo
