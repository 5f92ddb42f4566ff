#include "KelvoState/Workspace/TaskDateLabels.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/TaskDaySections.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>

namespace kelvo {

QString taskDayLabel(const QDateTime &date, const QDateTime &now, const Calendar &calendar)
{
    if (calendar.isSameDay(date, now))
        return QCoreApplication::translate("TaskDateLabels", "today");
    if (const std::optional<QDateTime> tomorrow = calendar.addDays(now, 1);
        tomorrow && calendar.isSameDay(date, *tomorrow))
        return QCoreApplication::translate("TaskDateLabels", "tomorrow");
    return TaskDaySections::abbreviatedWeekdayDayAndMonth(calendar.localDate(date), calendar.locale());
}

std::optional<QString> taskDateLabel(const TodoTask &task, const QDateTime &now, const Calendar &calendar)
{
    if (const std::optional<QDateTime> due = task.dueDate())
        return taskDayLabel(*due, now, calendar);
    if (const std::optional<QDateTime> reminder = task.reminderDate()) {
        if (calendar.isSameDay(*reminder, now))
            return LocaleDateFormat::formatTime(calendar.toLocal(*reminder).time(), calendar.locale());
        return taskDayLabel(*reminder, now, calendar);
    }
    if (const std::optional<QDateTime> planned = task.plannedFor();
        planned && calendar.isSameDay(*planned, now))
        return QCoreApplication::translate("TaskDateLabels", "today");
    return std::nullopt;
}

std::optional<QString> taskDateLabel(const TodoTask &task, const QDateTime &now)
{
    return taskDateLabel(task, now, Calendar::current());
}

} // namespace kelvo
