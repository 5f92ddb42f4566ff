#pragma once

#include <QDateTime>
#include <QList>
#include <optional>

namespace kelvo {

class Calendar;
class TodoTask;

// One group of the Upcoming view: the overdue tasks (no day) or the tasks of
// one day, in the order the caller gave them.
struct TaskDaySection
{
    // The start of the section's day; absent for the Overdue section.
    std::optional<QDateTime> day;
    QList<TodoTask *> tasks;

    // The section's identity in views: its day, or for the Overdue section an
    // instant earlier than any real date.
    QDateTime id() const;
    // "Overdue", "Today", "Tomorrow", or the weekday and the day with its
    // abbreviated month in the calendar's locale ("Monday — Dec 15").
    QString title(const QDateTime &now, const Calendar &calendar) const;
};

namespace TaskDaySections {

// Groups the open, dated tasks (due date, else reminder) outside the Trash:
// first everything before the start of today, then one section per day in
// calendar order. One pass over the tasks; tasks are never reordered.
QList<TaskDaySection> sections(
    const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar);

// The earliest instant, used as the identity of the Overdue section and as the
// completion time of a completed task that has none.
QDateTime distantPast();

// The day number with the abbreviated month in the locale's order and
// punctuation: "Dec 15" in US English, "15. Dez." in German.
QString dayAndAbbreviatedMonth(const QDate &date, const QLocale &locale);

// The abbreviated weekday, the day number and the abbreviated month in the
// locale's order and punctuation: "Thu, Mar 5" in US English, "Do., 5. März"
// in German.
QString abbreviatedWeekdayDayAndMonth(const QDate &date, const QLocale &locale);

} // namespace TaskDaySections

} // namespace kelvo
