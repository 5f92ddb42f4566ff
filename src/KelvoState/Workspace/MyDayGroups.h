#pragma once

#include "AIKit/MyDaySnapshot.h"

#include <QList>

class QDateTime;

namespace kelvo {

class Calendar;
class TodoTask;

// Tasks in the five groups of the day that holds a given instant, each group
// in the order given; tasks in the Trash and tasks of no group are left out.
// Shared by the task board's summary of the day and the My Day briefing.
struct MyDayTaskGroups
{
    QList<TodoTask *> overdue;
    QList<TodoTask *> dueToday;
    QList<TodoTask *> carriedOver;
    QList<TodoTask *> dueTomorrow;
    QList<TodoTask *> completedRecently;
};

MyDayTaskGroups groupMyDayTasks(const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar);
// The task board's local view of the day: how many of `tasks` each group
// holds (the trash left out). Reads nothing from the store and copies no
// text, so a board can recount on every change.
MyDayCounts myDayCounts(const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar);

} // namespace kelvo
