#pragma once

#include "PersistenceKit/RepeatRule.h"

#include <QDateTime>
#include <memory>
#include <optional>

namespace kelvo {

class Calendar;
class TodoTask;

// The date one step of `rule` after `date`, in the calendar's wall-clock time
// (days carry into months and years, the time of day is kept across
// daylight-saving changes, a missing day of the month becomes the month's last
// day). Absent for RepeatRule::never and when the calendar cannot form it.
std::optional<QDateTime> nextDate(RepeatRule rule, const QDateTime &date, const Calendar &calendar);

// Completes or reopens `task`, stamping completedAt and modifiedAt with `now`.
// Completing a repeating task that has a due date returns its next occurrence:
// a new open task due one step after the old due date (not after `now`), with
// the title, note text, importance, rule, list, source and a reminder moved by
// the same step, ordered just after it. It has no steps, attachments, Graph ids,
// note binding or My Day date. The new task joins the context of the task's
// list when it has one; the caller inserts it into the main context otherwise,
// in the same change as the completion.
std::shared_ptr<TodoTask> setCompleted(
    TodoTask &task, bool completed, const QDateTime &now, const Calendar &calendar);

} // namespace kelvo
