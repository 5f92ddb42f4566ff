#pragma once

#include "PersistenceKit/Calendar.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace kelvo {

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

// taskDateLabel for the many rows of a board: the days of `now` and of the day
// after are found once, and each other day's label is made once, so that a
// row costs a look-up rather than time-zone conversions and the locale's
// formatting. A `now` on another day than the last starts it afresh.
class TaskDateLabeler
{
public:
    explicit TaskDateLabeler(Calendar calendar);
    Q_DISABLE_COPY_MOVE(TaskDateLabeler)

    std::optional<QString> label(const TodoTask &task, const QDateTime &now);

private:
    void follow(const QDateTime &now);
    QString dayLabel(const QDateTime &date, const QDateTime &now);

    Calendar m_calendar;
    // Empty (no instant falls in them) until the first label.
    DayInterval m_today;
    DayInterval m_tomorrow;
    LocalDays m_days { m_calendar }; // the other days met
    QHash<QDate, QString> m_labels; // theirs
};

} // namespace kelvo
