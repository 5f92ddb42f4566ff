#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <optional>

namespace kelvo {

class Calendar;
class TaskList;
class TodoTask;

// The numbers the sidebar shows beside its rows, taken in one pass over the
// open tasks (not completed, not in the Trash) at every redraw; never stored.
struct SidebarCounts
{
    // Due today, or else planned for today (an earlier day counts for neither).
    qsizetype myDay = 0;
    // In no list.
    qsizetype inbox = 0;
    qsizetype important = 0;
    // Per list; a list without open tasks is absent.
    QHash<const TaskList *, qsizetype> perList;

    // `openTasks` must hold only open tasks; `now` decides which day is today.
    static SidebarCounts count(const QList<TodoTask *> &openTasks, const QDateTime &now, const Calendar &calendar);

    qsizetype listCount(const TaskList *list) const { return perList.value(list); }
    // What a row shows: the number when it is 1 or more, else nothing.
    static std::optional<qint64> shown(qsizetype count)
    {
        return count > 0 ? std::optional<qint64>(count) : std::nullopt;
    }
};

} // namespace kelvo
