/*
 * Sorts tasks into the groups of a day and counts them. The counts come from the same grouping as
 * the lists, so the two agree for the same tasks, instant and calendar.
 */
#include "KelvoState/Workspace/MyDayGroups.h"

#include "PersistenceKit/TodoTask.h"

#include <QDateTime>

namespace kelvo {

MyDayTaskGroups groupMyDayTasks(const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    MyDayTaskGroups groups;
    // Built once, so that every task is judged against the same instant.
    const MyDayGrouping grouping(now, calendar);
    for (TodoTask *task : tasks) {
        // Checked before grouping, so a task in the Trash reaches neither the lists nor the
        // counts.
        if (task->deletedAt())
            continue;
        const std::optional<MyDayGroup> group = grouping.groupOf(*task);
        if (!group)
            continue;
        switch (*group) {
        case MyDayGroup::overdue:
            groups.overdue.append(task);
            break;
        case MyDayGroup::dueToday:
            groups.dueToday.append(task);
            break;
        case MyDayGroup::carriedOver:
            groups.carriedOver.append(task);
            break;
        case MyDayGroup::dueTomorrow:
            groups.dueTomorrow.append(task);
            break;
        case MyDayGroup::completedRecently:
            groups.completedRecently.append(task);
            break;
        }
    }
    return groups;
}

MyDayCounts myDayCounts(const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    const MyDayTaskGroups groups = groupMyDayTasks(tasks, now, calendar);
    // Designated initialisers must follow the declaration order of MyDayCounts, which puts
    // dueTomorrow last, unlike MyDayTaskGroups.
    return { .overdue = groups.overdue.size(),
        .dueToday = groups.dueToday.size(),
        .carriedOver = groups.carriedOver.size(),
        .completedRecently = groups.completedRecently.size(),
        .dueTomorrow = groups.dueTomorrow.size() };
}

} // namespace kelvo
