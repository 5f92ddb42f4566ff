/*
 * Splits open, dated tasks into an overdue group and one group per local day, and words the
 * heading of each group. The sections function does the grouping; a group without a day stands for
 * overdue work, and id and title both branch on that absence. The groups hold the caller's task
 * pointers, so the tasks must outlive any use of them through a group.
 */
#include "PersistenceKit/TaskDaySections.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <map>

namespace kelvo {

QDateTime TaskDaySections::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QString TaskDaySections::dayAndAbbreviatedMonth(const QDate &date, const QLocale &locale)
{
    return LocaleDateFormat::formatDate(date, u"MMMd", locale);
}

QString TaskDaySections::abbreviatedWeekdayDayAndMonth(const QDate &date, const QLocale &locale)
{
    return LocaleDateFormat::formatDate(date, u"MMMEd", locale);
}

QDateTime TaskDaySection::id() const
{
    return day ? *day : TaskDaySections::distantPast();
}

QString TaskDaySection::title(const QDateTime &now, const Calendar &calendar) const
{
    // This test comes first because the later ones dereference day.
    if (!day)
        return QCoreApplication::translate("TaskDaySection", "Overdue");
    if (calendar.isSameDay(*day, now))
        return QCoreApplication::translate("TaskDaySection", "Today");
    // Tomorrow is found by calendar arithmetic; if it cannot be formed, the day gets the weekday
    // heading instead.
    if (const std::optional<QDateTime> tomorrow = calendar.addDays(now, 1);
        tomorrow && calendar.isSameDay(*day, *tomorrow))
        return QCoreApplication::translate("TaskDaySection", "Tomorrow");

    const QDate date = calendar.localDate(*day);
    const QLocale &locale = calendar.locale();
    return locale.dayName(date.dayOfWeek(), QLocale::LongFormat) + u" \u2014 "_qs
        + TaskDaySections::dayAndAbbreviatedMonth(date, locale);
}

QList<TaskDaySection> TaskDaySections::sections(
    const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    const QDateTime today = calendar.startOfDay(now);
    QList<TodoTask *> overdue;
    // Keyed by the local date: one entry per distinct day, sorted by the map.
    std::map<QDate, QList<TodoTask *>> byDay;

    // Thousands of tasks fall on a few hundred days: each is found once.
    LocalDays days(calendar);
    const qint64 todayStart = today.toMSecsSinceEpoch();

    for (TodoTask *task : tasks) {
        if (task->deletedAt() || task->isCompleted())
            continue;
        // The due date wins even when the reminder is earlier: a task due on the 20th with a
        // reminder on the 18th is filed under the 20th.
        const std::optional<QDateTime> date = task->dueDate() ? task->dueDate() : task->reminderDate();
        if (!date)
            continue;
        QDate localDay;
        bool overdueDay = false;
        // Only valid dates go through the shared day lookup; an invalid one is put to the calendar
        // directly.
        if (date->isValid()) {
            const LocalDays::Day day = days.dayOf(*date);
            localDay = day.date;
            // The start of the task's day is compared, not its time, so something due at 08:00
            // today is not overdue at 17:00.
            overdueDay = day.instants.start < todayStart;
        } else {
            localDay = calendar.localDate(*date);
            overdueDay = calendar.startOfDay(localDay) < today;
        }
        if (overdueDay)
            overdue.append(task);
        else
            byDay[localDay].append(task);
    }

    QList<TaskDaySection> result;
    // The extra slot is for the overdue section.
    result.reserve(qsizetype(byDay.size()) + 1);
    if (!overdue.isEmpty())
        result.append({ std::nullopt, std::move(overdue) });
    for (auto &[localDay, dayTasks] : byDay)
        result.append({ calendar.startOfDay(localDay), std::move(dayTasks) });
    return result;
}

} // namespace kelvo
