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
    if (!day)
        return QCoreApplication::translate("TaskDaySection", "Overdue");
    if (calendar.isSameDay(*day, now))
        return QCoreApplication::translate("TaskDaySection", "Today");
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

    // Thousands of tasks fall on a few hundred days: each day's instants are
    // found once, with two time-zone conversions, and every later task on
    // that day costs a look-up among them instead.
    struct KnownDay
    {
        qint64 end = 0; // the next day's first instant
        QDate date;
    };
    std::map<qint64, KnownDay> knownDays; // by the day's first instant
    const qint64 todayStart = today.toMSecsSinceEpoch();
    // Whether the day of `instant` (its local date in `localDay`) begins
    // before today.
    const auto isBeforeToday = [&](const QDateTime &instant, QDate &localDay) {
        const qint64 at = instant.toMSecsSinceEpoch();
        if (auto next = knownDays.upper_bound(at); next != knownDays.begin()) {
            const auto found = std::prev(next);
            if (at < found->second.end) {
                localDay = found->second.date;
                return found->first < todayStart;
            }
        }
        localDay = calendar.localDate(instant);
        const DayInterval day = calendar.day(localDay);
        if (day.start <= at && at < day.end)
            knownDays.emplace(day.start, KnownDay { day.end, localDay });
        return calendar.startOfDay(localDay) < today;
    };

    for (TodoTask *task : tasks) {
        if (task->deletedAt() || task->isCompleted())
            continue;
        const std::optional<QDateTime> date = task->dueDate() ? task->dueDate() : task->reminderDate();
        if (!date)
            continue;
        QDate localDay;
        bool overdueDay = false;
        if (date->isValid()) {
            overdueDay = isBeforeToday(*date, localDay);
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
    result.reserve(qsizetype(byDay.size()) + 1);
    if (!overdue.isEmpty())
        result.append({ std::nullopt, std::move(overdue) });
    for (auto &[localDay, dayTasks] : byDay)
        result.append({ calendar.startOfDay(localDay), std::move(dayTasks) });
    return result;
}

} // namespace kelvo
