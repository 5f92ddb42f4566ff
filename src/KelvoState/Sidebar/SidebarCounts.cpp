/*
 * Tallies the open tasks in a single pass. One task can raise several numbers: an important task
 * due today in a list adds one to myDay, to that list and to important.
 */
#include "KelvoState/Sidebar/SidebarCounts.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

SidebarCounts SidebarCounts::count(const QList<TodoTask *> &openTasks, const QDateTime &now, const Calendar &calendar)
{
    // Today as an interval of instants, so that each task costs two integer
    // comparisons instead of two time-zone conversions.
    const QDateTime start = calendar.startOfDay(now);
    // Found by calendar date, not by adding 24 hours, because a day with a clock change can last
    // 23 or 25.
    const QDateTime next = calendar.startOfDay(calendar.localDate(now).addDays(1));
    const qint64 from = start.toMSecsSinceEpoch();
    const qint64 until = next.toMSecsSinceEpoch();
    auto isToday = [from, until](const std::optional<QDateTime> &date) {
        if (!date)
            return false;
        const qint64 at = date->toMSecsSinceEpoch();
        return at >= from && at < until;
    };

    SidebarCounts counts;
    for (const TodoTask *task : openTasks) {
        // A task both due and planned today still counts once.
        if (isToday(task->dueDate()) || isToday(task->plannedFor()))
            ++counts.myDay;
        if (const TaskList *list = task->list())
            ++counts.perList[list];
        else
            ++counts.inbox;
        if (task->isImportant())
            ++counts.important;
    }
    return counts;
}

} // namespace kelvo
