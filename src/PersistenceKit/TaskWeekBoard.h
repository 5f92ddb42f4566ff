#pragma once

#include <QDateTime>
#include <QList>

namespace kelvo {

class Calendar;
class TodoTask;

// One day column of My Week.
struct TaskWeekColumn
{
    // The start of the column's day; also its identity in views.
    QDateTime day;
    // Open tasks due that day: important first, then by manual order.
    QList<TodoTask *> tasks;
    // Completed tasks due that day, latest completion first.
    QList<TodoTask *> completed;

    QDateTime id() const { return day; }
};

// The computations behind My Week. The week follows the calendar's first
// weekday; nothing here forces one. Sorts are stable.
namespace TaskWeekBoard {

// The start of the week that contains `date`, moved by `offset` weeks.
QDateTime weekStart(const QDateTime &date, int offset, const Calendar &calendar);
// The week's days: the week start plus 0 to 6 days.
QList<QDateTime> days(const QDateTime &weekStart, const Calendar &calendar);
// One column per day, holding the tasks outside the Trash due that day.
QList<TaskWeekColumn> columns(
    const QList<TodoTask *> &tasks, const QDateTime &weekStart, const Calendar &calendar);
// The Suggested strip: open tasks overdue from before both the week and
// today (by due date), then open undated tasks planned for or reminded in
// the week. The week is taken as a closed interval: the first instant of the
// next week belongs to it.
QList<TodoTask *> suggestedTasks(const QList<TodoTask *> &tasks, const QDateTime &weekStart,
    const QDateTime &now, const Calendar &calendar);

} // namespace TaskWeekBoard

} // namespace kelvo
