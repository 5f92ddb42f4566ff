/*
 * Builds the menu of one task as a tree of plain items and later carries out the item that was
 * picked. items() reads the task, the clock and the store on each call and nests the days and
 * lists as children of two submenu items. run() takes one item back and turns it into a call on
 * the workspace's task commands. The menu's content is not kept between the two, so an item
 * carries what its action needs, a day or a list, and run() reads the clock again.
 */
#include "KelvoState/TaskViews/TaskContextMenu.h"

#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskDaySections.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

TaskContextMenu::TaskContextMenu(
    WorkspaceState &workspace, TodoTask &task, std::optional<QList<QDateTime>> moveToDays)
    : m_workspace(workspace)
    , m_task(task)
    , m_moveToDays(std::move(moveToDays))
{ }

bool TaskContextMenu::isInMyDay(const Calendar &calendar) const
{
    // Calendar days are compared, not times: a task planned for 08:00 today still counts at 23:00,
    // and one planned for yesterday does not.
    const std::optional<QDateTime> planned = m_task.plannedFor();
    return planned && calendar.isSameDay(*planned, m_workspace.now());
}

QList<QDateTime> TaskContextMenu::moveDays(const Calendar &calendar) const
{
    // The optional decides, not the number of days: an empty list given at construction is
    // returned as it is and leaves the submenu without entries.
    if (m_moveToDays)
        return *m_moveToDays;
    QList<QDateTime> days;
    const QDateTime today = calendar.startOfDay(m_workspace.now());
    // Each day is counted from the same start of today, so on a Wednesday offset 0 is Wednesday
    // and offset 6 the next Tuesday. A day the calendar cannot compute is skipped, which makes the
    // list shorter.
    for (int offset = 0; offset < 7; ++offset) {
        if (const std::optional<QDateTime> day = calendar.addDays(today, offset))
            days.append(*day);
    }
    return days;
}

QString TaskContextMenu::dayTitle(const QDateTime &day, const Calendar &calendar) const
{
    const QDateTime now = m_workspace.now();
    if (calendar.isSameDay(day, now))
        return tr("Today");
    // With now on a Wednesday, any time on Thursday gives "Tomorrow" and Friday falls through to
    // the weekday form. So does every day other than today if the calendar has no answer for
    // tomorrow.
    if (const std::optional<QDateTime> tomorrow = calendar.addDays(now, 1); tomorrow && calendar.isSameDay(day, *tomorrow))
        return tr("Tomorrow");
    const QDate date = calendar.localDate(day);
    return calendar.locale().dayName(date.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(" — ")
        + TaskDaySections::dayAndAbbreviatedMonth(date, calendar.locale());
}

bool TaskContextMenu::offersList(const TaskList &list) const
{
    // Lists are matched by id, not by address. A task without a list passes this test for every
    // list.
    if (m_task.list() && m_task.list()->id() == list.id())
        return false;
    return !list.isFlaggedEmails();
}

// Sorts the offered lists in one pass into local ones, one group per account and a rest, then
// decides whether headings are needed.
TaskContextMenu::Item TaskContextMenu::moveToListItem() const
{
    using Kind = Item::Kind;
    Item lists { .kind = Kind::submenu, .text = tr("Move Task to…") };
    QList<Item> local;
    // A task without a list is already where this entry would move it, so the entry is left out.
    if (m_task.list())
        local.append({ .action = Action::moveToInbox, .text = tr("Tasks") });
    // The Microsoft lists by account, the accounts in the order they were
    // added, each named as the Accounts settings name it.
    struct AccountGroup
    {
        QString accountID;
        QString name;
        QList<Item> items;
    };
    QList<AccountGroup> byAccount;
    const FetchDescriptor<MicrosoftAccount> accountsByAge {
        {}, { SortDescriptor<MicrosoftAccount>::by(&MicrosoftAccount::addedAt) }
    };
    // The groups are made before the lists are read, so their order follows the accounts and not
    // the lists' manual order. Accounts that end up without a list are dropped when the groups are
    // added.
    for (const MicrosoftAccount *account : m_workspace.context().fetch(accountsByAge)) {
        byAccount.append({ account->accountID(),
            account->username().isEmpty() ? account->displayName() : account->username(), {} });
    }
    QList<Item> unknownAccount;
    const FetchDescriptor<TaskList> byOrder { {}, { SortDescriptor<TaskList>::by(&TaskList::manualOrder) } };
    for (TaskList *list : m_workspace.context().fetch(byOrder)) {
        if (!offersList(*list))
            continue;
        const Item item { .action = Action::moveToList, .text = list->name(), .list = list };
        const std::optional<QString> accountID = list->graphAccountID();
        // A missing and an empty account ID both mean a local list.
        if (!accountID || accountID->isEmpty()) {
            local.append(item);
            continue;
        }
        // A list whose account ID matches no stored account is still offered; it goes into the
        // rest group, whose heading has no account name.
        const auto owner = std::find_if(byAccount.begin(), byAccount.end(),
            [&](const AccountGroup &group) { return group.accountID == *accountID; });
        (owner != byAccount.end() ? owner->items : unknownAccount).append(item);
    }
    // Accounts alone do not count, only their offered lists. If the one account list is the task's
    // own, offersList() has removed it, its group is empty and the menu stays flat.
    const bool mixed = !unknownAccount.isEmpty()
        || std::any_of(byAccount.cbegin(), byAccount.cend(), [](const AccountGroup &group) { return !group.items.isEmpty(); });
    if (!mixed) {
        // Only local lists: no headings.
        lists.children = local;
        return lists;
    }
    // Local and Microsoft lists, each group under its heading: two lists
    // named "Tasks" are told apart by where they live.
    const auto addGroup = [&lists](const QString &heading, const QList<Item> &group) {
        if (group.isEmpty())
            return;
        // Headings and items are siblings in one flat list, so a group is held together by its
        // position alone.
        lists.children.append({ .kind = Kind::heading, .text = heading });
        lists.children.append(group);
    };
    addGroup(tr("On This Computer"), local);
    for (const AccountGroup &group : std::as_const(byAccount))
        addGroup(tr("Microsoft To Do — %1").arg(group.name), group.items);
    addGroup(tr("Microsoft To Do"), unknownAccount);
    return lists;
}

QList<TaskContextMenu::Item> TaskContextMenu::items(const Calendar &calendar) const
{
    using Kind = Item::Kind;
    QList<Item> items;
    const Item separator { .kind = Kind::separator };
    // Read once, so that the text and the symbol of the first item agree.
    const bool inMyDay = isInMyDay(calendar);
    items.append({ .action = Action::toggleMyDay,
        .text = inMyDay ? tr("Remove from My Day") : tr("Add to My Day"),
        .symbol = inMyDay ? QStringLiteral("sun.min") : QStringLiteral("sun.max") });
    items.append({ .action = Action::toggleImportant,
        .text = m_task.isImportant() ? tr("Remove Importance") : tr("Mark as Important"),
        .symbol = QStringLiteral("star") });
    items.append({ .action = Action::toggleCompleted,
        .text = m_task.isCompleted() ? tr("Mark as Not Completed") : tr("Mark as Completed"),
        .symbol = QStringLiteral("checkmark.circle") });
    items.append(separator);
    items.append({ .action = Action::dueToday, .text = tr("Due Today"), .symbol = QStringLiteral("calendar") });
    items.append(
        { .action = Action::dueTomorrow, .text = tr("Due Tomorrow"), .symbol = QStringLiteral("calendar.badge.clock") });
    if (m_task.dueDate())
        items.append({ .action = Action::removeDueDate, .text = tr("Remove Due Date"), .symbol = QStringLiteral("xmark") });

    Item days { .kind = Kind::submenu, .text = tr("Move to Day…") };
    for (const QDateTime &day : moveDays(calendar))
        days.children.append({ .action = Action::moveToDay, .text = dayTitle(day, calendar), .day = day });
    items.append(days);
    items.append(separator);

    items.append(moveToListItem());
    items.append(separator);
    items.append({ .action = Action::deleteTask, .text = tr("Delete Task"), .symbol = QStringLiteral("trash"), .destructive = true });
    return items;
}

void TaskContextMenu::run(const Item &item) const
{
    // This guard is needed because `action` defaults to toggleMyDay: without it, running a
    // separator, heading or submenu would change My Day.
    if (item.kind != Item::Kind::action)
        return;
    const Calendar calendar = Calendar::current();
    switch (item.action) {
    case Action::toggleMyDay:
        // setMyDay() takes the wanted state, so the present one is read again and negated. The two
        // toggles below leave that to the commands.
        m_workspace.taskCommands().setMyDay(m_task, !isInMyDay(calendar));
        break;
    case Action::toggleImportant:
        m_workspace.taskCommands().toggleImportant(m_task);
        break;
    case Action::toggleCompleted:
        m_workspace.taskCommands().toggleCompletion(m_task);
        break;
    case Action::dueToday:
        m_workspace.taskCommands().setDueDate(m_task, m_workspace.now());
        break;
    case Action::dueTomorrow:
        // Without a computable tomorrow the due date stays as it is. Passing the empty value on
        // would be the same call as removeDueDate makes.
        if (const std::optional<QDateTime> tomorrow = calendar.addDays(m_workspace.now(), 1))
            m_workspace.taskCommands().setDueDate(m_task, tomorrow);
        break;
    case Action::removeDueDate:
        m_workspace.taskCommands().setDueDate(m_task, std::nullopt);
        break;
    case Action::moveToDay:
        // items() sets `day` on each item with this action. An item built elsewhere must do so
        // too, since an empty day is what removeDueDate passes.
        m_workspace.taskCommands().setDueDate(m_task, item.day);
        break;
    case Action::moveToInbox:
        m_workspace.taskCommands().moveTask(m_task, nullptr);
        break;
    case Action::moveToList:
        // A null list is how moveToInbox is expressed, so an item without a list must stop here.
        if (item.list)
            m_workspace.taskCommands().moveTask(m_task, item.list);
        break;
    case Action::deleteTask:
        m_workspace.taskCommands().requestDeletion(m_task);
        break;
    }
}

} // namespace kelvo
