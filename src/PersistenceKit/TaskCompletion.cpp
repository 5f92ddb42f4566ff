/*
 * Completes or reopens a task and, for a repeating one, builds the task that follows it.
 * setCompleted changes the given task first and then decides whether there is a successor;
 * nextDate supplies the step for both the due date and the reminder. A null result means there is
 * no successor, not that the change failed.
 */
#include "PersistenceKit/TaskCompletion.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TodoTask.h"

#include <limits>

namespace kelvo {

std::optional<QDateTime> nextDate(RepeatRule rule, const QDateTime &date, const Calendar &calendar)
{
    switch (rule) {
    case RepeatRule::never:
        return std::nullopt;
    case RepeatRule::daily:
        return calendar.addDays(date, 1);
    case RepeatRule::weekly:
        return calendar.addDays(date, 7);
    case RepeatRule::monthly:
        return calendar.addMonths(date, 1);
    case RepeatRule::yearly:
        return calendar.addYears(date, 1);
    }
    return std::nullopt;
}

std::shared_ptr<TodoTask> setCompleted(
    TodoTask &task, bool completed, const QDateTime &now, const Calendar &calendar)
{
    task.setIsCompleted(completed);
    task.setCompletedAt(completed ? std::optional<QDateTime>(now) : std::nullopt);
    task.setModifiedAt(now);

    if (!completed)
        return nullptr;
    const RepeatRule rule = task.repeatRule();
    if (rule == RepeatRule::never || !task.dueDate())
        return nullptr;
    // The step starts from the old due date, so a weekly task due on the 3rd and completed on the
    // 12th is next due on the 10th, already in the past.
    const std::optional<QDateTime> nextDue = nextDate(rule, *task.dueDate(), calendar);
    if (!nextDue)
        return nullptr;

    auto next = std::make_shared<TodoTask>(task.title());
    next->setNoteText(task.noteText());
    next->setIsImportant(task.isImportant());
    next->setRepeatRule(rule);
    next->setDueDate(nextDue);
    // The reminder steps from its own date, so its gap to the due date can shrink: in a monthly
    // task with a reminder on 30 January and due on 31 January, both land on the last day of
    // February.
    if (const std::optional<QDateTime> reminder = task.reminderDate())
        next->setReminderDate(nextDate(rule, *reminder, calendar));
    next->setList(task.list());
    // Saturate rather than overflow: no command produces the largest order.
    const qint64 order = task.manualOrder();
    next->setManualOrder(order == std::numeric_limits<qint64>::max() ? order : order + 1);
    next->setSourceRaw(task.sourceRaw());
    return next;
}

} // namespace kelvo
