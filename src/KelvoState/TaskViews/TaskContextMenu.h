#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace kelvo {

class Calendar;
class TaskList;
class TodoTask;
class WorkspaceState;

// The items of the secondary-click menu of a task row or week card, computed
// from the task and the store when the menu opens, and what each item does.
// No widgets: TaskContextMenuView turns the items into a QMenu. The task and
// the workspace must outlive the value; main thread only.
class TaskContextMenu
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::TaskContextMenu)

public:
    enum class Action {
        toggleMyDay,
        toggleImportant,
        toggleCompleted,
        dueToday,
        dueTomorrow,
        removeDueDate,
        moveToDay, // day
        moveToInbox,
        moveToList, // list
        deleteTask,
    };

    struct Item
    {
        // A heading names the group of items below it and does nothing.
        enum class Kind { action, separator, submenu, heading };
        Kind kind = Kind::action;
        Action action = Action::toggleMyDay;
        QString text;
        QString symbol; // a symbol name; empty for none
        bool destructive = false;
        std::optional<QDateTime> day; // moveToDay
        TaskList *list = nullptr; // moveToList
        QList<Item> children; // submenu
    };

    // `moveToDays`: the days "Move to Day…" offers (a week card passes the
    // shown week); none offers the seven days from today.
    TaskContextMenu(
        WorkspaceState &workspace, TodoTask &task, std::optional<QList<QDateTime>> moveToDays = std::nullopt);

    // Planned for today (plannedFor only; the due date does not count).
    bool isInMyDay(const Calendar &calendar) const;
    QList<QDateTime> moveDays(const Calendar &calendar) const;
    // "Today", "Tomorrow", else the full weekday, " — ", the day and the
    // abbreviated month in the calendar's locale.
    QString dayTitle(const QDateTime &day, const Calendar &calendar) const;
    // Not the task's own list and not the flagged-e-mail list.
    bool offersList(const TaskList &list) const;
    // "Move Task to…": "Tasks" (when the task is in a list) and the offered
    // lists in their order; once a Microsoft account's list is offered, the
    // local ones go under "On This Computer" and each account's under
    // "Microsoft To Do — <account>".
    Item moveToListItem() const;

    // The items in menu order, separators and submenus included.
    QList<Item> items(const Calendar &calendar) const;
    // Carries out one item (not a separator or submenu).
    void run(const Item &item) const;

private:
    WorkspaceState &m_workspace;
    TodoTask &m_task;
    std::optional<QList<QDateTime>> m_moveToDays;
};

} // namespace kelvo
