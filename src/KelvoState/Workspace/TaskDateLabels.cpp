/*
 * Chooses the one short date text shown for a task and words it relative to `now`. The free
 * functions ask the calendar afresh on each call, while TaskDateLabeler reaches its texts through
 * day intervals and labels kept between calls. Both routes test due date, reminder and planned day
 * in the same order, so a change to that order or to the wording has to be made in both.
 */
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
    // When addDays gives no date, the "tomorrow" case is skipped and the date gets its weekday
    // form.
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
    // A task planned for another day gets no label at all, unlike one due or reminded on another
    // day.
    if (const std::optional<QDateTime> planned = task.plannedFor();
        planned && calendar.isSameDay(*planned, now))
        return QCoreApplication::translate("TaskDateLabels", "today");
    return std::nullopt;
}

std::optional<QString> taskDateLabel(const TodoTask &task, const QDateTime &now)
{
    return taskDateLabel(task, now, Calendar::current());
}

TaskDateLabeler::TaskDateLabeler(Calendar calendar)
    : m_calendar(std::move(calendar))
{ }

void TaskDateLabeler::follow(const QDateTime &now)
{
    // As long as `now` stays inside the day already found, everything held remains usable;
    // otherwise both intervals and both caches are replaced together.
    if (m_today.contains(now))
        return;
    m_today = m_calendar.day(m_calendar.localDate(now));
    const std::optional<QDateTime> tomorrow = m_calendar.addDays(now, 1);
    // With no next day the interval is empty, so no date matches it and each one goes on to the
    // weekday form.
    m_tomorrow = tomorrow ? m_calendar.day(m_calendar.localDate(*tomorrow)) : DayInterval {};
    m_days.clear();
    m_labels.clear();
}

QString TaskDateLabeler::dayLabel(const QDateTime &date, const QDateTime &now)
{
    // The intervals answer only for the day they were found for, so an invalid date, or a `now`
    // outside m_today, takes the uncached route.
    if (!date.isValid() || !m_today.contains(now))
        return taskDayLabel(date, now, m_calendar);
    if (m_today.contains(date))
        return QCoreApplication::translate("TaskDateLabels", "today");
    if (m_tomorrow.contains(date))
        return QCoreApplication::translate("TaskDateLabels", "tomorrow");
    const QDate localDay = m_days.dayOf(date).date;
    // The key is the local day, not the instant: 09:00 and 17:00 on March 5 share one entry,
    // formatted once.
    auto label = m_labels.constFind(localDay);
    if (label == m_labels.cend())
        label = m_labels.insert(localDay, TaskDaySections::abbreviatedWeekdayDayAndMonth(localDay, m_calendar.locale()));
    return *label;
}

std::optional<QString> TaskDateLabeler::label(const TodoTask &task, const QDateTime &now)
{
    if (!now.isValid())
        return taskDateLabel(task, now, m_calendar);
    // Has to come before the m_today tests below, which would otherwise measure against the day of
    // an earlier call.
    follow(now);
    if (const std::optional<QDateTime> due = task.dueDate())
        return dayLabel(*due, now);
    if (const std::optional<QDateTime> reminder = task.reminderDate()) {
        if (m_today.contains(*reminder))
            return LocaleDateFormat::formatTime(m_calendar.toLocal(*reminder).time(), m_calendar.locale());
        return dayLabel(*reminder, now);
    }
    if (const std::optional<QDateTime> planned = task.plannedFor(); planned && m_today.contains(*planned))
        return QCoreApplication::translate("TaskDateLabels", "today");
    return std::nullopt;
}

} // namespace kelvo
