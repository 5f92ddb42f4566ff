/*
 * Sorts tasks into the groups of a day. MyDayGrouping turns one instant into three day intervals,
 * and groupOf() tests a task against them, returning at the first match, so the order of its tests
 * decides where a task that fits several groups goes.
 */
#include "AIKit/MyDaySnapshot.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

bool MyDayCounts::isEmpty() const
{
    return overdue == 0 && dueToday == 0 && carriedOver == 0 && completedRecently == 0 && dueTomorrow == 0;
}

bool MyDaySnapshot::isEmpty() const
{
    return overdue.isEmpty() && dueToday.isEmpty() && carriedOver.isEmpty() && completedRecently.isEmpty()
        && dueTomorrow.isEmpty();
}

std::optional<MyDayGroup> myDayGroup(const TodoTask &task, const QDateTime &now, const Calendar &calendar)
{
    return MyDayGrouping(now, calendar).groupOf(task);
}

MyDayGrouping::MyDayGrouping(const QDateTime &now, const Calendar &calendar)
{
    const QDate today = calendar.localDate(now);
    m_yesterday = calendar.day(today.addDays(-1));
    m_today = calendar.day(today);
    m_tomorrow = calendar.day(today.addDays(1));
}

std::optional<MyDayGroup> MyDayGrouping::groupOf(const TodoTask &task) const
{
    if (task.deletedAt())
        return std::nullopt;
    if (task.isCompleted()) {
        const std::optional<QDateTime> completedAt = task.completedAt();
        // There is no upper bound: a completion time later than now still counts as recent. A
        // missing or invalid time gives no group.
        if (completedAt && completedAt->isValid() && completedAt->toMSecsSinceEpoch() >= m_yesterday.start)
            return MyDayGroup::completedRecently;
        return std::nullopt;
    }
    if (task.dueDate() && m_today.isAfter(*task.dueDate()))
        return MyDayGroup::overdue;
    if (task.isInMyDay(m_today))
        return MyDayGroup::dueToday;
    // Tested before the plan, so a task planned for yesterday but due tomorrow lands in
    // dueTomorrow, not in carriedOver.
    if (task.dueDate() && m_tomorrow.contains(*task.dueDate()))
        return MyDayGroup::dueTomorrow;
    if (task.plannedFor() && m_today.isAfter(*task.plannedFor()))
        return MyDayGroup::carriedOver;
    return std::nullopt;
}

} // namespace kelvo
