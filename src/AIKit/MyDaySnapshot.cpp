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
    if (task.deletedAt())
        return std::nullopt;

    const QDate today = calendar.localDate(now);
    const QDateTime startOfToday = calendar.startOfDay(today);
    if (task.isCompleted()) {
        const QDateTime startOfYesterday = calendar.startOfDay(today.addDays(-1));
        if (task.completedAt() && *task.completedAt() >= startOfYesterday)
            return MyDayGroup::completedRecently;
        return std::nullopt;
    }

    const std::optional<QDate> dueDay
        = task.dueDate() ? std::optional(calendar.localDate(*task.dueDate())) : std::nullopt;
    if (dueDay && *dueDay < today)
        return MyDayGroup::overdue;
    if (task.isInMyDay(startOfToday, calendar))
        return MyDayGroup::dueToday;
    if (dueDay && *dueDay == today.addDays(1))
        return MyDayGroup::dueTomorrow;
    if (task.plannedFor() && calendar.localDate(*task.plannedFor()) < today)
        return MyDayGroup::carriedOver;
    return std::nullopt;
}

} // namespace kelvo
