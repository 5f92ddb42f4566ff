/*
 * Computes the days, columns and suggestions of a week view from a flat task list. weekStart
 * yields the instant that the other functions take as the week's beginning; columns calls days and
 * fills one column for each, while suggestedTasks covers work that has no place in those columns.
 * Sorting happens in new lists, so the caller's list keeps its order.
 */
#include "PersistenceKit/TaskWeekBoard.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskDaySections.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

QDateTime TaskWeekBoard::weekStart(const QDateTime &date, int offset, const Calendar &calendar)
{
    const QDateTime base = calendar.startOfWeek(date);
    // When the shifted week cannot be formed, the unshifted one is returned, so the caller gets a
    // date either way.
    return calendar.addWeeks(base, offset).value_or(base);
}

QList<QDateTime> TaskWeekBoard::days(const QDateTime &weekStart, const Calendar &calendar)
{
    QList<QDateTime> result;
    result.reserve(7);
    // A day the calendar cannot form is skipped, so the result can hold fewer than seven.
    for (int n = 0; n < 7; ++n) {
        if (const std::optional<QDateTime> day = calendar.addDays(weekStart, n))
            result.append(*day);
    }
    return result;
}

QList<TaskWeekColumn> TaskWeekBoard::columns(
    const QList<TodoTask *> &tasks, const QDateTime &weekStart, const Calendar &calendar)
{
    QList<TaskWeekColumn> result;
    for (const QDateTime &day : days(weekStart, calendar)) {
        TaskWeekColumn column { day, {}, {} };
        for (TodoTask *task : tasks) {
            if (task->deletedAt() || !task->dueDate() || !calendar.isSameDay(*task->dueDate(), day))
                continue;
            (task->isCompleted() ? column.completed : column.tasks).append(task);
        }
        // Manual order counts only within the same importance: an important task with order 9
        // precedes a plain one with order 2.
        std::stable_sort(column.tasks.begin(), column.tasks.end(), [](TodoTask *a, TodoTask *b) {
            if (a->isImportant() != b->isImportant())
                return a->isImportant();
            return a->manualOrder() < b->manualOrder();
        });
        // A missing completion time is replaced by the earliest instant, which puts such a task
        // last in this descending order.
        const QDateTime never = TaskDaySections::distantPast();
        std::stable_sort(
            column.completed.begin(), column.completed.end(), [&never](TodoTask *a, TodoTask *b) {
                return a->completedAt().value_or(never) > b->completedAt().value_or(never);
            });
        result.append(std::move(column));
    }
    return result;
}

QList<TodoTask *> TaskWeekBoard::suggestedTasks(const QList<TodoTask *> &tasks, const QDateTime &weekStart,
    const QDateTime &now, const Calendar &calendar)
{
    const std::optional<QDateTime> weekEnd = calendar.addDays(weekStart, 7);
    if (!weekEnd)
        return {};
    const auto inWeek = [&](const std::optional<QDateTime> &date) {
        return date && *date >= weekStart && *date <= *weekEnd;
    };
    const QDateTime today = calendar.startOfDay(now);

    QList<TodoTask *> overdue;
    QList<TodoTask *> planned;
    for (TodoTask *task : tasks) {
        if (!task->isOpen())
            continue;
        // A task with a due date is judged by that date alone: if it is not overdue it is left
        // out, even when it is planned for this week.
        if (const std::optional<QDateTime> due = task->dueDate()) {
            // Both bounds matter. On a Wednesday, with next week shown, a task due on Thursday
            // precedes the week but not today, so it is not overdue; with last week shown, a task
            // due inside it already has a column there.
            if (*due < weekStart && *due < today)
                overdue.append(task);
        } else if (inWeek(task->plannedFor()) || inWeek(task->reminderDate())) {
            planned.append(task);
        }
    }
    // Dereferencing dueDate is valid here because only tasks that have one were put in this list.
    std::stable_sort(overdue.begin(), overdue.end(), [](TodoTask *a, TodoTask *b) {
        if (*a->dueDate() != *b->dueDate())
            return *a->dueDate() < *b->dueDate();
        return a->manualOrder() < b->manualOrder();
    });
    std::stable_sort(planned.begin(), planned.end(),
        [](TodoTask *a, TodoTask *b) { return a->manualOrder() < b->manualOrder(); });
    return overdue + planned;
}

} // namespace kelvo
