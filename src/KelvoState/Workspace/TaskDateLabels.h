#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace kelvo {

class Calendar;
class TodoTask;

// The short date texts that task rows, week cards and the task blocks of the
// editors show. Plain functions of their arguments.

// "today" on now's day, "tomorrow" on the next day, and otherwise the
// abbreviated weekday, the day and the abbreviated month in the calendar's
// locale ("Thu, Mar 5"). Past days get no word of their own.
QString taskDayLabel(const QDateTime &date, const QDateTime &now, const Calendar &calendar);

// Which of the task's dates a row shows: the due date's day label; else for a
// reminder today its time alone (hour and minute on the locale's clock), for a reminder on
// another day its day label; else "today" for a task planned for today; else
// none. The due date wins over an earlier reminder and never shows a time.
std::optional<QString> taskDateLabel(const TodoTask &task, const QDateTime &now, const Calendar &calendar);
// The same with the user's current calendar.
std::optional<QString> taskDateLabel(const TodoTask &task, const QDateTime &now);

} // namespace kelvo
