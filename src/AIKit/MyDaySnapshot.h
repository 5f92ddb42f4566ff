#pragma once

#include "AIKit/MyDayTask.h"
#include "PersistenceKit/Calendar.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace kelvo {

class Calendar;
class TodoTask;

// The day as the briefing sees it: tasks in five groups, plus a few notes.
struct MyDaySnapshot
{
    QList<MyDayTask> overdue;
    QList<MyDayTask> dueToday;
    QList<MyDayTask> carriedOver;
    QStringList completedRecently; // titles
    QList<MyDayTask> dueTomorrow;
    QList<MyDayNote> notes; // at most four, related to the first three groups

    // True when the five groups are empty; notes do not count.
    bool isEmpty() const;

    friend bool operator==(const MyDaySnapshot &, const MyDaySnapshot &) = default;
};

// How many tasks each group of a day holds: what the My Day card shows on its
// own, without the tasks' texts that only a briefing request needs.
struct MyDayCounts
{
    qsizetype overdue = 0;
    qsizetype dueToday = 0;
    qsizetype carriedOver = 0;
    qsizetype completedRecently = 0;
    qsizetype dueTomorrow = 0;

    // True when the five groups are empty.
    bool isEmpty() const;

    friend bool operator==(const MyDayCounts &, const MyDayCounts &) = default;
};

// The group a task belongs in on the day that holds `now`, or none. In order:
//   1. completed: completedRecently when completed at or after the start of
//      yesterday, else nowhere;
//   2. due before today: overdue;
//   3. due today, or else planned for today: dueToday;
//   4. due tomorrow: dueTomorrow;
//   5. planned for an earlier day: carriedOver;
//   6. anything else (a task in the Trash among it): nowhere.
// Days are calendar days of `calendar`, each from its start of day.
enum class MyDayGroup { overdue, dueToday, carriedOver, completedRecently, dueTomorrow };
std::optional<MyDayGroup> myDayGroup(const TodoTask &task, const QDateTime &now, const Calendar &calendar);

// myDayGroup for many tasks at one `now`: the days are worked out once.
class MyDayGrouping
{
public:
    MyDayGrouping(const QDateTime &now, const Calendar &calendar);
    std::optional<MyDayGroup> groupOf(const TodoTask &task) const;

private:
    DayInterval m_yesterday;
    DayInterval m_today;
    DayInterval m_tomorrow;
};

} // namespace kelvo
